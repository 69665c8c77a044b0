// Start-up and idle cost of the tray application, in a private X server with an XEmbed tray
// (trayer) and a private session bus:
// - time from process start until the tray shows the icon drawn, against the least Qt tray
//   program (TrivialTray.cpp) measured the same way in the same run (the ratios of the means
//   and of the medians are reported, and the median of each iteration's own ratio; the goal is
//   at most 1.1), with a trivial Qt window's time to show beside them; and the X
//   connections each opens before its event loop first runs (one traced start each). With
//   VELLOQ_BENCH_BASELINE naming another build's executable, that build is timed in the same
//   iterations too (baseline_ms, baseline_ratio), for a before and after on one loaded machine;
// - resident memory two seconds after the icon shows;
// - CPU time used over ten idle seconds, and the wake-ups (context switches of all its threads)
//   in them, against those of the trivial Qt window over the same ten seconds.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCounters.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/X11Windows.hpp"

namespace {

using testsupport::DesktopSession;
using Clock = std::chrono::steady_clock;

struct Desktop {
    testsupport::IsolatedHome home;
    DesktopSession session{{.windowManager = true, .accessibility = true}};
    Display* display = nullptr;
    bool ready = false;

    Desktop() {
        if (!session.ready()) return;
        display = XOpenDisplay(nullptr);
        session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"});
        ready = display && DesktopSession::waitFor([&] { return testsupport::hasSystemTray(display); });
    }
    ~Desktop() {
        if (display) XCloseDisplay(display);
    }
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

// The windows made on the root since the watch began, learnt from its events as they come. A
// walk of the whole window tree between checks took the X server 20-50 ms while the program it
// watched was starting, and saw the icon only at the next walk: what was measured was mostly the
// walks.
class NewWindows {
public:
    explicit NewWindows(Display* display) : display_(display) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);  // what came before the watch is not asked about
    }
    ~NewWindows() {
        XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
        XSync(display_, True);
    }
    NewWindows(const NewWindows&) = delete;
    NewWindows& operator=(const NewWindows&) = delete;

    /// Waits until a window of `instance` made since the watch began passes `ready`, checking
    /// as soon as the server reports anything and at least every millisecond.
    bool waitFor(const std::string& instance, const std::function<bool(Window)>& ready,
                 std::chrono::milliseconds timeout) {
        // A window can be destroyed between its event and the questions about it.
        const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const auto deadline = Clock::now() + timeout;
        bool found = false;
        while (!found && Clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == CreateNotify) unnamed_.push_back(event.xcreatewindow.window);
            }
            classify(instance);
            for (const Window window : matching_) {
                if ((found = ready(window))) break;
            }
            if (!found) {
                pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&descriptor, 1, 1);
            }
        }
        XSetErrorHandler(previousHandler);
        return found;
    }

private:
    // A window's class is set after it is made, and never changed: one without a class yet is
    // asked again at the next check.
    void classify(const std::string& instance) {
        std::erase_if(unnamed_, [&](Window window) {
            XClassHint hint{};
            if (!XGetClassHint(display_, window, &hint)) return false;
            if (hint.res_name && instance == hint.res_name) matching_.push_back(window);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return true;
        });
    }

    Display* display_;
    std::vector<Window> unnamed_, matching_;
};

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Seconds from spawning `program` until a window of `instance` is viewable; the process is
// left running and its id returned through `pid`.
double timeToViewable(Desktop& desktop, const std::string& program, const std::string& instance, pid_t& pid) {
    NewWindows windows(desktop.display);
    const auto start = Clock::now();
    pid = desktop.session.spawn({program});
    windows.waitFor(instance, [&](Window window) { return isViewable(desktop.display, window); },
                    std::chrono::seconds(20));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether `window` shows more than one colour: the tray's background alone is one, an icon
// drawn on it more.
bool isDrawn(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool drawn = false;
    const unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < attributes.height && !drawn; ++y) {
        for (int x = 0; x < attributes.width && !drawn; ++x) drawn = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return drawn;
}

// From spawning `program` until its tray icon (a viewable window of `instance`) is drawn; the
// process is left running.
double timeToIconDrawn(Desktop& desktop, const std::vector<std::string>& program, const std::string& instance,
                       pid_t& pid) {
    NewWindows windows(desktop.display);
    const auto start = Clock::now();
    pid = desktop.session.spawn(program);
    windows.waitFor(instance, [&](Window window) { return isDrawn(desktop.display, window); }, std::chrono::seconds(20));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The X connections `program`'s main thread opens before its event loop's first turn, read from
// a system-call trace of a start up to its icon's drawing: connect() calls to the X socket until
// the thread first waits on a descriptor that is no X connection (the loop's wake-up; Qt reads
// X events on a thread of its own). -1 without a trace.
int connectionsBeforeLoop(Desktop& desktop, const std::string& program, const std::string& instance) {
    const auto trace = std::filesystem::temp_directory_path() / ("velloq-tray-trace-" + std::to_string(::getpid()));
    pid_t pid = -1;
    timeToIconDrawn(desktop, {"strace", "-f", "-e", "trace=execve,connect,poll,ppoll", "-o", trace.string(), program},
                    instance, pid);
    desktop.session.stop(pid);
    std::ifstream file(trace);
    std::string line, mainThread;
    std::set<std::string> xDescriptors;
    int connections = -1;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string thread, call;
        fields >> thread >> call;
        // The program's own start names its main thread; other threads may come first in the
        // trace (one that ends early).
        if (mainThread.empty()) {
            if (!call.starts_with("execve(")) continue;
            mainThread = thread;
            connections = 0;
        }
        if (thread != mainThread) continue;
        const auto descriptor = [&](std::size_t at) {
            return call.substr(at, call.find_first_not_of("0123456789", at) - at);
        };
        if (call.starts_with("connect(") && line.find("X11-unix") != std::string::npos) {
            xDescriptors.insert(descriptor(8));
            ++connections;
        } else if (call.starts_with("poll([{fd=") && !xDescriptors.empty() && !xDescriptors.contains(descriptor(10))) {
            break;
        } else if (call.starts_with("ppoll([{fd=") && !xDescriptors.empty() && !xDescriptors.contains(descriptor(11))) {
            break;
        }
    }
    std::filesystem::remove(trace);
    return connections;
}

void BM_StartToShown(benchmark::State& state) {
    auto& desktop = Desktop::shared();
    if (!desktop.ready) {
        state.SkipWithError(desktop.session.error().empty() ? "no tray" : desktop.session.error().c_str());
        return;
    }
    const char* baselineExecutable = std::getenv("VELLOQ_BENCH_BASELINE");
    const bool withBaseline = baselineExecutable && *baselineExecutable;
    std::vector<double> trays, floors, windows, baselines;
    // The trays in an order that turns each iteration: a start timed after another one finds the
    // machine in another state (its caches, the X server's), and a fixed order put that on one.
    struct Start {
        const char* executable;
        const char* instance;
        std::vector<double>* times;
    };
    std::vector<Start> starts{{VELLOQ_TRIVIAL_TRAY, "velloq-trivial-tray", &floors}, {VELLOQ_EXECUTABLE, "velloq", &trays}};
    if (withBaseline) starts.push_back({baselineExecutable, "velloq", &baselines});
    for (auto _ : state) {
        pid_t pid = -1;
        windows.push_back(timeToViewable(desktop, VELLOQ_TRIVIAL_WINDOW, "velloq-trivial-window", pid));
        desktop.session.stop(pid);
        for (const auto& start : starts) {
            start.times->push_back(timeToIconDrawn(desktop, {start.executable}, start.instance, pid));
            desktop.session.stop(pid);
        }
        std::rotate(starts.begin(), starts.begin() + 1, starts.end());
        state.SetIterationTime(trays.back());
    }
    // Means, and medians beside them: on a shared machine a few starts that wait for a CPU
    // move the mean much more than the median.
    const auto mean = [](const std::vector<double>& times) {
        double total = 0;
        for (const double time : times) total += time;
        return times.empty() ? 0.0 : total / static_cast<double>(times.size());
    };
    const auto median = [](std::vector<double> times) {
        if (times.empty()) return 0.0;
        std::sort(times.begin(), times.end());
        const auto middle = times.size() / 2;
        return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    };
    state.counters["tray_ms"] = benchmark::Counter(mean(trays) * 1000);
    state.counters["floor_tray_ms"] = benchmark::Counter(mean(floors) * 1000);
    state.counters["window_ms"] = benchmark::Counter(mean(windows) * 1000);
    state.counters["ratio"] = benchmark::Counter(mean(trays) / mean(floors));
    state.counters["median_ratio"] = benchmark::Counter(median(trays) / median(floors));
    // Each iteration's two starts ran one after the other, in one state of the machine: the
    // median of their ratios leaves out most of the host's drift between iterations.
    const auto pairedRatios = [&](const std::vector<double>& times) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < times.size() && i < floors.size(); ++i) ratios.push_back(times[i] / floors[i]);
        return ratios;
    };
    state.counters["paired_median_ratio"] = benchmark::Counter(median(pairedRatios(trays)));
    if (withBaseline) {
        state.counters["baseline_ms"] = benchmark::Counter(mean(baselines) * 1000);
        state.counters["baseline_ratio"] = benchmark::Counter(mean(baselines) / mean(floors));
        state.counters["baseline_median_ratio"] = benchmark::Counter(median(baselines) / median(floors));
        state.counters["baseline_paired_median_ratio"] = benchmark::Counter(median(pairedRatios(baselines)));
    }
    state.counters["x_connections_before_loop"] = connectionsBeforeLoop(desktop, VELLOQ_EXECUTABLE, "velloq");
    state.counters["floor_x_connections_before_loop"] =
        connectionsBeforeLoop(desktop, VELLOQ_TRIVIAL_TRAY, "velloq-trivial-tray");
}
BENCHMARK(BM_StartToShown)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

using benchtray::wakeUps;

void BM_Idle(benchmark::State& state) {
    auto& desktop = Desktop::shared();
    if (!desktop.ready) {
        state.SkipWithError("no tray");
        return;
    }
    for (auto _ : state) {
        pid_t pid = -1;
        timeToViewable(desktop, VELLOQ_EXECUTABLE, "velloq", pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_MiB"] = static_cast<double>(statusKilobytes(pid, "VmRSS")) / 1024.0;
        pid_t reference = -1;
        timeToViewable(desktop, VELLOQ_TRIVIAL_WINDOW, "velloq-trivial-window", reference);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double before = cpuSeconds(pid);
        const long wokenBefore = wakeUps(pid);
        const long referenceBefore = wakeUps(reference);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["idle_cpu_ms_per_10s"] = (cpuSeconds(pid) - before) * 1000;
        state.counters["wakeups_per_10s"] = static_cast<double>(wakeUps(pid) - wokenBefore);
        state.counters["reference_wakeups_per_10s"] = static_cast<double>(wakeUps(reference) - referenceBefore);
        desktop.session.stop(reference);
        desktop.session.stop(pid);
    }
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
