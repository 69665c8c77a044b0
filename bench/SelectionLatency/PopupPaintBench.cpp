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

#include "Core/Actions/Action.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "Support/DesktopSession.hpp"

namespace {

class IconAction final : public core::Action {
public:
    explicit IconAction(std::string id, std::string symbol) : id_(std::move(id)), symbol_(std::move(symbol)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol(symbol_); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }

private:
    std::string id_, symbol_;
};

class Presenter final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& a) const override { return a.title(); }
    core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
};

/// Counts paints of a widget and notes when the last one ended.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) pending = true;
        if (event->type() == QEvent::UpdateLater || event->type() == QEvent::UpdateRequest) pending = true;
        return false;
    }
    bool pending = false;
};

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

/// A painted bar, with a hook on the end of its paint.
struct Bar {
    Bar() {
        panel = std::make_unique<app::PopupPanelWindow>(nullptr);
        root = new app::PopupRootView({&presenter, std::make_shared<app::QtTextMeasurer>(), nullptr, {}, {}}, nullptr);
        panel->setContentWidget(root);
        panel->window().winId();
        const char* symbols[] = {"doc.on.doc", "scissors", "magnifyingglass", "book", "calendar", "textformat",
                                 "number", "globe", "folder", "sparkles", "star", "bolt"};
        for (int i = 0; i < 12; ++i) showing.actions.push_back(std::make_shared<IconAction>("a" + std::to_string(i), symbols[i]));
        showing.callbacks = std::make_shared<app::PopupBarCallbacks>();
        root->bar().installEventFilter(&watch);
    }
    /// One showing: bind, place, show, and wait for the bar's first paint; answers seconds.
    double showOnce(double x) {
        root->bind(*panel, store, showing);
        const auto size = root->fittingSize().value_or(core::Size{300, 85});
        panel->setFrame({{x, 300}, size}, true);
        QCoreApplication::processEvents();
        watch.pending = false;
        const auto start = std::chrono::steady_clock::now();
        panel->orderFrontWithoutActivation();
        spin([&] { return watch.pending && panel->window().windowHandle()->isExposed(); });
        QCoreApplication::processEvents();  // the paint and its flush
        const auto end = std::chrono::steady_clock::now();
        panel->orderOut();
        QCoreApplication::processEvents();
        return std::chrono::duration<double>(end - start).count();
    }
    Presenter presenter;
    app::PopupModeStore store;
    app::PopupShowing showing;
    std::unique_ptr<app::PopupPanelWindow> panel;
    app::PopupRootView* root = nullptr;
    PaintWatch watch;
};

void BM_WarmBarShowToPaint(benchmark::State& state) {
    environment();
    Bar bar;
    bar.showOnce(100);  // warm: window, fonts and icons loaded
    const double before = residentMiB();
    double after1 = 0;
    int shows = 0;
    for (auto _ : state) {
        state.SetIterationTime(bar.showOnce(100 + (shows % 7) * 20));
        if (++shows == 1) after1 = residentMiB();
    }
    for (int i = shows; i < 100; ++i) bar.showOnce(100);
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
