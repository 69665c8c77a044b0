#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace core {

/// The queue of the main thread. The application installs a Qt-backed queue; tests and
/// command-line modes install a `ManualMainQueue` and drain it. Posting while no queue is
/// installed is a programming error: it is reported (`reportProgrammingError`) and the job is
/// dropped, never run on the calling thread.
class MainQueue {
public:
    using Job = std::function<void()>;

    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void post(Job job) = 0;
        virtual bool isMainThread() const = 0;
    };

    /// Installs the process's queue (nullptr uninstalls). Safe from any thread; jobs already
    /// handed to the previous queue stay there.
    static void install(std::shared_ptr<Backend> backend);
    /// The installed queue, or nullptr.
    static std::shared_ptr<Backend> installed();
    static void post(Job job);
    /// Whether the calling thread is the main thread; false on every thread while no queue is
    /// installed.
    static bool isMainThread();
    /// For types that live on the main thread: in Debug builds a call from any other thread is
    /// reported as a programming error naming `what`. Nothing in Release builds, not even a call:
    /// it guards accessors that run on every pointer move.
#ifdef NDEBUG
    static void assertMainThread(std::string_view) {}
#else
    static void assertMainThread(std::string_view what);
#endif
};

/// A main queue for tests and command-line modes: jobs wait until the owning thread (the one
/// that made the queue) drains them.
class ManualMainQueue final : public MainQueue::Backend {
public:
    ManualMainQueue() : owner_(std::this_thread::get_id()) {}

    void post(MainQueue::Job job) override;
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    /// Runs queued jobs, including those they queue, until none is left; answers how many ran.
    std::size_t drain();
    std::size_t pending() const;

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::deque<MainQueue::Job> jobs_;
    // Mirrors `!jobs_.empty()`, so that draining an empty queue takes no lock: a thread that
    // drains in a loop while it waits would otherwise make every post wait for the lock.
    std::atomic<bool> hasJobs_{false};
};

/// Installs a queue for the life of the object and uninstalls it after (the one before comes
/// back). For tests and command-line modes.
class ScopedMainQueue final {
public:
    explicit ScopedMainQueue(std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>())
        : queue_(std::move(queue)), previous_(MainQueue::installed()) {
        MainQueue::install(queue_);
    }
    ~ScopedMainQueue() { MainQueue::install(previous_); }
    ScopedMainQueue(const ScopedMainQueue&) = delete;
    ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;

    ManualMainQueue& queue() const { return *queue_; }
    std::size_t drain() const { return queue_->drain(); }

private:
    std::shared_ptr<ManualMainQueue> queue_;
    std::shared_ptr<MainQueue::Backend> previous_;
};

/// Reports a misuse of an interface (a contract the caller broke, not a failure of the world):
/// logged as a fault, and in Debug builds the process aborts so that a test cannot miss it.
void reportProgrammingError(std::string_view message);

}  // namespace core
