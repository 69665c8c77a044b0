/*
 * Starts real programs through the shell runner and checks their output, their errors and what is
 * left of them afterwards. Most tests build an invocation around a short shell script, which
 * reports back through its output or through files holding process numbers in a shared temporary
 * folder. Since signals, kill passes and reaping go on after a run returns, such effects are
 * polled for and not checked once. The fixtures wait at the end of a test until no zombie child is
 * left, and the runner's fixture also captures the warnings it logs. Further tests cover the pipe
 * accumulator, the process tree functions and children bound to their parent's life.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Extensions/PipeAccumulator.hpp"
#include "Core/Extensions/ProcessTree.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Log.hpp"
#include "Core/System/Task.hpp"
#include "CoreTests/Extensions/ProcessTestSupport.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace {

using core::ShellProcessRunner;
using Invocation = ShellProcessRunner::Invocation;
namespace fs = std::filesystem;

class RunnerLogSink final : public core::LogSink {
  public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex);
        // Other categories and levels are dropped, so a test can compare the whole list with the
        // warnings it expects.
        if (category == "extensions" && level == core::LogLevel::warning) warnings.push_back(message);
    }
    // Returns a copy made under the lock, so the caller can read it while another thread still
    // records.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return warnings;
    }
    std::mutex mutex;
    std::vector<std::string> warnings;
};

// Every run reaps its child, at the latest once the delayed kill pass has run.
class NoZombieTest : public testing::Test {
  protected:
    void TearDown() override {
        EXPECT_TRUE(testsupport::eventually([] { return testsupport::zombieChildren().empty(); }));
    }
};

class ShellProcessRunnerTest : public NoZombieTest {
  protected:
    void SetUp() override {
        // Sinks are global to the process. Clearing them first keeps this test's warnings from
        // going to a sink left by another.
        core::Log::removeAllSinks();
        core::Log::addSink(sink);
        // The folder keeps its files from one test to the next, so tests that wait for a process
        // number and may try again delete the old file first.
        folder = fs::temp_directory_path() / "runner";
        fs::create_directories(folder);
    }
    void TearDown() override {
        core::Log::removeAllSinks();
        // The override replaces the base version, so the wait for zombies has to be called
        // explicitly.
        NoZombieTest::TearDown();
    }

    // The three empty fields at the end are standard input, time limit and output cap: no input,
    // and no bound on either.
    Invocation sh(const std::string& script) const {
        return Invocation{
            "/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}, {"DIR", folder.string()}}, {}, {}, {}};
    }

    // Runs with a cancellation token that another thread may cancel.
    ShellProcessRunner::Output runWith(const core::CancellationToken& token, const Invocation& invocation) {
        ShellProcessRunner::Output output;
        // Task::run makes the token current for the call. The output leaves through the captured
        // variable, and whatever the runner throws passes through to the caller.
        core::Task::run(token, [&] { output = ShellProcessRunner().run(invocation); });
        return output;
    }

    std::shared_ptr<RunnerLogSink> sink = std::make_shared<RunnerLogSink>();
    fs::path folder;
};

TEST_F(ShellProcessRunnerTest, CollectsBothStreamsOfASuccessfulRun) {
    // The same script under two shells, since users may write for either; /bin/zsh has to be
    // installed.
    for (const char* shell : {"/bin/sh", "/bin/zsh"}) {
        SCOPED_TRACE(shell);
        auto invocation = sh("printf 'out\\n'; printf 'err' >&2");
        invocation.executableURL = shell;
        // Compares the whole output: both streams, status 0 and neither stream cut.
        EXPECT_EQ(ShellProcessRunner().run(invocation),
                  (ShellProcessRunner::Output{"out\n", "err", 0, false, false}));
    }
}

TEST_F(ShellProcessRunnerTest, ConcurrentRunsKeepTheirOwnPipes) {
    // A pipe end leaking into a sibling started at the same moment would show in its /proc.
    std::vector<std::string> outputs(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        threads.emplace_back([&, i] {
            // exec replaces the shell with ls, so the list shows the descriptors of the very
            // process the runner started.
            auto invocation = sh("echo " + std::to_string(i) + "; exec ls /proc/self/fd");
            // More than a Linux pipe holds by default (65536 bytes), and ls never reads it. The
            // parent is therefore still busy with this pipe while the siblings start.
            invocation.stdinText = std::string(100000, 'x');
            // Each thread writes to its own element of a vector that does not grow, so no lock is
            // needed.
            outputs[i] = ShellProcessRunner().run(invocation).stdout;
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Descriptor 3 is the folder ls itself reads.
        EXPECT_EQ(outputs[i], std::to_string(i) + "\n0\n1\n2\n3\n");
    }
}

TEST_F(ShellProcessRunnerTest, NoRunLeavesADescriptorOpenInTheApplication) {
    // The iterator's own descriptor is counted too, but equally in each count, so it cancels out
    // in the comparison.
    auto countDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = countDescriptors();
    // Four ways for a run to end, each with its own clean-up: success, a failing exit, a program
    // that cannot start and a time-out.
    ShellProcessRunner().run(sh("echo hi"));
    EXPECT_THROW(ShellProcessRunner().run(sh("exit 1")), core::Error);
    EXPECT_THROW(ShellProcessRunner().run(Invocation{folder / "missing", {}, {}, {}, {}, {}}), core::Error);
    auto slow = sh("sleep 60");
    slow.timeout = 0.2;
    EXPECT_THROW(ShellProcessRunner().run(slow), core::Error);
    // The delayed kill pass holds the timed-out child until it has run.
    EXPECT_TRUE(testsupport::eventually([&] { return countDescriptors() == before; }));
}

TEST_F(ShellProcessRunnerTest, NonZeroExitBecomesAnErrorWithTheStatusAndStandardError) {
    struct Case {
        const char* name;
        std::string script;
        std::int64_t code;
        std::string message;
    };
    // The code is the exit status or the signal's number, so "exit 9" and "kill -9" both give 9
    // and only the message tells them apart. Standard error replaces the fixed message when it
    // holds more than white space, and is then kept untrimmed. The invalid byte \377 turns into
    // the three bytes of U+FFFD.
    const Case cases[] = {
        {"silent failure", "echo ignored; exit 3", 3, "Script exited with code 3"},
        {"standard error kept as printed", "printf '  boom\\n' >&2; exit 1", 1, "  boom\n"},
        {"white space only on standard error", "printf ' \\n\\t' >&2; exit 2", 2,
         "Script exited with code 2"},
        {"killed by a signal", "kill -9 $$", 9, "Script was terminated by signal 9 (Killed)"},
        {"exit code that equals a signal's number", "exit 9", 9, "Script exited with code 9"},
        {"signal that dumps core", "ulimit -c 0; kill -QUIT $$", 3,
         "Script was terminated by signal 3 (Quit)"},
        {"standard error wins over the signal", "echo dying >&2; kill -TERM $$", 15, "dying\n"},
        {"invalid UTF-8 on standard error", "printf 'bad \\377' >&2; exit 5", 5, "bad \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ShellProcessRunner().run(sh(c.script));
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.domain(), "Velloq.ActionError");
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST_F(ShellProcessRunnerTest, ProgramsThatCannotStartFailWithTheSystemError) {
    fs::path notExecutable = folder / "plain.txt";
    // A file created this way has no execute permission, which is what makes the start fail with
    // EACCES.
    std::ofstream(notExecutable) << "echo hi\n";
    struct Case {
        const char* name;
        fs::path program;
        int error;
    };
    const Case cases[] = {
        {"missing", folder / "missing", ENOENT},
        {"not executable", notExecutable, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ShellProcessRunner().run(Invocation{c.program, {}, {}, {}, 5.0, {}});
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            // A program that never started is reported under another domain than a script that
            // failed. There the code is an errno value and not an exit status.
            EXPECT_EQ(error.domain(), core::ChildProcess::errorDomain);
            EXPECT_EQ(error.code(), c.error);
            EXPECT_NE(error.description().find(c.program.string()), std::string::npos);
        }
    }
}

TEST_F(ShellProcessRunnerTest, TheChildGetsExactlyTheGivenEnvironment) {
    // env prints its own environment, so empty output shows that nothing of the parent's was
    // passed on.
    EXPECT_EQ(ShellProcessRunner().run(Invocation{"/usr/bin/env", {}, {}, {}, {}, {}}).stdout, "");
    EXPECT_EQ(ShellProcessRunner().run(Invocation{"/usr/bin/env", {}, {{"A", "1"}, {"B", "x y"}}, {}, {}, {}})
                  .stdout,
              "A=1\nB=x y\n");
}

TEST_F(ShellProcessRunnerTest, AnEnvironmentStringTheKernelWouldRefuseFailsBeforeStarting) {
    auto invocation = sh("touch \"$DIR/started\"");
    // 204800 bytes, above the 131072 that Linux accepts for one string on systems with 4 KiB
    // pages.
    invocation.environment["VELLOQ_TEXT"] = std::string(200 * 1024, 'x');
    try {
        ShellProcessRunner().run(invocation);
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.code(), E2BIG);
        // The message names the variable, which the kernel's bare E2BIG would not.
        EXPECT_NE(error.description().find("VELLOQ_TEXT"), std::string::npos);
    }
    // The script's first act would be to create this file, so its absence shows that the shell
    // never ran.
    EXPECT_FALSE(fs::exists(folder / "started"));
}

TEST_F(ShellProcessRunnerTest, TheChildInheritsNoDescriptorAndNoSignalSettingsOfTheParent) {
    // Descriptors that other code opened without close-on-exec, a low and a high one.
    const int low = ::open("/dev/null", O_RDONLY);
    // A copy made by dup2 never has close-on-exec set, so this one would pass to the child unless
    // the runner closes it.
    const int high = ::dup2(low, 200);
    ASSERT_GE(low, 3);
    ASSERT_EQ(high, 200);
    sigset_t usr1, previous;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // A blocked signal stays blocked across exec, so without a reset the child would start with
    // SIGUSR1 blocked.
    pthread_sigmask(SIG_BLOCK, &usr1, &previous);
    struct sigaction ignore {
    }, oldAction{};
    // Ignoring also survives exec, unlike a handler, which exec sets back to the default.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &oldAction);

    // Both programs are the spawned process itself, so they show exactly what it got.
    const auto fds = ShellProcessRunner().run(Invocation{"/bin/ls", {"/proc/self/fd"}, {}, {}, {}, {}}).stdout;
    const auto signals = ShellProcessRunner().run(Invocation{
        "/bin/sed", {"-n", "s/^SigBlk:\\t//p; s/^SigIgn:\\t//p", "/proc/self/status"}, {}, {}, {}, {}});

    ::sigaction(SIGUSR2, &oldAction, nullptr);
    // The mask and the disposition are restored before the results are checked, so a failure
    // cannot leave later tests with altered signals.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(low);
    ::close(high);
    // Descriptor 3 is the folder ls itself reads.
    EXPECT_EQ(fds, "0\n1\n2\n3\n");
    std::istringstream lines(signals.stdout);
    std::string blocked, ignored;
    // /proc lists the blocked mask before the ignored one, each as a hexadecimal number in which
    // bit n-1 stands for signal n. The mask 0x7fffffff used below therefore covers signals 1 to
    // 31.
    lines >> blocked >> ignored;
    EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u) << signals.stdout;
    // The C library keeps its two internal real-time signals ignored; the standard ones must not be.
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & 0x7fffffffu, 0u) << signals.stdout;
}

TEST_F(ShellProcessRunnerTest, RunsTheProgramBehindAnOpenDescriptor) {
    // Has to stay open until the run is over, since the invocation carries only the number.
    const core::UniqueFd program(::open("/bin/ls", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(program.get(), 0);
    // A path that does not exist, so the run can only succeed if the descriptor is what gets
    // executed.
    auto invocation = Invocation{"/nowhere/named-only", {"/proc/self/fd"}, {}, {}, {}, {}};
    invocation.executableDescriptor = program.get();
    // The path is never looked up; the program's file is the one extra descriptor (3), and 4 is
    // the folder ls reads.
    EXPECT_EQ(ShellProcessRunner().run(invocation).stdout, "0\n1\n2\n3\n4\n");
}

TEST_F(ShellProcessRunnerTest, UserScriptInvocationsAlwaysHaveALimitAndACap) {
    const auto byDefault = Invocation::userScript("/bin/sh", {"-c", "true"}, {});
    // 300 seconds and 16 * 1024 * 1024 bytes apply when the caller gives nothing. A limit of the
    // caller's own replaces the first, while the cap stays the same.
    EXPECT_EQ(byDefault.timeout, 300.0);
    EXPECT_EQ(byDefault.maxOutputBytes, 16777216);
    const auto given = Invocation::userScript("/bin/sh", {}, {}, "in", 12.5);
    EXPECT_EQ(given.timeout, 12.5);
    EXPECT_EQ(given.stdinText, "in");
    EXPECT_EQ(given.maxOutputBytes, 16777216);
}

TEST_F(ShellProcessRunnerTest, OutputBeyondTheCapIsCutAndTheRunStillSucceeds) {
    // The script prints 20000000 bytes, 3222784 more than the cap. The runner has to go on reading
    // and discarding them, or the pipe would fill and the script would never reach its last echo.
    const auto output = ShellProcessRunner().run(
        Invocation::userScript("/bin/sh", {"-c", "head -c 20000000 /dev/zero | tr '\\0' 'a'; echo done >&2"},
                               {{"PATH", "/usr/bin:/bin"}}));
    EXPECT_EQ(output.terminationStatus, 0);
    EXPECT_TRUE(output.stdoutTruncated);
    EXPECT_EQ(output.stdout.size(), 16777216u);
    // No other character is found, so the part that was kept is unaltered.
    EXPECT_EQ(output.stdout.find_first_not_of('a'), std::string::npos);
    // Each stream has its own flag: cutting standard output does not mark or shorten standard
    // error.
    EXPECT_FALSE(output.stderrTruncated);
    EXPECT_EQ(output.stderr, "done\n");
    EXPECT_EQ(sink->all(),
              std::vector<std::string>{"Script stdout exceeded 16777216 bytes and was truncated"});
}

TEST_F(ShellProcessRunnerTest, LargeInputAndLargeOutputFlowAtTheSameTime) {
    std::string input;
    // Numbered lines, so lost, doubled or reordered blocks would show in the comparison. At 6 MiB
    // the text is far larger than a pipe can hold.
    for (int i = 0; input.size() < 6 * 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
    // cat writes while it reads. A parent that sent all its input before reading any output would
    // block, and so would cat, each waiting for the other; the 60 second limit would then turn the
    // deadlock into a failure.
    auto invocation = Invocation{"/bin/cat", {}, {}, input, 60.0, {}};
    EXPECT_EQ(ShellProcessRunner().run(invocation).stdout, input);
}

TEST_F(ShellProcessRunnerTest, AChildThatStopsReadingItsInputDoesNotHurtTheParent) {
    auto invocation = sh("head -c 5");
    // head exits after its five bytes, so most of this is written to a pipe without a reader. By
    // default that raises SIGPIPE, which would end the whole test program.
    invocation.stdinText = std::string(4 * 1024 * 1024, 'z');
    EXPECT_EQ(ShellProcessRunner().run(invocation).stdout, "zzzzz");
}

TEST_F(ShellProcessRunnerTest, StandardOutputThatIsNotUTF8IsDecodedLossilyAndReported) {
    const auto output = ShellProcessRunner().run(sh("printf 'ok \\377\\n'"));
    // Bad bytes do not fail the run: \377 becomes U+FFFD, and one warning is logged.
    EXPECT_EQ(output.stdout, "ok \xEF\xBF\xBD\n");
    EXPECT_EQ(sink->all(),
              std::vector<std::string>{"Script stdout is not valid UTF-8; invalid bytes were replaced"});
}

TEST_F(ShellProcessRunnerTest, ABackgroundProcessHoldingTheOutputDoesNotHoldTheRun) {
    // The background process keeps standard output open well beyond the end-of-stream grace.
    const auto output =
        ShellProcessRunner().run(sh("echo before; sleep 30 & echo $! > \"$DIR/bg\"; echo after"));
    // Both lines arrive although the end of the stream does not come for 30 seconds. The child's
    // exit, not the closing of the pipe, is what ends the run.
    EXPECT_EQ(output.stdout, "before\nafter\n");
    // The run leaves the background process alive on purpose, so the test has to end it itself.
    const auto background = testsupport::readPID(folder / "bg");
    ASSERT_TRUE(background);
    ::kill(*background, SIGKILL);
}

TEST_F(ShellProcessRunnerTest, TheTimeLimitEndsTheWholeTree) {
    // The child traps SIGTERM, one grandchild holds the pipes open and traps SIGTERM as well, and
    // one left the group for a session of its own.
    const auto script = R"(
        trap '' TERM
        sh -c 'trap "" TERM; echo $$ > "$DIR/holder"; while :; do sleep 1; done' &
        setsid sh -c 'echo $$ > "$DIR/leaver"; exec sleep 60' > /dev/null 2>&1 &
        echo $$ > "$DIR/child"
        while :; do sleep 1; done
    )";
    auto invocation = sh(script);
    // The fraction is dropped in the message, which is why the text below says 1 second.
    invocation.timeout = 1.5;
    // The runner ends what it finds when the limit passes. On a machine that ran the script so
    // slowly that the limit came before the leaver had started (it writes its number well before
    // the limit when it had), or before all three wrote their numbers, the attempt is made again.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5) << "the script never started its tree within the limit";
        // Numbers left by an earlier attempt would otherwise be taken for this one's.
        for (const char* name : {"child", "holder", "leaver"}) fs::remove(folder / name);
        // Read from the file system's clock, so it can be compared with the time the leaver's file
        // was written.
        const auto limitStart = fs::file_time_type::clock::now();
        try {
            ShellProcessRunner().run(invocation);
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.code(), 2);
            EXPECT_EQ(error.description(), "Script timed out after 1 seconds");
        }
        // With an error code, a missing file is reported here instead of thrown; it means that the
        // leaver never started.
        std::error_code missing;
        const auto leaverStarted = fs::last_write_time(folder / "leaver", missing);
        // 1300 ms leaves 200 ms before the limit of 1.5 seconds. A leaver that wrote its number by
        // then was certainly there when the runner looked for the tree.
        if (!missing && leaverStarted < limitStart + std::chrono::milliseconds(1300) && fs::exists(folder / "child") &&
            fs::exists(folder / "holder")) {
            break;
        }
        // A leaver started after the limit passed escaped this attempt.
        if (const auto late = missing ? std::nullopt : testsupport::readPID(folder / "leaver")) ::kill(*late, SIGKILL);
    }
    for (const char* name : {"child", "holder", "leaver"}) {
        SCOPED_TRACE(name);
        const auto pid = testsupport::readPID(folder / name);
        ASSERT_TRUE(pid);
        // Polled, because processes that trap SIGTERM live until the kill signal that follows.
        EXPECT_TRUE(testsupport::eventually([&] { return testsupport::processEnded(*pid); }));
    }
}

TEST_F(ShellProcessRunnerTest, TheTimeLimitEndsAChildThatNeverReadsItsInput) {
    auto invocation = sh("sleep 60");
    // The pipe fills long before 1 MiB is written and sleep never drains it. A parent stuck in
    // that write must still notice the limit.
    invocation.stdinText = std::string(1024 * 1024, 'i');
    invocation.timeout = 0.3;
    try {
        ShellProcessRunner().run(invocation);
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.code(), 2);
    }
}

// Components above the runner are tested with the double, so it must time out as the real one.
TEST_F(ShellProcessRunnerTest, TheDoubleTimesOutLikeTheRealRunner) {
    auto invocation = sh("sleep 60");
    invocation.timeout = 0.2;
    core::ShellProcessRunner real;
    testsupport::FakeProcessRunner fake;
    // Has to be set before the loop, so that the double's first run already times out.
    fake.timeOut();
    std::vector<core::Error> errors;
    // Both are called through the base class, as the components above call them.
    for (core::ProcessRunner* runner : {static_cast<core::ProcessRunner*>(&real), static_cast<core::ProcessRunner*>(&fake)}) {
        try {
            runner->run(invocation);
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            errors.push_back(error);
        }
    }
    ASSERT_EQ(errors.size(), 2u);
    // Whole errors are compared, so a change to the real time-out's code or wording shows up here
    // until the double follows.
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(fake.invocations(), std::vector<Invocation>{invocation});
}

TEST_F(ShellProcessRunnerTest, ATaskCancelledBeforeTheCallStartsNothing) {
    core::CancellationToken token;
    // Cancelled before the run begins, so the runner has to look at the token before it starts
    // anything.
    token.cancel();
    EXPECT_THROW(runWith(token, sh("touch \"$DIR/started\"")), core::CancellationError);
    EXPECT_FALSE(fs::exists(folder / "started"));
}

TEST_F(ShellProcessRunnerTest, CancellationEndsTheTreeAndWinsOverTheTimeLimit) {
    struct Case {
        const char* name;
        std::optional<double> timeout;
    };
    // With a limit, the cancellation comes after the limit has passed: the limit's SIGTERM ended
    // the grandchild, while the child traps it and lives on until the kill signal.
    const Case cases[] = {{"without a limit", std::nullopt}, {"after the limit passed", 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kill signal follows the limit's SIGTERM after a fixed delay. A cancelling thread
        // that the machine did not run until the child had ended came too late to win, as did
        // one whose child had not set its trap when the limit passed: such an attempt is made again.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 10) << "the cancellation never came while the child lived";
            fs::remove(folder / "child");
            fs::remove(folder / "grandchild");
            // The order of the script matters. sleep starts before the trap, because an ignored
            // signal is inherited and the grandchild has to die of SIGTERM. The child writes its
            // own number after the trap, so once that file exists the child is known to ignore
            // SIGTERM.
            auto invocation = sh(R"(
                sleep 60 &
                echo $! > "$DIR/grandchild"
                trap '' TERM
                echo $$ > "$DIR/child"
                while :; do sleep 1; done
            )");
            invocation.timeout = c.timeout;
            core::CancellationToken token;
            bool cancelledWhileChildLived = false;
            std::thread canceller([&] {
                const auto child = testsupport::readPID(folder / "child");
                // The grandchild's end is the sign that the limit has passed and its SIGTERM has
                // gone out. Only then does the cancellation come after the limit.
                if (c.timeout) {
                    const auto grandchild = testsupport::readPID(folder / "grandchild");
                    if (grandchild)
                        testsupport::eventually([&] { return testsupport::processEnded(*grandchild); });
                }
                token.cancel();
                // Looked at after the cancel: a child alive now was also alive when the token was
                // cancelled, so the cancellation came in time and has to win.
                cancelledWhileChildLived = child && !testsupport::processEnded(*child);
            });
            bool cancelled = false;
            std::string otherwise = "no error";
            try {
                runWith(token, invocation);
            } catch (const core::CancellationError&) {
                cancelled = true;
            } catch (const core::Error& error) {
                // Kept for the failure message, so a time-out that won can be told from a run that
                // ended without an error.
                otherwise = error.description();
            }
            // The join has to come before the flag is read, as the other thread writes it without
            // a lock.
            canceller.join();
            // Only a case with a limit may try again, and only when the child was gone or never
            // reported. If the cancellation came in time and still lost, the checks below fail.
            if (!cancelled && c.timeout && !cancelledWhileChildLived) continue;
            EXPECT_TRUE(cancelled) << otherwise;
            for (const char* name : {"child", "grandchild"}) {
                const auto pid = testsupport::readPID(folder / name);
                ASSERT_TRUE(pid);
                EXPECT_TRUE(testsupport::eventually([&] { return testsupport::processEnded(*pid); })) << name;
            }
            break;
        }
    }
}

TEST(ShellProcessRunnerErrors, FixedMessagesNameWholeNumbers) {
    struct Case {
        const char* name;
        core::Error error;
        std::int64_t code;
        std::string message;
    };
    // Both figures are cut to whole numbers: 2.9 seconds is given as 2, and 1000000 bytes, less
    // than one unit of 1048576, as 0 MB. 16777216 bytes are exactly 16 such units.
    const Case cases[] = {
        {"one second", ShellProcessRunner::timeoutError(1), 2, "Script timed out after 1 seconds"},
        {"fraction truncated", ShellProcessRunner::timeoutError(2.9), 2, "Script timed out after 2 seconds"},
        {"script cap", ShellProcessRunner::outputTooLargeError(16777216), 4,
         "The script printed more than 16 MB. The output was cut off and not used."},
        {"below one mebibyte", ShellProcessRunner::outputTooLargeError(1000000), 4,
         "The script printed more than 0 MB. The output was cut off and not used."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, core::Error("Velloq.ActionError", c.code, c.message));
    }
}

TEST(ShellProcessRunnerErrors, ATimeLimitThatIsNoNumberIsRefused) {
    // /bin/true would succeed at once, so an exception can only come from the limit itself being
    // refused.
    for (double limit : {std::nan(""), HUGE_VAL, -1.0}) {
        EXPECT_THROW(ShellProcessRunner().run(Invocation{"/bin/true", {}, {}, {}, limit, {}}), core::Error)
            << limit;
    }
}

TEST(PipeAccumulator, KeepsAtMostTheCapAndMarksTruncation) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> cap;
        std::vector<std::string> chunks;
        std::string kept;
        bool truncated;
    };
    // In the first case six bytes are stored and four of the next six fit, giving "abcdefghij".
    // Filling the cap exactly does not count as truncation, and neither does an empty chunk
    // afterwards; it takes a byte that had to be dropped.
    const Case cases[] = {
        {"second chunk cut", 10, {"abcdef", "ghijkl"}, "abcdefghij", true},
        {"exactly the cap", 10, {"0123456789"}, "0123456789", false},
        {"one byte beyond the cap", 10, {"0123456789", "x"}, "0123456789", true},
        {"empty chunk when full", 10, {"0123456789", ""}, "0123456789", false},
        {"no cap", std::nullopt, {"abc", "def"}, "abcdef", false},
        {"zero cap", 0, {"a"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No descriptor is needed, since the chunks are handed over directly.
        core::PipeAccumulator accumulator(-1, c.cap);
        for (const auto& chunk : c.chunks) accumulator.append(chunk);
        EXPECT_EQ(accumulator.data(), c.kept);
        EXPECT_EQ(accumulator.isTruncated(), c.truncated);
    }
}

TEST(PipeAccumulator, FinishTakesWhatIsLeftWithoutWaitingAndMayBeRepeated) {
    int fds[2];
    // The pipe has to be non-blocking: with the write end still open, a blocking read of the empty
    // pipe would wait for ever.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    core::PipeAccumulator accumulator(fds[0], std::nullopt);
    ASSERT_EQ(::write(fds[1], "left over", 9), 9);
    // The write end stays open, as when a descendant holds it: no end of stream comes.
    accumulator.finish();
    // The second call finds nothing new and must neither fail nor add the text again.
    accumulator.finish();
    EXPECT_EQ(accumulator.data(), "left over");
    EXPECT_TRUE(accumulator.isFinished());
    ::close(fds[1]);
}

class ProcessTreeTest : public NoZombieTest {
  protected:
    std::shared_ptr<core::ChildProcess> spawnSleeper() {
        const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        // One descriptor serves as all three streams. The parent's copy is closed right after the
        // spawn, when the child has its own.
        auto child = core::ChildProcess::spawn("/bin/sleep", {"60"}, {}, devnull, devnull, devnull);
        ::close(devnull);
        return child;
    }
};

TEST_F(ProcessTreeTest, ASnapshotWhoseNumberNowNamesAnotherProcessIsNotSignalled) {
    auto child = spawnSleeper();
    const auto start = core::processtree::processStartTime(child->pid());
    ASSERT_TRUE(start);
    // The same number with another start time stands for a number reused after the snapshot.
    core::processtree::DescendantSnapshot reused{child->pid(), {start->sec + 1, start->usec}};
    // Even SIGKILL is held back when the start time differs by one second, so an unrelated process
    // that took over the number is not hit.
    EXPECT_FALSE(core::processtree::signalIfUnchanged(reused, SIGKILL));
    EXPECT_TRUE(child->isRunning());

    // With the true start time the same call sends the signal, which shows that the refusal above
    // came from the time alone.
    EXPECT_TRUE(core::processtree::signalIfUnchanged({child->pid(), *start}, SIGKILL));
    EXPECT_TRUE(testsupport::eventually([&] { return !child->isRunning(); }));
}

TEST_F(ProcessTreeTest, DescendantsAreListedParentsFirst) {
    // sh starts a subshell, which starts sleep: two generations below the child.
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The "; true" keeps the subshell from replacing itself with sleep, as a shell may do for its
    // last command. That guarantees the two generations, and wait keeps the outer shell alive
    // above them.
    auto child = core::ChildProcess::spawn("/bin/sh", {"-c", "(sleep 60; true) & wait"}, {}, devnull, devnull,
                                           devnull);
    ::close(devnull);
    std::vector<pid_t> descendants;
    // Polled, because the shell needs a moment to start both.
    EXPECT_TRUE(testsupport::eventually([&] {
        descendants = core::processtree::descendantProcessIDs(child->pid());
        return descendants.size() == 2;
    }));
    ASSERT_EQ(descendants.size(), 2u);
    // This call lists direct children only, so each level gives one number, and following them
    // confirms that the parent came first in the list above.
    EXPECT_EQ(core::processtree::childProcessIDs(child->pid()), std::vector<pid_t>{descendants[0]});
    EXPECT_EQ(core::processtree::childProcessIDs(descendants[0]), std::vector<pid_t>{descendants[1]});

    ShellProcessRunner::terminateProcessGroup(child, 0.1);
    EXPECT_TRUE(testsupport::eventually([&] { return !child->isRunning(); }));
    for (pid_t pid : descendants)
        EXPECT_TRUE(testsupport::eventually([&] { return testsupport::processEnded(pid); }));
}

}  // namespace

namespace {

// The children of `parent` as /proc lists them now.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code ec;
    // The error code keeps a failure to open /proc from throwing; the result is then an empty
    // list.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        // Only the folders with purely numeric names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        // A process may end between the listing and the read. The line is then empty, no bracket
        // is found, and the entry is skipped.
        if (close == std::string::npos) continue;
        // The program's name stands in brackets and may itself hold spaces or brackets, so the
        // fields are counted from the last one. From "812 (a) b) S 7" this leaves "S 7": the
        // state, then the parent's number.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

TEST(ChildLimitsTest, AToolMarkedToDieWithItsParentEndsWhenTheParentIsKilled) {
    struct Case {
        const char* name;
        bool diesWithParent;
    };
    for (const auto c : {Case{"marked", true}, Case{"unmarked", false}}) {
        SCOPED_TRACE(c.name);
        // A process of its own plays the application, as it has to be killed without taking the
        // test program along.
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            Invocation invocation{"/bin/sleep", {"30"}, {}, {}, {}, {}};
            invocation.diesWithParent = c.diesWithParent;
            // The fork stays in this call until sleep ends or it is killed itself. Whatever is
            // thrown is swallowed and _exit follows, so the copy never carries on with the test
            // framework's code or its exit handlers.
            try {
                ShellProcessRunner().run(invocation);
            } catch (...) {
            }
            ::_exit(0);
        }
        std::vector<pid_t> children;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The fork needs time to start its tool, so this polls until a child appears, for 20
        // seconds at most.
        while ((children = childrenOf(parent)).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(children.size(), 1u);
        // sleep is a grandchild, so waitpid cannot be used on it. The descriptor keeps naming this
        // very process even if its number is reused, and must be opened while the process is known
        // to exist.
        core::UniqueFd child(static_cast<int>(::syscall(SYS_pidfd_open, children[0], 0)));
        ASSERT_GE(child.get(), 0);
        // As kill -9 during an install: nothing of the parent runs any more.
        ::kill(parent, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        pollfd ended{child.get(), POLLIN, 0};
        // The descriptor becomes readable when the process ends. The marked tool gets up to 10
        // seconds for that, while for the unmarked one 300 ms of silence count as still running.
        const int rc = ::poll(&ended, 1, c.diesWithParent ? 10000 : 300);
        EXPECT_EQ(rc == 1, c.diesWithParent);
        // The unmarked sleep has outlived its parent as expected, so it is ended here instead of
        // lingering for its 30 seconds.
        if (!c.diesWithParent) ::syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0);
    }
}

}  // namespace
