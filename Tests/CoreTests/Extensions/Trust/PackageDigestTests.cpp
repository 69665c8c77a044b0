/*
 * Fixes the digests that identify an extension package, so that a change in how they are computed
 * shows up as a failed comparison. Worked examples pin exact values for the current and the legacy
 * scheme, and a table then says which changes to a tree each scheme notices. Other tests cover the
 * order of entries, links, the identifier declared in a script, and the lookup of a package by
 * file, identifier or installed action. Trees are built on disk, and reads that depend on
 * permissions run without privileges.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"

using core::ExtensionPackageHashResolver;
using testsupport::TempTree;

namespace {

// The pinned digests depend on every byte of this text, spaces included, so editing it means
// computing them anew.
const std::string kManifest = R"({"identifier":"demo","name":"Demo","actions":[{"script":"main.js"}]})";

/// The tree of the worked example: a manifest, two scripts, a hidden file, two excluded files.
void writeExample(const TempTree& tree, bool withLink) {
    tree.write("manifest.json", kManifest);
    tree.write("main.js", "x");
    tree.write("lib/u.js", "y");
    tree.write(".env", "z");
    tree.write(".DS_Store", "junk");
    // Left out of the digest because `main.js` lies beside it; without that companion the name
    // would count.
    tree.write("._main.js", "fork");
    if (withLink) tree.link("alias.js", "main.js");
}

// Keeps the order in which the resolver lists the entries, so callers can check sorting as well as
// content. The `<absent>` marker separates a tree that can't be listed from one that is empty.
std::vector<std::string> entryPaths(const std::filesystem::path& root) {
    std::vector<std::string> out;
    const auto entries = ExtensionPackageHashResolver::packageEntries(root);
    if (!entries) return {"<absent>"};
    for (const auto& entry : *entries)
        out.push_back(std::visit([](const auto& e) { return e.relativePath; }, entry));
    return out;
}

}  // namespace

TEST(ContentFingerprint, KnownDigestsAndStreamingAgree) {
    EXPECT_EQ(core::ContentFingerprint::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(core::ContentFingerprint::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    core::ContentFingerprint::Sha256Stream stream;
    stream.update("a");
    // An empty piece must not alter the state, so the stream still ends at the digest of "abc".
    stream.update("");
    stream.update("bc");
    EXPECT_EQ(stream.finishHex(), core::ContentFingerprint::sha256Hex("abc"));
}

TEST(PackageDigest, CurrentSchemeMatchesTheWorkedExample) {
    // Catches an accidental edit of the manifest text before it shows up as a puzzling digest
    // mismatch.
    ASSERT_EQ(kManifest.size(), 68u);
    TempTree tree;
    writeExample(tree, true);
    // The order is by bytes: the dot of `.env` sorts before letters, and `main.js` precedes
    // `manifest.json` because `i` is less than `n` in the third place.
    EXPECT_EQ(entryPaths(tree.root()),
              (std::vector<std::string>{".env", "alias.js", "lib/u.js", "main.js", "manifest.json"}));
    const auto digest = ExtensionPackageHashResolver::currentSchemePackageDigest(tree.root() / "manifest.json");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->hash, "56dc3b6f4c870757c350b37925e9dff2e338f48fd4b4388588d7d7d3c7b888b6");
    // `alias.js` is listed as an entry above but has no place in this map, which holds hashes of
    // regular files only.
    const std::map<std::string, std::string> files = {
        {"manifest.json", "065ed06cbac8c0aea6310ad3596c1f7f5bacc9995211cca211e2edfd81c1f52d"},
        {".env", "594e519ae499312b29433b7dd8a97ff068defcba9755b6d5d00e84c524d67b06"},
        {"lib/u.js", "a1fce4363854ff888cff4b8e7875d600c2682390412a8cf79b37d0b11148b0fa"},
        {"main.js", "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881"},
    };
    EXPECT_EQ(digest->files, files);
    const auto manifest = core::ExtensionManifestStore::decodeManifest(kManifest);
    // Given a manifest path and its decoded manifest, the general lookup must use the current
    // scheme and not the legacy one.
    EXPECT_EQ(ExtensionPackageHashResolver::packageHash(tree.root() / "manifest.json", manifest), digest->hash);
}

TEST(PackageDigest, LegacySchemeMatchesTheWorkedExample) {
    TempTree tree;
    writeExample(tree, false);
    const auto manifest = core::ExtensionManifestStore::decodeManifest(kManifest);
    EXPECT_EQ(ExtensionPackageHashResolver::legacyPackageHash(tree.root() / "manifest.json", manifest),
              "7607ab60ce95c0f85e5c39d21dabc242acc40d1a74e9a08e7138a974c0f77e21");
}

TEST(PackageDigest, StandaloneScriptAndLookupByIdentifier) {
    TempTree extensions;
    const auto script = extensions.write("tool.sh", "x");
    EXPECT_EQ(ExtensionPackageHashResolver::fileHash(script),
              "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881");
    // The identifier carries the file name after `com.custom.`, so the lookup ends at `tool.sh`
    // and returns the plain hash of its bytes.
    EXPECT_EQ(ExtensionPackageHashResolver::packageHash("com.custom.tool.sh", extensions.root()),
              "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881");
    extensions.write("demo/manifest.json", kManifest);
    extensions.write("demo/main.js", "x");
    EXPECT_EQ(ExtensionPackageHashResolver::packageHash("demo", extensions.root()),
              ExtensionPackageHashResolver::currentSchemePackageHash(extensions.root() / "demo/manifest.json"));
    // An identifier that matches neither a script nor a package gives no hash, not the hash of
    // something empty.
    EXPECT_FALSE(ExtensionPackageHashResolver::packageHash("other", extensions.root()));
}

TEST(PackageDigest, DeclaredIdentifierForms) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"#!/bin/sh\n// identifier: com.custom.tool\n", "com.custom.tool"},
        {"  # Identifier:\t\n", ""},
        {"# identifier: x\n", std::nullopt},
        {std::string(50, '\n') + "# Identifier: late\n", std::nullopt},
        {"\r\n// Identifier: a:b\n", "a:b"},
        {"\xff\xfe# Identifier: x\n", std::nullopt},
    };
    TempTree tree;
    for (const auto& [text, expected] : cases) {
        const auto file = tree.write("script.sh", text);
        EXPECT_EQ(ExtensionPackageHashResolver::declaredIdentifier(file), expected) << text;
    }
}

/// Each case changes a base package (a manifest and one script) and says whether its current and
/// legacy digests stay, change or can no longer be made. Digests are taken by an unprivileged
/// reader so that permissions hold.
TEST(PackageDigest, TreeChangesTable) {
    // The numeric values 0, 1 and 2 matter, because two effects are packed into one integer below.
    enum Effect { same, changes, absent };
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> change;
        Effect current;
        Effect legacy;
    };
    // A `._` name is skipped by the current scheme only when a regular file with the rest of the
    // name lies beside it, so a folder called `notes.txt` doesn't hide `._notes.txt`. Empty files
    // and renames change both digests, which shows that names count as well as bytes. Unreadable
    // content leaves the current scheme without any digest, while the legacy one ignores it.
    const std::vector<Case> cases = {
        {"empty folder", [](const TempTree& t) { t.folder("empty"); }, same, same},
        {"empty file", [](const TempTree& t) { t.write("x", ""); }, changes, changes},
        {"rename", [](const TempTree& t) { std::filesystem::rename(t.root() / "a.js", t.root() / "b.js"); }, changes, changes},
        {"DS_Store deep", [](const TempTree& t) { t.write("lib/.DS_Store", "x"); }, same, same},
        {"AppleDouble companion", [](const TempTree& t) { t.write("._a.js", "x"); }, same, same},
        {"AppleDouble alone", [](const TempTree& t) { t.write("._notes.txt", "x"); }, changes, same},
        {"AppleDouble beside folder", [](const TempTree& t) { t.folder("notes.txt"); t.write("._notes.txt", "x"); }, changes, same},
        {"name exactly ._", [](const TempTree& t) { t.write("._", "x"); }, changes, same},
        {"hidden file", [](const TempTree& t) { t.write(".env", "x"); }, changes, same},
        {"hidden folder", [](const TempTree& t) { t.write(".git/config", "x"); }, changes, same},
        {"link to folder", [](const TempTree& t) { t.link("lib", "/usr"); }, changes, same},
        {"broken link", [](const TempTree& t) { t.link("gone", "nowhere"); }, changes, same},
        {"nested manifest", [](const TempTree& t) { t.write("sub/manifest.json", "{}"); }, changes, changes},
        {"unreadable file", [](const TempTree& t) { ::chmod(t.write("secret.js", "x").c_str(), 0); }, absent, same},
        {"unreadable folder", [](const TempTree& t) { t.write("deep/er/x.js", "x"); ::chmod((t.root() / "deep/er").c_str(), 0); }, absent, same},
    };
    const std::string manifestText = R"({"identifier":"p","name":"P","actions":[{"script":"a.js"}]})";
    // Decoded once and reused for each row, so the rename row still passes a manifest that names
    // `a.js`.
    const auto manifest = core::ExtensionManifestStore::decodeManifest(manifestText);
    TempTree base;
    base.write("manifest.json", manifestText);
    base.write("a.js", "echo");
    const auto baseCurrent = ExtensionPackageHashResolver::currentSchemePackageHash(base.root() / "manifest.json");
    const auto baseLegacy = ExtensionPackageHashResolver::legacyPackageHash(base.root() / "manifest.json", manifest);
    // Without both references the comparisons below would have nothing to measure against.
    ASSERT_TRUE(baseCurrent && baseLegacy);
    auto effect = [](const std::optional<std::string>& digest, const std::optional<std::string>& reference) {
        // Absence is tested first, so a digest that could not be made is not reported as a change.
        return !digest ? absent : digest == reference ? same : changes;
    };
    for (const auto& c : cases) {
        // A new tree per row keeps one change from leaking into the next.
        TempTree tree;
        tree.write("manifest.json", manifestText);
        tree.write("a.js", "echo");
        c.change(tree);
        const auto manifestURL = tree.root() / "manifest.json";
        // A privileged user can read files whatever their mode, which would defeat the `chmod`
        // rows. The callback hands back one integer, so the current effect goes into the tens and
        // the legacy one into the units: absent and same give 2 * 10 + 0 = 20.
        const int seen = testsupport::withoutPrivileges([&] {
            const auto current = ExtensionPackageHashResolver::currentSchemePackageHash(manifestURL);
            const auto legacy = ExtensionPackageHashResolver::legacyPackageHash(manifestURL, manifest);
            return effect(current, baseCurrent) * 10 + effect(legacy, baseLegacy);
        });
        EXPECT_EQ(seen / 10, c.current) << c.name;
        EXPECT_EQ(seen % 10, c.legacy) << c.name;
    }
}

TEST(PackageDigest, LinkTargetTextCountsAndLinksAreNotFollowed) {
    auto digestWithLink = [](const std::string& target) {
        TempTree tree;
        tree.write("manifest.json", "{}");
        tree.link("lib", target);
        return ExtensionPackageHashResolver::currentSchemePackageHash(tree.root() / "manifest.json");
    };
    // Both targets lead to the same folder, so only the text stored in the link can make the
    // digests differ.
    EXPECT_NE(digestWithLink("/usr"), digestWithLink("/usr/"));
    TempTree tree;
    tree.write("manifest.json", "{}");
    tree.link("lib", "/usr");
    // The link is one entry, and nothing from inside `/usr` is listed.
    EXPECT_EQ(entryPaths(tree.root()), (std::vector<std::string>{"lib", "manifest.json"}));
}

TEST(PackageDigest, OrderIsByWholePathAndNotByListing) {
    // Names that normalise alike are distinct on disk; the raw bytes break the tie.
    const std::string decomposed = "e\xcc\x81.js", composed = "\xc3\xa9.js";
    // `-`, `.` and `/` are neighbours in ASCII (0x2D, 0x2E, 0x2F), so whole paths sort as
    // `a-b.js`, `a.js`, `a/x.js`. Sorting folder by folder would put the content of `a` before
    // `a-b.js`.
    const std::vector<std::string> names = {"a.js", "B.js", "a/x.js", "a-b.js", composed, decomposed, "f.js"};
    std::optional<std::string> first;
    for (int rotation = 0; rotation < 3; ++rotation) {
        TempTree tree;
        tree.write("manifest.json", "{}");
        // Creation order changes what the folder lists first; the digest must not.
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Starts at index 0, 3 or 6 of the seven names and wraps around, so each round creates
            // the same files in another order.
            const auto& name = names[(i + std::size_t(rotation) * 3) % names.size()];
            tree.write(name, name);
        }
        // Both accented names come after `manifest.json`, so they are compared in composed form,
        // where the letter lies above ASCII. By raw bytes alone the decomposed name, which starts
        // with a plain `e`, would come before `f.js`. Between the two, 0x65 sorts before 0xC3.
        EXPECT_EQ(entryPaths(tree.root()),
                  (std::vector<std::string>{"B.js", "a-b.js", "a.js", "a/x.js", "f.js", "manifest.json", decomposed, composed}));
        const auto digest = ExtensionPackageHashResolver::currentSchemePackageHash(tree.root() / "manifest.json");
        // The first round supplies the reference for the later ones.
        if (!first) first = digest;
        EXPECT_EQ(digest, first);
    }
}

TEST(PackageDigest, HashedFileResolution) {
    TempTree tree;
    tree.write("manifest.json", "{}");
    tree.write("main.js", "x");
    tree.write("lib/u.js", "y");
    tree.write(".DS_Store", "x");
    tree.write("._main.js", "x");
    tree.link("alias.js", "main.js");
    tree.link("libs", "lib");
    ::chmod(tree.write("secret.js", "x").c_str(), 0);
    const auto& root = tree.root();
    // `lib/../main.js` is reduced to `main.js` before the lookup, whereas `libs/u.js` is refused
    // because it goes through a link, even though it reaches a file that is accepted under `lib`.
    // Skipped names, folders, unreadable files and paths outside the root give nothing either.
    const std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> cases = {
        {root / "lib/../main.js", "main.js"},
        {root / "lib/u.js", "lib/u.js"},
        {root / "libs/u.js", std::nullopt},
        {root / "alias.js", std::nullopt},
        {root / ".DS_Store", std::nullopt},
        {root / "._main.js", std::nullopt},
        {root / "missing.js", std::nullopt},
        {root / "lib", std::nullopt},
        {root / "../main.js", std::nullopt},
        {root / "secret.js", std::nullopt},
    };
    for (const auto& [file, expected] : cases) {
        // The named captures give the lambda ordinary references to `file` and `expected`, since
        // not every C++ mode lets a structured binding be captured directly.
        const int seen = testsupport::withoutPrivileges([&, &file = file, &expected = expected] {
            const auto hashed = ExtensionPackageHashResolver::hashedFile(file, root);
            // Only an integer comes back from the unprivileged call, so the comparison is done
            // inside and reported as 1 or 0.
            return int((hashed ? std::optional(hashed->relativePath) : std::nullopt) == expected);
        });
        EXPECT_EQ(seen, 1) << file;
    }
    struct stat st{};
    ASSERT_EQ(::lstat((root / "main.js").c_str(), &st), 0);
    const auto hashed = ExtensionPackageHashResolver::hashedFile(root / "main.js", root);
    ASSERT_TRUE(hashed);
    // The identity is the pair of device and inode, which names the file itself and not its path.
    EXPECT_EQ(hashed->identity, (core::FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}));
}

TEST(PackageDigest, InstalledActionsFindTheirPackage) {
    TempTree extensions;
    extensions.write("demo/manifest.json", kManifest);
    extensions.write("demo/main.js", "x");
    auto action = std::make_shared<testsupport::ConfiguredAction>();
    action->actionId = "demo.action.0";
    // The chrome names the package `demo`, while the action's own identifier has a suffix and is
    // not a folder name.
    action->actionChrome = core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg("demo")});
    const auto found = ExtensionPackageHashResolver::packageDigest(*action, extensions.root());
    ASSERT_TRUE(found);
    // The root found is the package's own folder, not the extensions folder that was searched.
    EXPECT_EQ(found->root, extensions.root() / "demo");
    EXPECT_EQ(found->digest, ExtensionPackageHashResolver::currentSchemePackageDigest(extensions.root() / "demo/manifest.json"));
    EXPECT_EQ(ExtensionPackageHashResolver::legacyPackageHash(*action, extensions.root()),
              ExtensionPackageHashResolver::legacyPackageHash(extensions.root() / "demo/manifest.json",
                                                              core::ExtensionManifestStore::decodeManifest(kManifest)));

    const testsupport::MinimalAction builtin("builtin.copy");
    // An action that doesn't come from an extension has no package, so both schemes give nothing.
    EXPECT_FALSE(ExtensionPackageHashResolver::packageDigest(builtin, extensions.root()));
    EXPECT_FALSE(ExtensionPackageHashResolver::legacyPackageHash(builtin, extensions.root()));

    const auto script = extensions.write("tool.sh", "x");
    const std::string digest = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";
    // A script directly in the extensions folder has that folder as its root, and the same hash
    // serves as the package digest and as the entry for `tool.sh`.
    EXPECT_EQ(ExtensionPackageHashResolver::standaloneDigest(script),
              (ExtensionPackageHashResolver::RootedDigest{extensions.root(), {digest, {{"tool.sh", digest}}}}));
}
