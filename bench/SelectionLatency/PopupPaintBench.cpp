// The drawn bar's warm show inside a private X server: from ordering the panel front (bound to
// a showing of twelve actions) to the end of its first paint after the show, against a
// pre-created trivial tool window of the same flags shown the same way. Also the resident
// memory after 1 and after 100 showings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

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

Environment& environment() {
    static Environment env;
    return env;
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
    for (auto _ : state) {
        state.SetIterationTime(showOnce(bar, 100 + (shows % 7) * 20));
        if (++shows == 1) after1 = residentMiB();
    }
    for (int i = shows; i < 100; ++i) showOnce(bar, 100);
    state.counters["rss_after_1_MiB"] = after1 > 0 ? after1 : before;
    state.counters["rss_after_100_MiB"] = residentMiB();
}
BENCHMARK(BM_WarmBarShowToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TrivialToolWindowShowToPaint(benchmark::State& state) {
    environment();
    Trivial window;
    window.setWindowFlags(app::PopupPanelWindow::flags(false));
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(100, 300, 400, 85);
    window.winId();
    for (auto _ : state) {
        window.painted = false;
        const auto start = std::chrono::steady_clock::now();
        window.show();
        window.raise();
        spin([&] { return window.painted && window.windowHandle()->isExposed(); });
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window.hide();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TrivialToolWindowShowToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
