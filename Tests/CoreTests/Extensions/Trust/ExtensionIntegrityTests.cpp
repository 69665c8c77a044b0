/*
 * Checks that a package's files can be read only while they still match the hashes recorded when
 * the package was accepted. Each test starts from a small tree whose digest is registered under
 * its root, then changes the tree or the registry and looks at the error of the next read. A
 * mismatch handler records the roots whose content no longer fits. Two tests cover sharing: one
 * replaces the registrations while another thread queries them, and one lets the handler call back
 * into the registry.
 */
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"

using core::ExtensionIntegrity;
using core::ExtensionIntegrityError;
using IntegrityKind = core::ExtensionIntegrityError::Kind;
using testsupport::TempTree;

namespace {

/// A package accepted with its current files, and a registry that knows it.
struct Accepted {
    TempTree tree;
    ExtensionIntegrity registry;
    // Root keys in the order in which the handler received them.
    std::vector<std::string> mismatches;

    Accepted() {
        tree.write("manifest.json", "{}");
        tree.write("run.sh", "echo hi\n");
        tree.write("empty.sh", "");
        tree.link("alias.sh", "run.sh");
        // Points back at the package folder, so `libs/run.sh` leads to the real script but passes
        // through a link on the way.
        tree.link("libs", ".");
        // Taken after the tree is complete, since a file written later would have no recorded
        // hash. `value()` throws if no digest could be made.
        const auto digest = core::ExtensionPackageHashResolver::currentSchemePackageDigest(tree.root() / "manifest.json");
        registry.registerRoot(tree.root(), digest.value().files);
        // The handler keeps `this`, so the object must stay where it was built for as long as the
        // registry can call it.
        registry.setMismatchHandler([this](const std::string& key) { mismatches.push_back(key); });
    }

    // Turns the outcome of a read into a value that tables can compare: nothing when the read
    // succeeds, otherwise the error. Exceptions of other types pass through and fail the test.
    std::optional<ExtensionIntegrityError> refusal(const std::string& name) {
        try {
            ExtensionIntegrity::readVerified(tree.root() / name, tree.root(), registry);
            return std::nullopt;
        } catch (const ExtensionIntegrityError& error) {
            return error;
        }
    }
};

}  // namespace

TEST(ExtensionIntegrity, VerifiedReadsTable) {
    struct Case {
        const char* name;
        // Runs after the package was registered, so the registry still holds the hashes from
        // before the change.
        std::function<void(const TempTree&)> change;
        std::string file;
        std::optional<ExtensionIntegrityError> expected;
        bool handlerCalled;
    };
    // `new.sh` is a regular file without a recorded hash and therefore counts as changed content,
    // which calls the handler. Links, missing files and paths outside the root are refused as not
    // being package files, and the handler stays quiet. The error carries the last path component:
    // `libs/run.sh` is reported as `run.sh`.
    const std::vector<Case> cases = {
        {"unchanged", [](const TempTree&) {}, "run.sh", std::nullopt, false},
        {"empty file", [](const TempTree&) {}, "empty.sh", std::nullopt, false},
        {"edited", [](const TempTree& t) { t.write("run.sh", "rm -rf ~\n"); }, "run.sh", ExtensionIntegrityError(IntegrityKind::filesChanged, "run.sh"), true},
        {"added", [](const TempTree& t) { t.write("new.sh", "x"); }, "new.sh", ExtensionIntegrityError(IntegrityKind::filesChanged, "new.sh"), true},
        {"link to a package file", [](const TempTree&) {}, "alias.sh", ExtensionIntegrityError(IntegrityKind::notAPackageFile, "alias.sh"), false},
        {"through a linked folder", [](const TempTree&) {}, "libs/run.sh", ExtensionIntegrityError(IntegrityKind::notAPackageFile, "run.sh"), false},
        {"missing", [](const TempTree&) {}, "gone.sh", ExtensionIntegrityError(IntegrityKind::notAPackageFile, "gone.sh"), false},
        {"outside", [](const TempTree&) {}, "../run.sh", ExtensionIntegrityError(IntegrityKind::notAPackageFile, "run.sh"), false},
    };
    for (const auto& c : cases) {
        Accepted package;
        c.change(package.tree);
        EXPECT_EQ(package.refusal(c.file), c.expected) << c.name;
        EXPECT_EQ(package.mismatches.size(), c.handlerCalled ? 1u : 0u) << c.name;
        if (c.handlerCalled) {
            EXPECT_EQ(package.mismatches.front(), ExtensionIntegrity::rootKey(package.tree.root()));
        }
    }
}

TEST(ExtensionIntegrity, ReturnsTheVerifiedBytesAndKeepsTheDescriptor) {
    Accepted package;
    auto verified = ExtensionIntegrity::openVerified(package.tree.root() / "run.sh", package.tree.root(), package.registry);
    EXPECT_EQ(verified.bytes, "echo hi\n");
    EXPECT_EQ(verified.file.relativePath, "run.sh");
    // Replacing the path afterwards does not touch what the descriptor names.
    std::filesystem::remove(package.tree.root() / "run.sh");
    package.tree.write("run.sh", "evil\n");
    char buffer[16] = {};
    // Removing the path only unlinks the name; the open descriptor keeps the old file, while the
    // new `run.sh` is a different one. The text is 8 bytes long, so the zero-filled buffer still
    // ends in a null byte for the string below.
    EXPECT_EQ(::pread(verified.descriptor.get(), buffer, sizeof buffer, 0), 8);
    EXPECT_EQ(std::string(buffer), "echo hi\n");
}

TEST(ExtensionIntegrity, UnregisteredRootsAreRefusedAndKeysAgree) {
    Accepted package;
    const auto& root = package.tree.root();
    EXPECT_TRUE(package.registry.isRegistered(root.string() + "/"));
    // No folder `sub` exists in the tree, yet this spelling must lead to the same key as the plain
    // root.
    EXPECT_TRUE(package.registry.isRegistered(root / "sub/.."));
    package.registry.reset();
    EXPECT_FALSE(package.registry.isRegistered(root));
    EXPECT_EQ(package.refusal("run.sh"), ExtensionIntegrityError(IntegrityKind::notRegistered, "run.sh"));

    // A root registered with no files refuses every read.
    package.registry.registerRoot(root, {});
    EXPECT_EQ(package.refusal("run.sh"), ExtensionIntegrityError(IntegrityKind::filesChanged, "run.sh"));
    // The refusal for a missing registration did not call the handler; the one call comes from the
    // read just above. It also shows that `reset` keeps the handler in place.
    EXPECT_EQ(package.mismatches.size(), 1u);
}

TEST(ExtensionIntegrity, ReplacingTheRegistryNeverOpensAGap) {
    Accepted package;
    const auto files = core::ExtensionPackageHashResolver::currentSchemePackageDigest(package.tree.root() / "manifest.json")->files;
    std::atomic<bool> stop = false;
    std::atomic<int> gaps = 0;
    std::thread reader([&] {
        while (!stop)
            if (!package.registry.isRegistered(package.tree.root())) ++gaps;
    });
    // Each round swaps in the same root and files. An implementation that cleared the old entries
    // before adding the new ones could let the reader see the root missing.
    for (int i = 0; i < 200; ++i) package.registry.replaceAll({{package.tree.root(), files}});
    stop = true;
    // The join comes before the count is read and before `package` goes away, since the thread
    // uses both by reference.
    reader.join();
    EXPECT_EQ(gaps, 0);
}

TEST(ExtensionIntegrity, HandlerMayCallBackIntoTheRegistry) {
    Accepted package;
    package.registry.setMismatchHandler([&](const std::string&) { package.registry.reset(); });
    package.tree.write("run.sh", "changed\n");
    // The handler resets the registry in the middle of this refusal. If it were called under a
    // non-recursive lock that `reset` also takes, the test would hang here.
    EXPECT_EQ(package.refusal("run.sh"), ExtensionIntegrityError(IntegrityKind::filesChanged, "run.sh"));
    EXPECT_FALSE(package.registry.isRegistered(package.tree.root()));
}
