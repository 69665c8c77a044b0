#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Core/Extensions/ExtensionArchive.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "CoreTests/Extensions/ZipFixture.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace {

using core::ExtensionArchive;

TEST(ExtensionArchiveTest, ReadsTheModeOfAnAttributesLine) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> mode;
    };
    const Case cases[] = {
        {"Unix file attributes (120777 octal):            lrwxrwxrwx", 0120777},
        {"Unix file attributes (100644 octal junk)", 0100644},
        {"Unix file attributes ( 40755 octal)", 040755},
        {"Unix file attributes (rwx octal)", std::nullopt},
        {"Unix file attributes (1289 octal)", std::nullopt},
        {"Unix file attributes ()", std::nullopt},
        {"Unix file attributes (120777", std::nullopt},
        {"Unix file attributes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ExtensionArchive::unixModeOctal(c.line), c.mode);
    }
}

TEST(ExtensionArchiveTest, FindsTheFirstLinkOfAVerboseListing) {
    const std::string header = "Archive:  a.zip\nThere is no zipfile comment.\n\n";
    auto entry = [](const std::string& name, const std::string& mode) {
        return "Central directory entry #1:\n---------------------------\n\n  " + name +
               "\n\n  offset of local header: 0\n  Unix file attributes (" + mode + " octal):  x\n";
    };
    struct Case {
        const char* name;
        std::string listing;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"plain files", header + entry("pkg/", "040755") + entry("pkg/run.sh", "100755"), std::nullopt},
        {"second entry links", header + entry("pkg/a", "100644") + entry("pkg/link", "120777"), "pkg/link"},
        {"mode before any name", "Central directory entry #1:\n\tUnix file attributes (120777 octal)\n", "unknown"},
        {"mode not octal", header + entry("pkg/odd", "12o777"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtensionArchive::firstSymlinkEntry(c.listing), c.link);
    }
}

TEST(ExtensionArchiveTest, ListingsRunWithLimitsAndACutListingIsRefused) {
    testsupport::FakeProcessRunner runner;
    runner.reply([](const core::ProcessRunner::Invocation&) {
        core::ProcessRunner::Output output;
        output.stdout = "pkg/\npkg/a\n";
        output.stdoutTruncated = true;
        return output;
    });
    try {
        ExtensionArchive::validateZipEntries(runner, "/x/a.zip", "/x/.install_staging_1");
        FAIL() << "a cut listing passed";
    } catch (const core::Error& error) {
        EXPECT_EQ(error, core::Error("ExtensionManager", 400, "Archive contains too many entries."));
    }
    const auto runs = runner.invocations();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].executableURL, "/usr/bin/unzip");
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-Z1", "/x/a.zip"}));
    EXPECT_TRUE(runs[0].environment.empty());
    EXPECT_FALSE(runs[0].stdinText);
    EXPECT_EQ(runs[0].timeout, ExtensionArchive::listingTimeout);
    EXPECT_EQ(runs[0].maxOutputBytes, ExtensionArchive::listingOutputLimit);
}

TEST(ExtensionArchiveTest, RealArchivesAreCheckedBeforeExtraction) {
    testsupport::TempTree tree;
    core::ShellProcessRunner runner;
    const auto staging = tree.root() / ".install_staging_X";
    std::vector<testsupport::ZipEntry> many;
    for (std::size_t i = 0; i <= ExtensionArchive::maxEntryCount; ++i) many.push_back({"pkg/f" + std::to_string(i)});
    struct Case {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        std::string refusal;  // empty: passes
    };
    const std::vector<Case> cases = {
        {"plain package", {{"pkg/"}, {"pkg/velloq.json", "{}"}, {"..hidden"}, {"./x"}}, ""},
        {"parent entry", {{"pkg/a"}, {"../evil", "x"}, {"/etc/late"}}, "Archive contains an unsafe entry path: ../evil"},
        {"inner parent", {{"pkg/docs/../x"}}, "Archive contains an unsafe entry path: pkg/docs/../x"},
        {"absolute entry", {{"/etc/evil", "x"}}, "Archive contains an unsafe entry path: /etc/evil"},
        {"dot-dot alone", {{".."}}, "Archive contains an unsafe entry path: .."},
        {"link entry",
         {{"pkg/a", "x"}, {"pkg/link", "/etc/passwd", S_IFLNK | 0777}},
         "Archive contains a symbolic-link entry: pkg/link"},
        {"huge entry count", many, "Archive contains too many entries."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto archive = tree.root() / "a.zip";
        testsupport::writeZip(archive, c.entries);
        try {
            ExtensionArchive::validateZipEntries(runner, archive, staging);
            EXPECT_EQ(c.refusal, "");
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.refusal));
        }
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
}

TEST(ExtensionArchiveTest, ANonArchiveFailsWithTheToolsError) {
    testsupport::TempTree tree;
    core::ShellProcessRunner runner;
    const auto archive = tree.write("notes.zip", "just text");
    try {
        ExtensionArchive::validateZipEntries(runner, archive, tree.root() / ".install_staging_X");
        FAIL() << "a text file passed";
    } catch (const core::Error& error) {
        EXPECT_NE(error.domain(), "ExtensionManager");
        EXPECT_NE(error.code(), 0);
    }
}

TEST(ExtensionArchiveTest, TheExtractedTreeMayHoldOnlyFilesAndFolders) {
    struct Case {
        const char* name;
        std::function<void(const testsupport::TempTree&)> make;
        std::string refusal;
    };
    const Case cases[] = {
        {"files and folders", [](const auto& tree) { tree.write("x/pkg/deep/a", "a"); }, ""},
        {"link", [](const auto& tree) { tree.link("x/pkg/lib", "/etc"); },
         "Archive contains a symbolic-link entry: pkg/lib"},
        {"fifo",
         [](const auto& tree) {
             tree.folder("x/pkg");
             ASSERT_EQ(::mkfifo((tree.root() / "x/pkg/pipe").c_str(), 0600), 0);
         },
         "Archive contains a FIFO entry: pkg/pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        c.make(tree);
        try {
            ExtensionArchive::refuseSpecialEntries(tree.root() / "x");
            EXPECT_EQ(c.refusal, "");
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.refusal));
        }
    }
}

}  // namespace
