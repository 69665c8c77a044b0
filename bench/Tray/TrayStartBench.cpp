// Start-up and idle cost of the tray application, in a private X server with an XEmbed tray
// (trayer) and a private session bus:
// - time from process start until the tray shows the icon, against the time a trivial Qt
//   window takes to show, measured the same way in the same run (the ratio is reported);
// - resident memory two seconds after the icon shows;
// - CPU time used over ten idle seconds, and the wake-ups (context switches of all its threads)
//   in them, against those of the trivial Qt window over the same ten seconds.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

// Seconds from spawning `program` until a window of `instance` is viewable; the process is
// left running and its id returned through `pid`.
double timeToViewable(Desktop& desktop, const std::string& program, const std::string& instance, pid_t& pid) {
    const auto start = Clock::now();
    pid = desktop.session.spawn({program});
    DesktopSession::waitFor([&] { return testsupport::hasViewableWindow(desktop.display, instance); },
                            std::chrono::seconds(20));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StartToShown(benchmark::State& state) {
    auto& desktop = Desktop::shared();
    if (!desktop.ready) {
        state.SkipWithError(desktop.session.error().empty() ? "no tray" : desktop.session.error().c_str());
        return;
    }
    double trayTotal = 0, windowTotal = 0;
    for (auto _ : state) {
        pid_t pid = -1;
        const double window = timeToViewable(desktop, VELLOQ_TRIVIAL_WINDOW, "velloq-trivial-window", pid);
        desktop.session.stop(pid);
        const double tray = timeToViewable(desktop, VELLOQ_EXECUTABLE, "velloq", pid);
        desktop.session.stop(pid);
        state.SetIterationTime(tray);
        trayTotal += tray;
        windowTotal += window;
    }
    state.counters["tray_ms"] = benchmark::Counter(trayTotal * 1000 / state.iterations());
    state.counters["window_ms"] = benchmark::Counter(windowTotal * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(trayTotal / windowTotal);
}
BENCHMARK(BM_StartToShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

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

// Context switches of every thread of `pid` so far: each one a wake-up, voluntary or not.
long wakeUps(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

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
