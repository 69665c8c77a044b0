#include "Support/DesktopSession.hpp"

#include "Support/Eventually.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

/// Reads one line from `fd` within `timeout`; empty when none came.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
        char buffer[256];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        line.append(buffer, static_cast<size_t>(count));
        if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    }
    return {};
}

/// The windows the root window's `name` property lists (XA_WINDOW, format 32); empty without it.
std::vector<Window> rootWindows(Display* connection, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(connection, DefaultRootWindow(connection), XInternAtom(connection, name, False), 0, 4096,
                           False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* listed = reinterpret_cast<const unsigned long*>(data);
        windows.assign(listed, listed + items);
    }
    if (data != nullptr) XFree(data);
    return windows;
}

bool windowManagerRunning(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const bool found = rootWindows(connection, "_NET_SUPPORTING_WM_CHECK").size() == 1;
    XCloseDisplay(connection);
    return found;
}

bool listsClient(Display* connection, Window window) {
    const auto clients = rootWindows(connection, "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

/// openbox announces itself before it takes map requests: a window mapped in that gap is never
/// shown. A probe window, mapped again until openbox manages it, tells when it really is ready.
bool windowManagerTakesWindows(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Window probe = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    // Never focused: its going away must leave the focus as the tests find it.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(connection, probe, &hints);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        XMapWindow(connection, probe);
        XSync(connection, False);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (!(managed = listsClient(connection, probe)) && std::chrono::steady_clock::now() < retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    XDestroyWindow(connection, probe);
    XSync(connection, False);
    // Gone from the list before any test window maps, so its unmanaging cannot move their focus.
    while (managed && listsClient(connection, probe) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(connection);
    return managed;
}

}  // namespace

DesktopSession::DesktopSession(DesktopOptions options) {
    if (!startServer(options)) return;
    if (!startBus()) return;
    if (options.windowManager && !startWindowManager()) return;
    if (options.compositor && spawn({"xcompmgr"}) < 0) {
        error_ = "xcompmgr did not start";
        return;
    }
    if (options.accessibility && !startAccessibility()) return;
}

DesktopSession::~DesktopSession() {
    // The last started depends on the earlier ones: end them in reverse.
    while (!children_.empty()) stop(children_.back().pid);
    for (auto it = savedVariables_.rbegin(); it != savedVariables_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void DesktopSession::setVariable(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    savedVariables_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

bool DesktopSession::startServer(const DesktopOptions& options) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // No key repeats ("-r"): a test stalled between a key's press and its release on a loaded
    // machine would otherwise press it again (a Space would switch a row twice).
    const pid_t pid = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                             "tcp", "-noreset", "-r", "+extension", "RECORD"},
                            {}, fds[1]);
    ::close(fds[1]);
    const std::string number = pid > 0 ? readLine(fds[0], std::chrono::seconds(20)) : std::string();
    ::close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number;
    // The code under test must never reach a Wayland compositor or the machine's own desktop.
    setVariable("DISPLAY", display_);
    setVariable("WAYLAND_DISPLAY", std::nullopt);
    setVariable("XDG_SESSION_TYPE", std::string("x11"));
    setVariable("GDK_BACKEND", std::string("x11"));
    setVariable("QT_QPA_PLATFORM", std::string("xcb"));
    // The application started here is a test host: no onboarding, recovery window or coach
    // mark in the way of the test, unless the test starts it with "VELLOQ_TEST_HOST=0".
    setVariable("VELLOQ_TEST_HOST", std::string("1"));
    return true;
}

bool DesktopSession::startBus() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    const pid_t pid =
        start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(fds[1])},
              {}, fds[1]);
    ::close(fds[1]);
    busAddress_ = pid > 0 ? readLine(fds[0], std::chrono::seconds(10)) : std::string();
    ::close(fds[0]);
    if (busAddress_.empty()) {
        error_ = "the session bus did not start";
        return false;
    }
    setVariable("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    // The system bus too (sleep and wake notices): the machine's is never reached.
    setVariable("DBUS_SYSTEM_BUS_ADDRESS", busAddress_);
    // A bus of the machine's own session must not be reached by the accessibility libraries.
    setVariable("AT_SPI_BUS_ADDRESS", std::nullopt);
    return true;
}

bool DesktopSession::startWindowManager() {
    if (spawn({"openbox", "--sm-disable"}) < 0 ||
        !waitFor([this] { return windowManagerRunning(display_); }, std::chrono::seconds(20))) {
        error_ = "openbox did not start";
        return false;
    }
    if (!windowManagerTakesWindows(display_)) {
        error_ = "openbox did not manage a window";
        return false;
    }
    return true;
}

bool DesktopSession::startAccessibility() {
    // Asking the bus for the accessibility bus's address starts it (a D-Bus activated service);
    // IsEnabled tells toolkits that check it to expose their tree.
    const bool started =
        run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"}) == 0 &&
        run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
             "variant:boolean:true"}) == 0;
    if (!started) error_ = "the accessibility bus did not start";
    return started;
}

pid_t DesktopSession::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                            int keepOpen, int standardOutput) {
    // Everything the child needs is built before fork: after it only exec-safe calls are made.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const auto& extra : environment) {
        const auto name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name); });
        variables.push_back(extra);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& variable : variables) env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);

    // Close-on-exec: the parent reads end of file once exec succeeded, or the child's errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Its own process group, so ending it ends what it started; and it dies with the test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (keepOpen >= 0) ::fcntl(keepOpen, F_SETFD, 0);
        if (standardOutput >= 0) ::dup2(standardOutput, STDOUT_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::execvpe(args[0], args.data(), env.data());
        const int failure = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int failure = 0;
    ssize_t count = 0;
    while ((count = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (count > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return -1;
    }
    children_.push_back({pid, argv.front()});
    return pid;
}

pid_t DesktopSession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    if (argv.empty()) return -1;
    return start(argv, environment);
}

void DesktopSession::stop(pid_t pid) {
    const auto child = std::find_if(children_.begin(), children_.end(), [pid](const Child& c) { return c.pid == pid; });
    if (child == children_.end()) return;
    children_.erase(child);
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (const auto deadline = Clock::now() + std::chrono::seconds(1); !ended && Clock::now() < deadline;) {
        ended = ::waitpid(pid, &status, WNOHANG) != 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // A stopped (SIGSTOP) group would ignore SIGTERM until continued.
    ::kill(-pid, SIGKILL);
}

bool DesktopSession::hasExited(pid_t pid, int* status) {
    int result = 0;
    if (::waitpid(pid, &result, WNOHANG) != pid) return false;
    std::erase_if(children_, [pid](const Child& child) { return child.pid == pid; });
    if (status != nullptr) *status = result;
    return true;
}

bool DesktopSession::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return eventually(condition, timeout);
}

std::string DesktopSession::activeWindowTitle() {
    std::string output;
    run({"sh", "-c", "xdotool getactivewindow getwindowname 2>/dev/null"}, &output);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

int DesktopSession::run(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The write end becomes the child's standard output (a shell redirection cannot name a
    // descriptor above 9).
    const pid_t pid = start(argv, {}, -1, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    std::string text;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    bool exited = false;
    while (Clock::now() < deadline) {
        pollfd entry{fds[0], POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
            if (count > 0) {
                text.append(buffer, static_cast<size_t>(count));
                continue;
            }
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
    }
    // What the child wrote just before it exited is still in the pipe.
    for (char buffer[4096]; exited;) {
        pollfd entry{fds[0], POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) break;
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(fds[0]);
    std::erase_if(children_, [pid](const Child& child) { return child.pid == pid; });
    if (!exited) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::vector<double>> numberLines(const std::string& output, const std::string& key) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != key) continue;
        std::vector<double> numbers;
        for (double n = 0; words >> n;) numbers.push_back(n);
        lines.push_back(numbers);
    }
    return lines;
}

}  // namespace testsupport
