/*
 * Tests how the Apertium translator finds its language pairs, runs the program and reports
 * failures. Most tests write mode files into a folder of their own and give the translator a fake
 * runner, so they check the command it would run without Apertium. One test runs a real script
 * that hangs, to see the time limit end a process, and the last uses the installed Apertium or is
 * skipped.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Translation/ApertiumTranslator.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/TestEnvironment.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives back the error that `body` throws. When it throws none, the result has the domain "none"
// and the text "(no error)", so the comparison in the test fails with a readable message.
core::Error errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const core::Error& error) {
        return error;
    }
    return core::Error("none", 0, "(no error)");
}

// A runner's answer with the given standard output; `truncated` says that the output was cut at
// the size limit.
core::ProcessRunner::Output output(std::string text, bool truncated) {
    core::ProcessRunner::Output out;
    out.stdout = std::move(text);
    out.stdoutTruncated = truncated;
    return out;
}

/// A data folder whose modes folder holds `modes`.
fs::path dataFolder(const std::vector<std::string>& modes) {
    // Named after the running test, so tests in the same home do not see each other's modes. A
    // second call within one test gets the same folder and adds to what it already holds.
    const auto folder = testsupport::home() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder / "modes");
    for (const auto& mode : modes) std::ofstream(folder / "modes" / mode) << "lt-proc x.bin\n";
    return folder;
}

TEST(ApertiumTranslatorTest, InstalledPairsComeFromTheModesAndATargetRegionPicksItsVariant) {
    const auto folder =
        dataFolder({"eng-spa.mode", "spa-eng.mode", "spa-eng_US.mode", "eng-spa-tagger.mode", "es-pt.mode", "README"});
    ApertiumTranslator translator(std::make_shared<testsupport::FakeProcessRunner>(), {.dataFolder = folder});
    std::vector<std::string> modes;
    for (const auto& pair : translator.installedPairs()) modes.push_back(pair.mode);
    // Sorted by name. The tagger mode and the README are no language pairs and are left out,
    // although both lie in the modes folder.
    EXPECT_EQ(modes, (std::vector<std::string>{"eng-spa", "es-pt", "spa-eng", "spa-eng_US"}));
    struct Case {
        const char* source;
        const char* target;
        std::optional<std::string> mode;
    };
    // The US target picks "spa-eng_US", while en-GB has no variant of its own and falls back to
    // "spa-eng". Two-letter mode names match as well, so es to pt-BR finds "es-pt". An empty
    // source language matches nothing.
    for (const auto& c : {Case{"en", "es", "eng-spa"}, Case{"es", "en", "spa-eng"}, Case{"es", "en-US", "spa-eng_US"},
                          Case{"es", "en-GB", "spa-eng"}, Case{"es", "pt-BR", "es-pt"}, Case{"en", "de", std::nullopt},
                          Case{"", "es", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        EXPECT_EQ(translator.modeFor(Language{c.source}, Language{c.target}), c.mode);
    }
    // One package serves both directions: Spanish to English also needs apertium-eng-spa, and the
    // region plays no part in the name.
    EXPECT_EQ(ApertiumTranslator::debianPackage(Language{"es"}, Language{"en-US"}), "apertium-eng-spa");
    EXPECT_EQ(ApertiumTranslator::debianPackage(Language{"pt"}, Language{"es"}), "apertium-es-pt");
    EXPECT_EQ(ApertiumTranslator::debianPackage(Language{"en"}, Language{"de"}), std::nullopt);
}

TEST(ApertiumTranslatorTest, TheTextGoesOnStandardInputAndOnlyTheInstalledModeOnTheCommandLine) {
    const auto folder = dataFolder({"eng-spa.mode"});
    auto runner = std::make_shared<testsupport::FakeProcessRunner>();
    // The spaces and the line break around the answer must be gone from the translation.
    runner->reply([](const auto&) { return output("  La casa\n", false); });
    ApertiumTranslator translator(runner, {.executable = "/bin/sh", .dataFolder = folder, .timeout = 7});
    EXPECT_EQ(translator.translate("The house; rm -rf ~", Language{"en"}, Language{"es-ES"}), "La casa");
    const auto runs = runner->invocations();
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs.front();
    EXPECT_EQ(run.executableURL, "/bin/sh");
    // The text holds shell syntax on purpose: it may show up in `stdinText` but not among the
    // arguments, where the last one is the name of the mode.
    EXPECT_EQ(run.arguments, (std::vector<std::string>{"-d", folder.string(), "-u", "-f", "txt", "eng-spa"}));
    EXPECT_EQ(run.stdinText, "The house; rm -rf ~");
    EXPECT_EQ(run.timeout, 7.0);
    // The limit is 1,048,576 bytes, one mebibyte.
    EXPECT_EQ(run.maxOutputBytes, 1 << 20);

    // A cut answer counts as a failure even though it holds text, so half a translation is not
    // passed off as a whole one.
    runner->reply([](const auto&) { return output("cut", true); });
    EXPECT_EQ(errorOf([&] { translator.translate("house", Language{"en"}, Language{"es"}); }).code(),
              ApertiumTranslator::translatorFailed);
}

TEST(ApertiumTranslatorTest, AMissingPairNamesTheDebianPackageToInstall) {
    ApertiumTranslator translator(std::make_shared<testsupport::FakeProcessRunner>(),
                                  {.executable = "/bin/sh", .dataFolder = dataFolder({"spa-eng.mode"})});
    struct Case {
        const char* source;
        const char* target;
        const char* message;
    };
    // The folder holds just the opposite direction, spa-eng, so English to Spanish is still
    // missing. German has no known package and gets another message, but the same error code. The
    // region of pt-BR does not appear in the message.
    for (const auto& c : {Case{"en", "es", "Install apertium-eng-spa to translate English to Spanish."},
                          Case{"ca", "pt-BR", "Install apertium-por-cat to translate Catalan to Portuguese."},
                          Case{"en", "de", "No language pair for Apertium translates English to German."}}) {
        SCOPED_TRACE(c.message);
        const auto error = errorOf([&] { translator.translate("text", Language{c.source}, Language{c.target}); });
        EXPECT_EQ(error.domain(), ApertiumTranslator::errorDomain);
        EXPECT_EQ(error.code(), ApertiumTranslator::pairNotInstalled);
        EXPECT_EQ(error.description(), c.message);
    }
    // Without the program, an installed pair's data alone does not translate.
    ApertiumTranslator noProgram(std::make_shared<testsupport::FakeProcessRunner>(),
                                 {.executable = testsupport::home() / "no-apertium", .dataFolder = dataFolder({"eng-spa.mode"})});
    // The folder now has the eng-spa mode, so the missing executable is what causes this error.
    EXPECT_EQ(errorOf([&] { noProgram.translate("house", Language{"en"}, Language{"es"}); }).description(),
              "Install apertium-eng-spa to translate English to Spanish.");
}

TEST(ApertiumTranslatorTest, AStuckTranslatorIsEndedAtItsTimeLimit) {
    const auto pidFile = testsupport::home() / "translator.pid";
    const auto program = testsupport::home() / "stuck-apertium";
    // The script writes its own process id and then turns into `sleep` through `exec`, which keeps
    // that id. The number in the file is thus the process that the time limit has to end.
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 600\n";
    fs::permissions(program, fs::perms::owner_all);
    ApertiumTranslator translator(std::make_shared<core::ShellProcessRunner>(),
                                  {.executable = program, .dataFolder = dataFolder({"eng-spa.mode"}), .timeout = 2});
    const auto error = errorOf([&] { translator.translate("house", Language{"en"}, Language{"es"}); });
    EXPECT_EQ(error.code(), ApertiumTranslator::timedOut);
    EXPECT_EQ(error.description(), "Translating English to Spanish took longer than 2 seconds.");
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // Signal 0 sends nothing and just asks whether the process exists. An ended process that has
    // not been reaped still answers, so the check waits until the id is unknown (ESRCH).
    EXPECT_TRUE(testsupport::DesktopSession::waitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 30s))
        << "the translator still runs";
}

// Debian's Apertium with its English-Spanish pair (scripts/install-deps.sh installs them).
TEST(InstalledApertiumTest, TranslatesHouseIntoSpanish) {
    const auto translator = ApertiumTranslator::system();
    if (!translator->modeFor(Language{"en"}, Language{"es"}) || !fs::exists("/usr/bin/apertium")) {
        GTEST_SKIP() << "apertium-eng-spa is not installed (scripts/install-deps.sh installs it)";
    }
    // A cold start of the pair's data can take long on a loaded machine: the default limit holds.
    auto translation = translator->translate("house", Language{"en"}, Language{"es-ES"});
    // Lowers the ASCII letters alone, so "Casa" and "casa" both pass and the bytes of accented
    // letters stay as they are.
    for (auto& c : translation) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_EQ(translation, "casa");
    EXPECT_EQ(translator->translate("The house is on the hill.", Language{"en"}, Language{"es"}).find("casa") != std::string::npos,
              true);
}

}  // namespace
}  // namespace app
