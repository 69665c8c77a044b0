/*
 * Takes an extension archive through its stages: validation of the listing, extraction into a
 * staging folder, the check of the extracted tree and the choice of the package folder. Parsers
 * are fed text directly, a fake process runner shows which commands and limits are requested, and
 * a real runner works on zip files written by the tests. Refusals are compared as whole errors,
 * code and message, because users see the text. Validation has to run before extraction and must
 * leave the staging folder uncreated; extraction then enforces the limits again on what is really
 * written.
 */
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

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
    // The number may have blanks before it, and the words after it are not compared. It is refused
    // as a whole if a digit is not octal, so 1289 does not pass as 12, and a bracket that is cut
    // off after the number gives no mode.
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
    // The name stands on an indented line of its own, well before the attributes line, so the
    // parser has to remember the latest name until it meets a mode.
    auto entry = [](const std::string& name, const std::string& mode) {
        return "Central directory entry #1:\n---------------------------\n\n  " + name +
               "\n\n  offset of local header: 0\n  Unix file attributes (" + mode + " octal):  x\n";
    };
    struct Case {
        const char* name;
        std::string listing;
        std::optional<std::string> link;
    };
    // The leading digits hold the file type: 12 is a link, 10 a regular file and 04 a folder. A
    // link without a preceding name is still reported, as "unknown", so that it is not lost; a
    // mode that cannot be read is not taken for a link.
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
        // Two names are far below the entry limit, so it is this flag that causes the refusal:
        // entries beyond the cut could not be checked.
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
    // The refusal follows the first listing at once, so no second command is started. The
    // assertion also guards the index used below.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].executableURL, "/usr/bin/unzip");
    // The option -Z1 makes unzip print bare entry names, one to a line.
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-Z1", "/x/a.zip"}));
    EXPECT_TRUE(runs[0].environment.empty());
    EXPECT_FALSE(runs[0].stdinText);
    EXPECT_EQ(runs[0].timeout, ExtensionArchive::listingTimeout);
    EXPECT_EQ(runs[0].maxOutputBytes, ExtensionArchive::listingOutputLimit);
    EXPECT_FALSE(runs[0].diesWithParent);

    // The extraction works on outside input: held to the limits, and ended with its task.
    runner.reply([](const core::ProcessRunner::Invocation&) { return core::ProcessRunner::Output{}; });
    testsupport::TempTree tree;
    ExtensionArchive::extract(runner, "/x/a.zip", tree.root());
    // The fake keeps the earlier listing in its record, so the extraction is the last invocation.
    const auto extraction = runner.invocations().back();
    EXPECT_TRUE(extraction.diesWithParent);
    EXPECT_EQ(extraction.maxFileBytes, ExtensionArchive::Limits{}.entryBytes);
    ASSERT_TRUE(extraction.maxWrittenBytes);
    // Only a lower bound is set: extract may leave some room above the total, but a smaller value
    // would stop an archive that is just within the limit.
    EXPECT_GE(*extraction.maxWrittenBytes, ExtensionArchive::Limits{}.totalBytes);
}

TEST(ExtensionArchiveTest, RealArchivesAreCheckedBeforeExtraction) {
    testsupport::TempTree tree;
    core::ShellProcessRunner runner;
    const auto staging = tree.root() / ".install_staging_X";
    std::vector<testsupport::ZipEntry> many;
    // The loop includes maxEntryCount itself, which gives one entry more than allowed, the
    // smallest count that must be refused.
    for (std::size_t i = 0; i <= ExtensionArchive::maxEntryCount; ++i) many.push_back({"pkg/f" + std::to_string(i)});
    struct Case {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        std::string refusal;  // empty: passes
    };
    // Only a path component that is exactly two dots is unsafe, so ..hidden and pkg/..hidden/x
    // pass. The parent case holds two bad names and expects the first, ../evil, to be reported.
    const std::vector<Case> cases = {
        {"plain package", {{"pkg/"}, {"pkg/velloq.json", "{}"}, {"..hidden"}, {"./x"}, {"pkg/..hidden/x"}}, ""},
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
            // Reached when nothing was thrown, so a case that expects a refusal fails here. An
            // unexpected refusal fails in the catch, where it is compared with an empty message.
            EXPECT_EQ(c.refusal, "");
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.refusal));
        }
        // Validation receives the staging path but must not create or fill it.
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
}

TEST(ExtensionArchiveTest, ANonArchiveIsRefusedWithAShortMessage) {
    testsupport::TempTree tree;
    core::ShellProcessRunner runner;
    const auto archive = tree.write("notes.zip", "just text");
    try {
        ExtensionArchive::validateZipEntries(runner, archive, tree.root() / ".install_staging_X");
        FAIL() << "a text file passed";
    } catch (const core::Error& error) {
        // The tool's own output names paths and prompts; it goes to the log only.
        EXPECT_EQ(error, core::Error("ExtensionManager", 400,
                                     "notes.zip cannot be installed. The file is not a readable zip archive."));
    }
}

TEST(ExtensionArchiveTest, AFailedExtractionIsToldInTheUsersWordsWithoutTheStagingPath) {
    testsupport::TempTree tree;
    const auto staging = tree.root() / ".install_staging_X";
    tree.folder(".install_staging_X");
    // Modelled on the tool's output, with the staging path in front, so the comparison below fails
    // if any of that text reaches the user.
    const std::string badCRC = staging.string() + "/pkg/a.txt  bad CRC 6eccef96  (should be 0194bc2c)\n";
    struct Case {
        const char* name;
        std::int64_t status;
        std::string said;
        std::string shown;
    };
    // The exit status largely picks the message: 51 with no output at all is still called damaged.
    // A status without a message of its own, such as 9 here, falls back to the general sentence.
    const Case cases[] = {
        {"a file failing its check", 2, badCRC, "The archive is damaged: a file failed its check."},
        {"damaged format", 3, staging.string() + ": bad zipfile offset\n", "The archive is damaged and cannot be unpacked."},
        {"cut short", 51, "", "The archive is damaged and cannot be unpacked."},
        {"disk full", 50, "write error (disk full?)\n", "There is not enough disk space to unpack the archive."},
        {"unsupported method", 81, "skipping: pkg/a  unsupported compression method 99\n",
         "The archive uses a compression method or encryption that is not supported."},
        {"password", 82, "skipping: pkg/a  incorrect password\n", "The archive is protected by a password."},
        {"anything else", 9, staging.string() + " not found\n", "The archive could not be extracted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeProcessRunner runner;
        // The fake throws the exit status as the error code and the tool's output as the message;
        // extract has to catch this and put its own error in its place.
        runner.reply([&](const core::ProcessRunner::Invocation&) -> core::ProcessRunner::Output {
            throw core::Error("Velloq.ActionError", c.status, c.said);
        });
        try {
            // The message names the archive by its file name, blank included, and not by its full
            // path.
            ExtensionArchive::extract(runner, tree.root() / "Word Tools.zip", staging);
            FAIL() << "extracted";
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, "Word Tools.zip cannot be installed. " + c.shown));
        }
    }
    // The tool's time-out keeps its own error, although it shares the code of the first case.
    testsupport::FakeProcessRunner slow;
    // A time-out therefore has to be told apart by more than its code, or a slow archive would be
    // reported as damaged.
    slow.timeOut();
    try {
        ExtensionArchive::extract(slow, tree.root() / "a.zip", staging);
        FAIL() << "extracted";
    } catch (const core::Error& error) {
        EXPECT_EQ(error, core::ShellProcessRunner::timeoutError(ExtensionArchive::extractionTimeout));
    }
}

TEST(ExtensionArchiveTest, ARealArchiveWhoseDataFailsItsCheckIsCalledDamaged) {
    testsupport::TempTree tree;
    const auto archive = tree.root() / "damaged.zip";
    testsupport::writeZip(archive, {{"pkg/"}, {"pkg/a.txt", std::string(200, 'x')}});
    // The checksum every file entry declares (central directory and local header) no longer
    // matches its data: the listing is fine, the extraction fails its check.
    testsupport::declareChecksum(archive, 0x12345678);
    // Unlike validation, extraction is given a staging folder that already exists.
    tree.folder(".install_staging_X");
    const auto staging = tree.root() / ".install_staging_X";
    core::ShellProcessRunner runner;
    // Stops the test if validation already refuses the archive, so that the error checked below
    // can only come from the extraction.
    ASSERT_NO_THROW(ExtensionArchive::validateZipEntries(runner, archive, staging));
    try {
        ExtensionArchive::extract(runner, archive, staging);
        FAIL() << "extracted";
    } catch (const core::Error& error) {
        EXPECT_EQ(error, core::Error("ExtensionManager", 400,
                                     "damaged.zip cannot be installed. The archive is damaged: a file failed its check."));
    }
}

// Fills a string from a linear congruential generator, so the same seed gives the same bytes on
// each run. Such data hardly shrinks, which keeps the compression ratio rule out of the cases that
// are about size.
std::string incompressible(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods and would compress, so the
        // byte is taken from bit 16 upwards.
        byte = static_cast<char>(seed >> 16);
    }
    return data;
}

TEST(ExtensionArchiveTest, DeclaredSizesBeyondTheLimitsAreRefusedBeforeExtraction) {
    testsupport::TempTree tree;
    core::ShellProcessRunner runner;
    const auto staging = tree.root() / ".install_staging_X";
    constexpr std::int64_t MiB = 1024 * 1024;
    // Small limits let real files of one or two megabytes reach them.
    const ExtensionArchive::Limits small{.totalBytes = 2 * MiB, .entryBytes = MiB, .compressionRatio = 100,
                                         .ratioFloorBytes = MiB / 2};
    struct Case {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        std::optional<std::uint32_t> declared;  // every entry claims this size
        ExtensionArchive::Limits limits;
        std::string refusal;  // empty: passes
    };
    // The bomb is exactly 1 MiB, so the entry limit lets it through and the ratio, about a
    // thousand to one for zeros, refuses it. In the total case a, b and c add up to 2097133 bytes,
    // just under 2097152, and the fourth entry exceeds it although it is below the entry limit
    // itself.
    const std::vector<Case> cases = {
        {"within the limits", {{"pkg/a", incompressible(MiB / 2, 1)}, {"pkg/b", std::string(1000, 'x')}},
         std::nullopt, small, ""},
        {"a 4 GiB claim", {{"pkg/zeros", std::string(4096, '\0')}}, 0xFFFFFFF0u, {},
         "Archive entry pkg/zeros is larger than the limit of 64 MB when extracted."},
        {"one entry too large", {{"pkg/a", incompressible(MiB + 1, 2)}}, std::nullopt, small,
         "Archive entry pkg/a is larger than the limit of 1 MB when extracted."},
        {"all together too large",
         {{"pkg/a", incompressible(MiB - 10, 3)}, {"pkg/b", incompressible(MiB - 10, 4)}, {"pkg/c", "x"},
          {"pkg/d", incompressible(MiB - 10, 5)}},
         std::nullopt, small, "Archive is larger than the limit of 2 MB when extracted."},
        {"a bomb", {{"pkg/a", "x"}, {"pkg/zeros", std::string(MiB, '\0')}}, std::nullopt, small,
         "Archive entry pkg/zeros is compressed more than the limit of 100 to 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto archive = tree.root() / "a.zip";
        testsupport::writeZip(archive, c.entries);
        // The 4 GiB claim sits on 4096 real bytes, so the declared size alone must cause the
        // refusal. 0xFFFFFFF0 does not fit a signed 32-bit number; read as one it would be -16 and
        // slip under the limit.
        if (c.declared) testsupport::declareUncompressedSize(archive, *c.declared);
        try {
            ExtensionArchive::validateZipEntries(runner, archive, staging, c.limits);
            EXPECT_EQ(c.refusal, "");
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.refusal));
        }
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
}

TEST(ExtensionArchiveTest, ExtractionIsHeldToTheLimitsWhateverTheArchiveDeclares) {
    core::ShellProcessRunner runner;
    constexpr std::int64_t MiB = 1024 * 1024;
    // Zeros compress far beyond any sane ratio; the declared size hides that from the first check.
    const ExtensionArchive::Limits limits{.totalBytes = 2 * MiB, .entryBytes = MiB, .compressionRatio = 100,
                                          .ratioFloorBytes = MiB / 2};
    struct Case {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        std::string refusal;
    };
    // In the second case no file breaks the entry limit: 900 KiB is below 1 MiB. Two files make
    // 1843200 bytes, and the third takes the sum past 2097152.
    const std::vector<Case> cases = {
        {"one entry past the file limit", {{"pkg/zeros", std::string(3 * MiB, '\0')}},
         "An archive entry is larger than the limit of 1 MB when extracted."},
        {"entries past the total",
         {{"pkg/a", std::string(900 * 1024, '\0')}, {"pkg/b", std::string(900 * 1024, '\0')},
          {"pkg/c", std::string(900 * 1024, '\0')}},
         "Archive is larger than the limit of 2 MB when extracted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree per case keeps files left by one extraction out of the size check of the
        // next.
        testsupport::TempTree tree;
        const auto archive = tree.root() / "a.zip";
        tree.folder(".install_staging_X");
        const auto staging = tree.root() / ".install_staging_X";
        testsupport::writeZip(archive, c.entries);
        // At 1000 bytes apiece even three entries claim just 3000, well within all limits, so
        // validation passes and the extraction has to stop the data by itself.
        testsupport::declareUncompressedSize(archive, 1000);
        ASSERT_NO_THROW(ExtensionArchive::validateZipEntries(runner, archive, staging, limits));
        try {
            ExtensionArchive::extract(runner, archive, staging, limits);
            FAIL() << "extracted";
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.refusal));
        }
        std::int64_t largest = 0;
        // A stopped extraction may leave partial files, and none of them may exceed the entry
        // limit. The iterator throws if the folder is gone, so this also relies on extract leaving
        // it in place.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(staging)) {
            if (entry.is_regular_file()) largest = std::max<std::int64_t>(largest, entry.file_size());
        }
        EXPECT_LE(largest, limits.entryBytes);
    }
}

TEST(ExtensionArchiveTest, ThePackageFolderIsTheOneFolderBesideMetadata) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::string expected;  // the root's name, or the refusal
    };
    // Folders named __MACOSX or starting with a dot do not count. The two packages are created as
    // two, one but reported as one, two: the names are sorted, since a directory is read in no
    // fixed order.
    const Case cases[] = {
        {"one folder", {"tools"}, "tools"},
        {"with Mac metadata", {"__MACOSX", "tools", ".hidden"}, "tools"},
        {"two packages", {"two", "one", "__MACOSX"}, "Archive contains more than one package folder: one, two."},
        {"metadata only", {"__MACOSX"}, "Archive contains no package folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        for (const auto& folder : c.folders) tree.write(folder + "/f", "x");
        tree.write("README", "a loose file is no package");
        try {
            // Returning a folder where a refusal is expected fails here, because the folder's name
            // is compared with the refusal text.
            EXPECT_EQ(ExtensionArchive::packageRoot(tree.root()).filename().string(), c.expected);
        } catch (const core::Error& error) {
            EXPECT_EQ(error, core::Error("ExtensionManager", 400, c.expected));
        }
    }
}

TEST(ExtensionArchiveTest, TheExtractedTreeMayHoldOnlyFilesAndFolders) {
    struct Case {
        const char* name;
        std::function<void(const testsupport::TempTree&)> make;
        std::string refusal;
    };
    // Entries are reported relative to the folder being checked, so x/pkg/lib appears as pkg/lib.
    // The link points to a folder that exists, yet it is the link itself that is refused.
    const Case cases[] = {
        {"files and folders", [](const auto& tree) { tree.write("x/pkg/deep/a", "a"); }, ""},
        {"link", [](const auto& tree) { tree.link("x/pkg/lib", "/etc"); },
         "Archive contains a symbolic-link entry: pkg/lib"},
        {"fifo",
         [](const auto& tree) {
             tree.folder("x/pkg");
             // A failed assertion returns from this lambda only, so the check of the tree would
             // still run after it.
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
