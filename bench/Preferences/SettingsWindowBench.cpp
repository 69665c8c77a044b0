// From `present` to the first paint of the Settings window with its placeholder page, cold (a
// new assembly and window each time) and warm (the window made before, closed, shown again),
// against a bare QWidget holding a 20-row list and a stacked widget shown the same way, in the
// same run. Goals: cold at most 1.5 times the bare window; warm at most 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>

#include <cstdlib>
#include <memory>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesWindow.hpp"

namespace {

/// Counts paint events of one widget.
class PaintWatch final : public QObject {
public:
    // Sees paints only from here until the destructor removes the filter, so the widget must
    // outlive the watch.
    explicit PaintWatch(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~PaintWatch() override { widget_.removeEventFilter(this); }
    bool painted = false;
    // The filter runs before the widget handles the event, and returning false passes the event
    // on, so the widget still paints itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }

private:
    QWidget& widget_;
};

// Call it once the window is shown and before events are processed, as a paint delivered earlier
// goes unseen. The 5 ms only cap one round: processEvents returns when nothing is pending, so the
// loop polls until the paint comes.
void waitForPaint(QWidget& widget) {
    PaintWatch watch(widget);
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Services {
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    app::NotificationHub hub;
    app::PreferencesServices services() {
        return {store, hub, core::Clock::system(), [] { return core::ActionList{}; }, nullptr};
    }
};

// The children are parented to the window and the stack takes over the label, so deleting the
// window frees them all.
std::unique_ptr<QWidget> bareWindow() {
    auto window = std::make_unique<QWidget>();
    window->resize(860, 640);
    auto* layout = new QHBoxLayout(window.get());
    auto* list = new QListWidget(window.get());
    for (int row = 0; row < 20; ++row) list->addItem(QString("Row %1").arg(row));
    layout->addWidget(list);
    auto* stack = new QStackedWidget(window.get());
    stack->addWidget(new QLabel("General"));
    layout->addWidget(stack, 1);
    return window;
}

void BM_SettingsWindowCold(benchmark::State& state) {
    Services services;
    for (auto _ : state) {
        app::PreferencesAssembly assembly(services.services(), {.remembersPane = false});
        assembly.present();
        waitForPaint(*assembly.window());
        state.PauseTiming();
        assembly.window()->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowCold)->Unit(benchmark::kMillisecond);

void BM_BareWindowCold(benchmark::State& state) {
    for (auto _ : state) {
        auto window = bareWindow();
        window->show();
        waitForPaint(*window);
        state.PauseTiming();
        // Deletes the window while the timer is stopped, so tearing it down isn't measured.
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowCold)->Unit(benchmark::kMillisecond);

// The first present and paint come before the loop, so building the assembly and its window isn't
// measured. Each iteration closes the window untimed, then times the way back to a paint.
void BM_SettingsWindowWarm(benchmark::State& state) {
    Services services;
    app::PreferencesAssembly assembly(services.services(), {.remembersPane = false});
    assembly.present();
    waitForPaint(*assembly.window());
    for (auto _ : state) {
        state.PauseTiming();
        assembly.window()->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        assembly.present();
        waitForPaint(*assembly.window());
    }
}
BENCHMARK(BM_SettingsWindowWarm)->Unit(benchmark::kMillisecond);

void BM_BareWindowWarm(benchmark::State& state) {
    auto window = bareWindow();
    window->show();
    waitForPaint(*window);
    for (auto _ : state) {
        state.PauseTiming();
        // Closing only hides this window, as it isn't set to be deleted on close, so the same
        // widget can be shown again.
        window->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window->show();
        waitForPaint(*window);
    }
}
BENCHMARK(BM_BareWindowWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin here, so the variable has to be set first; the 0 above keeps a
    // value already in the environment. Widgets need the application, so it is made before the
    // benchmarks run.
    QApplication application(argc, argv);
    core::MainQueue::install(std::make_shared<app::QtMainQueue>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
