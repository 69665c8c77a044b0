// The executable's command line, run as a real process with no display and no session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "Core/Log.hpp"
#include "Core/Rules/RuleEngineConfig.hpp"
#include "Core/Settings/ActionOptionKey.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Text.hpp"
#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "QuorinAction/Logging/DebugLogCommand.hpp"
#include "AppTests/Support/PrivateJournal.hpp"
#include "AppTests/Support/RunProgram.hpp"
#include "AppTests/Support/StoredCustomActions.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::DebugLogCommand;
using apptest::runProgram;

apptest::ProgramResult velloq(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& extra = {}) {
    return runProgram(VELLOQ_EXECUTABLE, arguments, extra);
}

TEST(CommandLineTest, VersionAndHelpPrintAndExitZero) {
    const std::string version = DebugLogCommand::version() + "\n";
    const std::string help = DebugLogCommand::usage() + "\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--version"}, version}, {{"-v"}, version},         {{"--help"}, help},
        {{"-h"}, help},           {{"--help", "--bogus"}, help}, {{"--dump-logs", "--version"}, version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto result = velloq(c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(version, "Velloq 0.1.0\n");
}

TEST(CommandLineTest, EveryArgumentErrorGoesToStandardErrorWithStatusTwo) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus", "--help"}, "Unknown flag '--bogus'"},
        {{"--count"}, "Unknown flag '--count'"},
        {{"--colour=red"}, "Unknown flag '--colour=red'"},
        {{"--dump-logs", "--level=Error"}, "Unknown level 'Error'. Valid: debug, info, notice, warning, error, fault"},
        {{"--count=-1"}, "Invalid count '-1'. Expected a non-negative integer"},
        {{"--collect=soon"}, "Invalid collect 'soon'. Expected a number of seconds"},
        {{"--dump-logs", "--collect=inf"}, "Invalid collect 'inf'. Expected a number of seconds"},
        {{"--dump-logs", "--collect=1e308"}, "Invalid collect '1e308'. Expected a number of seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto result = velloq(c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + c.message + "\n\n" + DebugLogCommand::usage() + "\n");
        EXPECT_EQ(result.status, 2);
    }
}

// One installed package with one action, as the user would drop it into the extensions folder.
void installPackage(const std::filesystem::path& home) {
    core::files::createDirectories(home / ".quorinaction/extensions/pkg");
    core::files::atomicWrite(home / ".quorinaction/extensions/pkg/velloq.json",
                             R"({"identifier":"com.example.pkg","name":"Pkg","actions":[)"
                             R"({"id":"look","title":"Look","url":"https://example.com/?q={text}"}]})");
}

// Each line's time stamp (the only part that changes from run to run) as "<time>".
std::string withoutTimes(const std::string& text) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )", std::regex::multiline);
    return std::regex_replace(text, stamp, "<time> ");
}

// The package notice that loading the catalogue logs.
const std::string packageNotice =
    "<time> notice extensions Loaded extension manifest com.example.pkg (v-, schema2, <private> action(s), "
    "sha256 1f06fee0b3c1a69b691164536cbdcdb2b415da9773f9ae4dc1c5686f505f5a93)\n";

// The dump showed only what its own process logged, never the running application's records.
// Where no journal runs, it reads the log file that every process appends to (backups first),
// its own records included; and loading the catalogue for a new user logs no error.
TEST(CommandLineTest, LogDumpReadsTheLogFileWhereNoJournalRuns) {
    apptest::PrivateJournal journal;
    if (const auto reason = journal.isolate()) {
        // The host's journal stays visible; only a host without one gives the file's answer.
        if (std::filesystem::exists("/run/systemd/journal/socket")) GTEST_SKIP() << *reason;
    }
    const auto home = testsupport::home();
    installPackage(home);
    const auto folder = home / ".local/state/QuorinAction";
    core::files::createDirectories(folder);
    // What the tray wrote earlier: a rotated backup and a record whose message spans two lines.
    core::files::atomicWrite(folder / "velloq.1.log", "2026-01-02 10:00:00.000 info selection Older selection\n");
    core::files::atomicWrite(folder / "velloq.log", "2026-01-02 10:00:01.250 warning selection Two\nlines\n");
    ASSERT_EQ(velloq({"--dump-logs", "--collect=0"}).status, 0);

    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        // This dump's notice and the first dump's.
        {{"--dump-logs", "--collect=0", "--category=extensions"}, "Velloq log dump (2 entries)\n" + packageNotice + packageNotice},
        {{"--dump-logs", "--collect=0", "--category=selection"},
         "Velloq log dump (2 entries)\n<time> warning selection Two\nlines\n<time> info selection Older selection\n"},
        {{"--dump-logs", "--collect=0", "--category=selection", "--count=1"},
         "Velloq log dump (1 entry)\n<time> warning selection Two\nlines\n"},
        {{"--dump-logs", "--collect=0", "--level=error"}, "Velloq log dump (0 entries)\n"},
        {{"--dump-logs", "--collect=0", "--level=fault"}, "Velloq log dump (0 entries)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::text::join(c.arguments, " "));
        const auto result = velloq(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(withoutTimes(result.out), c.out);
    }
}

// Lines of the journal's records of Velloq matching `match` (journalctl's FIELD=value).
std::size_t journalLines(const std::string& match) {
    const auto result = runProgram("/usr/bin/journalctl", {"-q", "-o", "cat", "SYSLOG_IDENTIFIER=velloq", match});
    return static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
}

// Where a journal runs, the dump reads Velloq's records from it, whichever process wrote them:
// an earlier velloq and another program writing our identifier and fields. Its own records stay
// out; a record with our identifier but without our fields is not ours.
TEST(CommandLineTest, LogDumpShowsTheRecordsOtherProcessesWroteToTheJournal) {
    apptest::PrivateJournal journal;
    if (const auto reason = journal.isolate()) GTEST_SKIP() << *reason;
    ASSERT_TRUE(journal.startJournald()) << "systemd-journald did not start";
    installPackage(testsupport::home());
    ASSERT_EQ(velloq({"--dump-logs", "--collect=0"}).status, 0);
    const auto fields = testsupport::home() / "fields";
    const std::string own = std::string("SYSLOG_IDENTIFIER=velloq\nVELLOQ_SUBSYSTEM=") + core::Log::subsystem + "\n";
    for (const std::string& record : {
             own + "VELLOQ_CATEGORY=selection\nPRIORITY=4\nMESSAGE=Selection without its own level\n",
             own + "VELLOQ_CATEGORY=selection\nVELLOQ_LEVEL=info\nPRIORITY=6\nMESSAGE=Selection from the tray\n",
             std::string("SYSLOG_IDENTIFIER=velloq\nPRIORITY=4\nMESSAGE=Not one of ours\n"),
         }) {
        core::files::atomicWrite(fields, record);
        ASSERT_EQ(runProgram("/usr/bin/logger", {"--journald=" + fields.string()}).status, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((journalLines("VELLOQ_CATEGORY=extensions") < 1 || journalLines("MESSAGE=Not one of ours") < 1) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        // The first velloq's notice; each later dump's own go to the journal after it.
        {{"--dump-logs", "--collect=0", "--category=extensions", "--count=1"}, "Velloq log dump (1 entry)\n" + packageNotice},
        {{"--dump-logs", "--collect=0", "--category=selection"},
         "Velloq log dump (2 entries)\n<time> info selection Selection from the tray\n"
         "<time> warning selection Selection without its own level\n"},
        {{"--dump-logs", "--collect=0", "--level=warning"},
         "Velloq log dump (1 entry)\n<time> warning selection Selection without its own level\n"},
        {{"--dump-logs", "--collect=0", "--level=error"}, "Velloq log dump (0 entries)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::text::join(c.arguments, " "));
        const auto result = velloq(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(withoutTimes(result.out), c.out);
    }
}

// The old log folder is copied before the log file is opened, so the old "velloq.log" keeps
// its name and the new file continues it. A lone --version or --help is answered before these
// steps; combined with another flag it runs them like every other mode.
TEST(CommandLineTest, EveryModeCopiesTheOldLogsBeforeOpeningTheLogFile) {
    const auto home = testsupport::home();
    const auto legacy = home / ".local/state/Velloq";
    core::files::createDirectories(legacy);
    core::files::atomicWrite(legacy / "velloq.log", "old line\n");
    core::files::createDirectories(home / ".config/QuorinAction");
    core::files::atomicWrite(home / ".config/QuorinAction/defaults.json", R"({"app.lastRunVersion":"0.0.9"})");
    const auto result = velloq({"--dump-logs", "--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(core::files::readFile(home / ".local/state/QuorinAction/velloq.log"), "old line\n");
    EXPECT_EQ(core::files::readFile(legacy / "velloq.log"), "old line\n");
    const auto defaults = core::json::parse(core::files::readFile(home / ".config/QuorinAction/defaults.json").value_or(""));
    ASSERT_TRUE(defaults);
    EXPECT_EQ((*defaults)["app.logDirectoryMigrated"], true);
}

TEST(CommandLineTest, SettingsDumpIsTheSnapshotOfEveryKnownSetting) {
    const auto home = testsupport::home();
    core::files::createDirectories(home / ".config/QuorinAction");
    core::files::atomicWrite(home / ".config/QuorinAction/defaults.json",
                             R"({"popupScale":5,"Hotkey_togglePopup":"ctrl+alt+q",)"
                             R"("action.option.ext.demo.apiKey":"sk-very-secret"})");
    const auto result = velloq({"--dump-settings"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto document = core::json::parse(result.out);
    ASSERT_TRUE(document) << result.out;
    EXPECT_EQ((*document)["appVersion"], DebugLogCommand::version());
    const auto& values = (*document)["values"];
    EXPECT_EQ(values["popupScale"], R"({"value":5})");
    EXPECT_EQ(values["showMenuBarIcon"], R"({"value":true})");
    EXPECT_EQ(values["Hotkey_togglePopup"], R"({"value":"ctrl+alt+q"})");
    EXPECT_EQ(values["Hotkey_paletteRow9"], R"({"value":null})");
    EXPECT_EQ(result.out.find("sk-very-secret"), std::string::npos);
    EXPECT_FALSE(values.contains("integration.allowedCallbackSchemes"));
}

// The dump loads the catalogue first: every action that can carry a hotkey (Core's built-ins,
// an installed package, a custom action) gets its hotkey entry, and a secret option of that
// package stays out of the output.
TEST(CommandLineTest, SettingsDumpListsTheHotkeyOfEveryBindableAction) {
    const auto home = testsupport::home();
    installPackage(home);
    const core::json::Json defaults = {
        {"customActions", {{"$data", core::json::base64Encode(apptest::storedCustomActions("custom.mine"))}}},
        {"Hotkey_actionHotkey.custom.mine", "ctrl+alt+m"},
        {core::ActionOptionKey::defaultsKey("com.example.pkg", "apiKey"), "sk-very-secret"},
    };
    core::files::createDirectories(home / ".config/QuorinAction");
    core::files::atomicWrite(home / ".config/QuorinAction/defaults.json", defaults.dump());

    const auto result = velloq({"--dump-settings"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto document = core::json::parse(result.out);
    ASSERT_TRUE(document) << result.out;
    std::vector<std::string> hotkeys;
    for (const auto& [key, value] : (*document)["values"].items()) {
        if (key.starts_with("Hotkey_actionHotkey.")) hotkeys.push_back(key + " " + value.get<std::string>());
    }
    // In key order; the transforms row itself shows sub-actions and takes no hotkey.
    EXPECT_EQ(hotkeys, (std::vector<std::string>{
        "Hotkey_actionHotkey.builtin.calculate " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.calendar " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.copy " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.count " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.cut " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.define " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.paste " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.search " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.transform.lower " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.transform.title " R"({"value":null})",
        "Hotkey_actionHotkey.builtin.transform.upper " R"({"value":null})",
        "Hotkey_actionHotkey.com.example.pkg " R"({"value":null})",
        "Hotkey_actionHotkey.custom.mine " R"({"value":"ctrl+alt+m"})",
    }));
    EXPECT_EQ(result.out.find("sk-very-secret"), std::string::npos);
}

// Every file and folder under `root` with its contents ("/" for a folder).
std::map<std::string, std::string> treeOf(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "/" : core::files::readFile(entry.path()).value_or("<unreadable>");
    }
    return tree;
}

// A settings dump with its times (the snapshot's, and those of what the catalogue's load
// recorded while it ran) as 0: the rest must match byte for byte.
std::string withoutDumpTimes(const std::string& dump) {
    static const std::regex time(R"re(("createdAt"|"lastModified") ?: ?-?[0-9][0-9.eE+-]*)re");
    return std::regex_replace(dump, time, "$1: 0");
}

// A home after some use: settings written through the store (so with their metadata), stored
// hotkeys, a custom action, a rules file, a package with one action and one with two.
void furnishHome(const std::filesystem::path& home) {
    using Setting = core::SettingKeys;
    core::DefaultSettingsStore store(std::make_shared<core::UserDefaults>(home / ".config/QuorinAction/defaults.json"));
    store.set(Setting::logDirectoryMigrated(), true);
    store.set(Setting::popupScale(), 3);
    store.set(Setting::disabledActionIDs(), {"builtin.cut"});
    store.set(Setting::searchURL(), "https://search.example/?q={query}");
    store.set(Setting::customActions(), core::Data{apptest::storedCustomActions("custom.mine")});
    store.setRawObject(core::PropertyList("ctrl+alt+m"), "Hotkey_actionHotkey.custom.mine");
    store.setRawObject(core::PropertyList(true), "Hotkey_paletteRow2");
    core::AppRule rule;
    rule.bundleIdentifiers = {"org.example.editor"};
    rule.disabled = true;
    core::files::createDirectories(home / ".quorinaction");
    core::files::atomicWrite(home / ".quorinaction/rules.json", core::RuleEngineConfig{{rule}}.encode());
    installPackage(home);
    core::files::createDirectories(home / ".quorinaction/extensions/group");
    core::files::atomicWrite(home / ".quorinaction/extensions/group/velloq.json",
                             testsupport::manifestJSON("com.example.group", {"first", "second"}));
}

// A lone --dump-settings runs in the dump's own module; combined with another flag the parser
// still makes it a settings dump, run by the application library after the launch steps. Both
// print the same snapshot, and neither writes into the user's folders (the lone one does not
// even create the log folder).
TEST(CommandLineTest, TheDumpModulePrintsWhatTheApplicationPrints) {
    const auto home = testsupport::home();
    for (const bool furnished : {false, true}) {
        SCOPED_TRACE(furnished ? "furnished home" : "empty home");
        std::filesystem::remove_all(home / ".config");
        std::filesystem::remove_all(home / ".local");
        std::filesystem::remove_all(home / ".quorinaction");
        if (furnished) furnishHome(home);
        const auto before = treeOf(home);

        const auto lone = velloq({"--dump-settings"});
        EXPECT_EQ(lone.status, 0);
        EXPECT_EQ(lone.err, "");
        EXPECT_EQ(treeOf(home), before);
        const auto combined = velloq({"--dump-settings", "--dump-logs"});
        EXPECT_EQ(combined.status, 0);
        EXPECT_EQ(combined.err, "");
        ASSERT_TRUE(core::json::parse(lone.out)) << lone.out;
        EXPECT_EQ(withoutDumpTimes(lone.out), withoutDumpTimes(combined.out));
        if (!furnished) continue;

        // Past the launch steps (its log file; the old logs were already copied) the
        // application's dump wrote nothing either.
        auto after = treeOf(home);
        std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".local"); });
        EXPECT_EQ(after, before);
        const auto values = (*core::json::parse(lone.out))["values"];
        EXPECT_EQ(values["popupScale"], R"({"value":3})");
        EXPECT_EQ(values["Hotkey_actionHotkey.custom.mine"], R"({"value":"ctrl+alt+m"})");
        EXPECT_EQ(values["Hotkey_paletteRow2"], R"({"value":true})");
        EXPECT_EQ(values["Hotkey_actionHotkey.com.example.pkg"], R"({"value":null})");
        EXPECT_EQ(values["Hotkey_actionHotkey.com.example.group"], R"({"value":null})");
    }
}

TEST(CommandLineTest, WithoutADisplayTheTrayApplicationSaysWhy) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"quorinaction://command/pause"}}) {
        const auto result = velloq(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "velloq: the tray application needs a graphical session (no DISPLAY); try velloq --help\n");
    }
}

// The launcher answers a lone --version or --help before the launch steps, and a lone
// --dump-settings runs without them; every other command line runs them, an argument error too.
TEST(CommandLineTest, LaunchCreatesAPrivateLogFolderAndFile) {
    namespace fs = std::filesystem;
    const auto folder = testsupport::home() / ".local/state/QuorinAction";
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool launches;
    } cases[] = {
        {{"--dump-logs", "--version"}, 0, true},
        {{"-h", "--bogus"}, 0, true},
        {{"--bogus"}, 2, true},
        {{"--version"}, 0, false},
        {{"-h"}, 0, false},
        {{"--dump-settings"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::text::join(c.arguments, " "));
        fs::remove_all(folder);
        EXPECT_EQ(velloq(c.arguments).status, c.status);
        if (!c.launches) {
            EXPECT_FALSE(fs::exists(folder));
            continue;
        }
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(folder / "velloq.log").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// The launcher alone, without the libraries beside it: a lone --version or --help needs none of
// them, anything else says which library it could not load (a lone --dump-settings, the dump's
// module; a start without arguments, the tray's).
TEST(CommandLineTest, LauncherAnswersALoneFlagWithoutItsLibraries) {
    namespace fs = std::filesystem;
    const auto folder = testsupport::home() / "launcher";
    fs::create_directories(folder);
    const auto launcher = folder / "velloq";
    fs::copy_file(VELLOQ_EXECUTABLE, launcher);
    const std::string version = DebugLogCommand::version() + "\n";
    const std::string help = DebugLogCommand::usage() + "\n";
    const struct {
        std::string flag;
        std::string out;
    } lone[] = {{"--version", version}, {"-v", version}, {"--help", help}, {"-h", help}};
    for (const auto& c : lone) {
        SCOPED_TRACE(c.flag);
        const auto result = runProgram(launcher.string(), {c.flag});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    const struct {
        std::vector<std::string> arguments;
        std::string library;
    } others[] = {
        {{}, "libvelloq-tray.so"},
        {{"--version", "-h"}, "libvelloq-app.so"},
        {{"--dump-settings", "--dump-logs"}, "libvelloq-app.so"},
        {{"--dump-settings"}, "libvelloq-dump.so"},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(core::text::join(c.arguments, " "));
        const auto result = runProgram(launcher.string(), c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("velloq: cannot load " + (folder / c.library).string() + ": "))
            << result.err;
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace
