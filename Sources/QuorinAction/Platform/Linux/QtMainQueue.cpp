/*
 * Queues jobs on the GUI thread's event loop and ties each timer to a handle. `schedule` starts a
 * QTimer and returns its handle; destroying the handle stops the timer, so the caller must keep it
 * for as long as the timer should run.
 */
#include "QuorinAction/Platform/Linux/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace app {

void QtMainQueue::post(core::MainQueue::Job job) {
    auto* application = QCoreApplication::instance();
    // Without an application object there is no loop to run the job, and it is dropped.
    if (!application) return;
    QMetaObject::invokeMethod(application, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

namespace {
class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
    ~QtTimerHandle() override {
        // A handle may be dropped from its own timer's callback: delete the timer later.
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
    }

private:
    // Becomes null by itself when the application object, the timer's parent, deletes the timer
    // first; the destructor then has nothing to do.
    QPointer<QTimer> timer_;
};
}  // namespace

std::unique_ptr<TimerHandle> QtTimers::schedule(Duration delay, Duration tolerance, bool repeating,
                                                std::function<void()> fire) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(!repeating);
    timer->setInterval(delay);
    // With a delay of 200 ms, a tolerance of 10 ms gives a coarse timer (10 * 20 = 200) and one of
    // 9 ms a precise timer.
    if (tolerance >= std::chrono::seconds(1)) {
        timer->setTimerType(Qt::VeryCoarseTimer);
    } else if (tolerance * 20 >= delay) {
        timer->setTimerType(Qt::CoarseTimer);
    } else {
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire)] { fire(); });
    timer->start();
    return std::make_unique<QtTimerHandle>(timer);
}

}  // namespace app
