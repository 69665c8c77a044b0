#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Task.hpp"
#include "CoreTests/Extensions/ProcessTestSupport.hpp"

// What a script leaves behind: a time-out, a cancellation or the application's death ends all
// of it, daemons included; a normal end leaves what it started on purpose.
namespace {

using core::ShellProcessRunner;
using Invocation = ShellProcessRunner::Invocation;
namespace fs = std::filesystem;

// Starts a daemon the way daemons do: a child that forks again and exits, its child taking a
// session of its own, so it is in neither the script's tree nor its group.
constexpr const char* kStartDaemon =
    R"(( setsid sh -c 'echo $$ > "$DIR/daemon"; exec sleep 600' < /dev/null > /dev/null 2>&1 & ))";

class ScriptLifetimeTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / "lifetime";
        fs::remove_all(folder);
        fs::create_directories(folder);
        static std::atomic<int> runs{0};
        marker = "VELLOQ_TEST_RUN=" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    }
    void TearDown() override {
        // Whatever a failed test left is not left for the next one.
        for (const pid_t pid : marked()) ::kill(pid, SIGKILL);
    }

    Invocation script(const std::string& text, std::optional<double> timeout = std::nullopt) const {
        const auto equals = marker.find('=');
        return Invocation::userScript("/bin/sh", {"-c", text},
                                      {{"PATH", "/usr/bin:/bin"},
                                       {"DIR", folder.string()},
                                       {marker.substr(0, equals), marker.substr(equals + 1)}},
                                      std::nullopt, timeout);
    }
    std::vector<pid_t> marked() const { return testsupport::processesWithEnvironment(marker); }

    fs::path folder;
    std::string marker;
};

TEST_F(ScriptLifetimeTest, TheLimitOrACancellationEndsEverythingTheScriptStarted) {
    struct Case {
        const char* name;
        const char* script;
        bool cancel;
    };
    const std::string daemonThenWait = std::string(kStartDaemon) + "\necho $$ > \"$DIR/script\"\nexec sleep 600";
    const std::string ignoresTerm = std::string(kStartDaemon) + R"(
        trap '' TERM
        echo $$ > "$DIR/script"
        while :; do sleep 1; done)";
    const Case cases[] = {
        {"a daemon that forked twice, at the limit", daemonThenWait.c_str(), false},
        {"a script ignoring SIGTERM, at the limit", ignoresTerm.c_str(), false},
        {"a daemon that forked twice, cancelled", daemonThenWait.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "daemon");
        fs::remove(folder / "script");
        core::CancellationToken token;
        std::thread canceller;
        if (c.cancel) {
            canceller = std::thread([&] {
                testsupport::readPID(folder / "daemon");
                testsupport::readPID(folder / "script");
                token.cancel();
            });
        }
        // A slow machine may reach the limit before the daemon has started; the keeper still
        // ends whatever exists by then, so the checks below hold either way.
        bool failedAsExpected = false;
        core::Task::run(token, [&] {
            try {
                ShellProcessRunner().run(script(c.script, c.cancel ? 600.0 : 2.0));
            } catch (const core::CancellationError&) {
                failedAsExpected = c.cancel;
            } catch (const core::Error& error) {
                failedAsExpected = !c.cancel && error.code() == 2;
            }
        });
        if (canceller.joinable()) canceller.join();
        EXPECT_TRUE(failedAsExpected);
        // The run returns once the keeper has reaped everything it adopted: nothing is left.
        EXPECT_EQ(marked(), std::vector<pid_t>{});
        if (!c.cancel) {
            EXPECT_TRUE(fs::exists(folder / "daemon")) << "the daemon never started within the limit";
        }
    }
}

TEST_F(ScriptLifetimeTest, KillingTheApplicationEndsTheScriptAndWhatItStarted) {
    const std::string text = std::string(kStartDaemon) + "\necho $$ > \"$DIR/script\"\nexec sleep 600";
    // A program of its own, not a fork of this one: a fork of a process with threads may not
    // run the runner at all.
    const std::string program = VELLOQ_SCRIPT_HOST;
    const std::string folderText = folder.string();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderText.c_str()),
                          const_cast<char*>(marker.c_str()), const_cast<char*>(text.c_str()), nullptr};
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    const struct HostReaper {
        pid_t pid;
        ~HostReaper() {
            int status = 0;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    } reaper{host};
    ASSERT_TRUE(testsupport::readPID(folder / "daemon"));
    ASSERT_TRUE(testsupport::readPID(folder / "script"));
    ASSERT_GE(marked().size(), 2u);
    // As kill -9 of the application: nothing of it runs any more.
    ::kill(host, SIGKILL);
    EXPECT_TRUE(testsupport::eventually([&] { return marked().empty(); })) << marked().size() << " left";
}

TEST_F(ScriptLifetimeTest, AScriptThatEndsNormallyLeavesWhatItStartedRunning) {
    const auto output = ShellProcessRunner().run(
        script(R"(sleep 600 < /dev/null > /dev/null 2>&1 & echo $! > "$DIR/editor"; echo done)"));
    EXPECT_EQ(output.stdout, "done\n");
    const auto editor = testsupport::readPID(folder / "editor");
    ASSERT_TRUE(editor);
    EXPECT_FALSE(testsupport::processEnded(*editor));
    EXPECT_EQ(marked(), std::vector<pid_t>{*editor});
}

TEST_F(ScriptLifetimeTest, AContainedScriptReportsItsOwnExitAndStartFailure) {
    try {
        ShellProcessRunner().run(script("echo out; echo ' boom' >&2; exit 3"));
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.description(), " boom\n");
    }
    try {
        ShellProcessRunner().run(script("kill -KILL $$"));
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.code(), SIGKILL);
        EXPECT_EQ(error.description(), "Script was terminated by signal 9 (Killed)");
    }
    auto missing = script("");
    missing.executableURL = folder / "no-such-program";
    try {
        ShellProcessRunner().run(missing);
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.domain(), core::ChildProcess::errorDomain);
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_EQ(ShellProcessRunner().run(script("printf '%s' \"$0\"")).stdout, "/bin/sh");
}

}  // namespace
