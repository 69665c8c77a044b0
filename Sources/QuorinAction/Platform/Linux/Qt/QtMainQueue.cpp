/*
 * Runs jobs and timers on the GUI thread, whichever thread asks for them. `after` hands out an id
 * at once and has the QTimer built on the GUI thread, directly or through the main queue; `cancel`
 * takes the id out of the shared live set first and then removes the timer by the same route. A
 * timer still waiting to be built or about to fire looks its id up in that set, so a cancelled one
 * does not run its job. The closures share ownership of the state, which therefore outlives the
 * clock if need be.
 */
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

void QtMainQueue::post(core::MainQueue::Job job) {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    // Queued even when called on the GUI thread, so a job does not run inside `post`.
    QMetaObject::invokeMethod(application, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The live set is shared with every thread that schedules or cancels; the QTimers themselves
// are made, fired and deleted on the GUI thread only.
struct QtClock::State {
    std::mutex mutex;
    TimerID nextID = 1;
    std::set<TimerID> live;
    std::map<TimerID, QPointer<QTimer>> timers;  // GUI thread only

    bool isLive(TimerID id) {
        std::lock_guard lock(mutex);
        return live.contains(id);
    }
    void drop(TimerID id) {
        const auto found = timers.find(id);
        // The id has no timer when it was cancelled before its QTimer was built.
        if (found == timers.end()) return;
        // A timer may be cancelled from its own callback: delete it later.
        if (auto* timer = found->second.data()) {
            timer->stop();
            timer->deleteLater();
        }
        timers.erase(found);
    }
};

QtClock::QtClock() : state_(std::make_shared<State>()) {}

core::Clock::TimerID QtClock::after(double seconds, std::function<void()> job, TimerOptions options) {
    TimerID id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextID++;
        state_->live.insert(id);
    }
    // QTimer counts whole milliseconds in an int.
    const double milliseconds = std::clamp(std::ceil(seconds * 1000), options.repeating ? 1.0 : 0.0,
                                           static_cast<double>(std::numeric_limits<int>::max()));
    // Rounded up so that rounding does not make a timer early: 0.0015 s becomes 2 ms. A repeating
    // timer gets at least 1 ms, as one of 0 ms would fire on each pass of the event loop.
    const auto interval = std::chrono::milliseconds(static_cast<long long>(milliseconds));
    auto create = [state = state_, id, interval, options, job = std::move(job)] {
        if (!state->isLive(id)) return;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(!options.repeating);
        timer->setInterval(interval);
        // A tolerance of 5 % of the interval is enough for a coarse timer: for 1000 ms, 50 ms
        // qualifies and 40 ms does not.
        const auto tolerance = std::chrono::duration<double>(options.tolerance);
        if (tolerance >= std::chrono::seconds(1)) {
            timer->setTimerType(Qt::VeryCoarseTimer);
        } else if (tolerance * 20 >= interval) {
            timer->setTimerType(Qt::CoarseTimer);
        } else {
            timer->setTimerType(Qt::PreciseTimer);
        }
        QObject::connect(timer, &QTimer::timeout, timer, [state, id, repeating = options.repeating, job] {
            {
                std::lock_guard lock(state->mutex);
                if (!state->live.contains(id)) return;
                if (!repeating) state->live.erase(id);
            }
            if (!repeating) state->drop(id);
            // The mutex is free again here, so the job may itself schedule or cancel timers.
            job();
        });
        state->timers[id] = timer;
        timer->start();
    };
    if (core::MainQueue::isMainThread()) {
        create();
    } else {
        core::MainQueue::post(std::move(create));
    }
    return id;
}

void QtClock::cancel(TimerID timer) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->live.erase(timer) == 0) return;
    }
    if (core::MainQueue::isMainThread()) {
        state_->drop(timer);
    } else {
        core::MainQueue::post([state = state_, timer] { state->drop(timer); });
    }
}

}  // namespace app
