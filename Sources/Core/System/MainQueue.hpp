#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace core {

/// The queue of the main thread. The application installs a Qt-backed queue; tests install a
/// `ManualMainQueue` and drain it. Without an installed queue, `post` runs the job at once.
class MainQueue {
public:
    using Job = std::function<void()>;

    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void post(Job job) = 0;
        virtual bool isMainThread() const = 0;
    };

    /// Installs the process's queue (nullptr uninstalls). Not thread-safe: call at start-up.
    static void install(std::shared_ptr<Backend> backend);
    static void post(Job job);
    static bool isMainThread();
};

/// A main queue for tests: jobs wait until the test drains them on its own thread.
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
};

}  // namespace core
