#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// What a desktop test needs besides the X server.
struct DesktopOptions {
    bool windowManager = true;   // openbox: focus, stacking, _NET_ACTIVE_WINDOW
    bool accessibility = false;  // the AT-SPI bus started and org.a11y.Status IsEnabled set
    bool compositor = false;     // xcompmgr: window opacity
    int width = 1280;
    int height = 1024;
};

/// A private desktop for one test process: its own Xvfb, window manager and D-Bus session bus
/// (and AT-SPI bus when asked), never the desktop of the machine. While it lives, DISPLAY,
/// DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS of this process point at it, so the code
/// under test and every program started with `spawn` use it; VELLOQ_TEST_HOST is set, so the
/// application started in it shows no first-run windows. Every process it started is killed
/// on destruction, and with the test process should that one die first.
///
/// Construct it after the test's isolated HOME (TestMain's), since the bus and AT-SPI keep their
/// sockets under XDG_RUNTIME_DIR.
class DesktopSession {
public:
    explicit DesktopSession(DesktopOptions options = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    /// False when a part failed to start; `error()` says which.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& display() const { return display_; }
    const std::string& busAddress() const { return busAddress_; }

    /// Starts `argv` (looked up on PATH) inside the session, with `environment` ("NAME=value")
    /// added to this process's. Answers the process id, or -1 when it could not start. The
    /// process is ended with the session unless `stop` ended it first.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

    /// Ends a process started with `spawn` (SIGTERM, then SIGKILL after a second) and reaps it.
    void stop(pid_t pid);

    /// Whether `pid`, started with `spawn`, has exited; its status lands in `status` when given.
    bool hasExited(pid_t pid, int* status = nullptr);

    /// Polls `condition` every few milliseconds until it holds or `timeout` passes (three times
    /// `timeout`: room for a loaded machine). For things that should come, never to show that
    /// something does not.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Runs `argv` to completion inside the session and answers its exit status (-1 when it could
    /// not start, or was killed after `timeout`), with its standard output in `output` when given.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr,
            std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// The active window's title as the window manager tells it, without the line's end; empty
    /// while none is active (between two windows), which is not worth a line in the log.
    std::string activeWindowTitle();

private:
    struct Child {
        pid_t pid = -1;
        std::string name;
    };

    pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                int keepOpen = -1, int standardOutput = -1);
    bool startServer(const DesktopOptions& options);
    bool startBus();
    bool startWindowManager();
    bool startAccessibility();
    void setVariable(const char* name, const std::optional<std::string>& value);

    std::vector<Child> children_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables_;
    std::string display_;
    std::string busAddress_;
    std::string error_;
};

/// The numbers of the lines of a fixture's output that begin with `key`, one list a line: what
/// the desktop tests' fixtures print, one fact a line.
std::vector<std::vector<double>> numberLines(const std::string& output, const std::string& key);

}  // namespace testsupport
