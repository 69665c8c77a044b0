// The drawn bar's warm show inside a private X server: from ordering the panel front (bound to
// a showing of twelve actions) to the end of its first paint after the show, against a
// pre-created trivial tool window of the same flags shown the same way: opaque at a fixed size,
// and made as the panel is (translucent, the bar's size), which pays the same window-system
// path. Also the resident memory after 1 and after 100 showings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "Support/DesktopSession.hpp"
#include "DrawnBar.hpp"

namespace {

class Trivial final : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        painted = true;
    }
    bool painted = false;
};

struct Environment {
    Environment() : session({.windowManager = true}) {
        static int argc = 1;
        static char name[] = "PopupPaintBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
    }
    testsupport::DesktopSession session;
    std::unique_ptr<QApplication> app;
};

/// Made at the first benchmark and closed by `main`: at exit the application would outlive
/// statics of the toolkit's that it still uses.
std::unique_ptr<Environment>& environmentSlot() {
    static std::unique_ptr<Environment> env;
    return env;
}

Environment& environment() {
    auto& env = environmentSlot();
    if (!env) env = std::make_unique<Environment>();
    return *env;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// Spins the event loop until `done` or a second passes.
template <typename Done>
bool spin(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

/// The middle of `seconds` in milliseconds: the typical showing, which the mean loses on a
/// machine busy with other work.
double medianMs(std::vector<double> seconds) {
    if (seconds.empty()) return 0;
    const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2);
    std::nth_element(seconds.begin(), middle, seconds.end());
    return *middle * 1000;
}

/// One showing of `bar`: bind, place, show, and wait for its first paint; answers seconds.
double showOnce(benchsupport::DrawnBar& bar, double x) {
    bar.place(x, 300);
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    bar.orderFront();
    spin([&] { return bar.painted(); });
    QCoreApplication::processEvents();  // the paint and its flush
    const auto end = std::chrono::steady_clock::now();
    bar.hide();
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(end - start).count();
}

void BM_WarmBarShowToPaint(benchmark::State& state) {
    environment();
    benchsupport::DrawnBar bar;
    showOnce(bar, 100);  // warm: window, fonts and icons loaded
    const double before = residentMiB();
    double after1 = 0;
    int shows = 0;
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(showOnce(bar, 100 + (shows % 7) * 20));
        state.SetIterationTime(times.back());
        if (++shows == 1) after1 = residentMiB();
    }
    for (int i = shows; i < 100; ++i) showOnce(bar, 100);
    state.counters["rss_after_1_MiB"] = after1 > 0 ? after1 : before;
    state.counters["rss_after_100_MiB"] = residentMiB();
    state.counters["median_ms"] = medianMs(times);
}
BENCHMARK(BM_WarmBarShowToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

/// A trivial window of the panel's flags at `geometry`, shown and flushed as the panel is.
void trivialShowToPaint(benchmark::State& state, QRect geometry, bool translucent) {
    Trivial window;
    window.setWindowFlags(app::PopupPanelWindow::flags(false));
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    if (translucent) window.setAttribute(Qt::WA_TranslucentBackground);
    window.setGeometry(geometry);
    window.winId();
    std::vector<double> times;
    for (auto _ : state) {
        window.painted = false;
        const auto start = std::chrono::steady_clock::now();
        window.show();
        window.raise();
        spin([&] { return window.painted && window.windowHandle()->isExposed(); });
        QCoreApplication::processEvents();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(times.back());
        window.hide();
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = medianMs(times);
}

void BM_TrivialToolWindowShowToPaint(benchmark::State& state) {
    environment();
    trivialShowToPaint(state, {100, 300, 400, 85}, false);
}
BENCHMARK(BM_TrivialToolWindowShowToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_MatchedToolWindowShowToPaint(benchmark::State& state) {
    environment();
    QRect geometry;
    {
        benchsupport::DrawnBar bar;
        bar.place(100, 300);
        geometry = bar.panel->window().geometry();
    }
    trivialShowToPaint(state, geometry, true);
}
BENCHMARK(BM_MatchedToolWindowShowToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    environmentSlot().reset();
    return 0;
}
