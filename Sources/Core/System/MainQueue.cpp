/*
 * Passes jobs to the installed main-queue backend and implements a manual queue that its own
 * thread drains. A backend must be installed before the first post, or the job is reported as a
 * programming error.
 */
#include "Core/System/MainQueue.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Core/Log.hpp"

namespace core {
namespace {
std::mutex queueInstallMutex;
std::shared_ptr<MainQueue::Backend> installedBackend;

const LogChannel& threads() {
    static const LogChannel channel("Threads");
    return channel;
}
}  // namespace

void MainQueue::install(std::shared_ptr<Backend> backend) {
    // Declared first, so the previous queue (and the jobs it still holds) goes after the lock.
    std::shared_ptr<Backend> previous;
    std::lock_guard lock(queueInstallMutex);
    previous = std::exchange(installedBackend, std::move(backend));
}

std::shared_ptr<MainQueue::Backend> MainQueue::installed() {
    std::lock_guard lock(queueInstallMutex);
    // The returned copy shares ownership, so a backend replaced meanwhile stays alive until the
    // caller has finished with it.
    return installedBackend;
}

void MainQueue::post(Job job) {
    if (auto backend = installed()) {
        backend->post(std::move(job));
        return;
    }
    reportProgrammingError("A job was posted to the main queue, but no main queue is installed; it was dropped");
}

bool MainQueue::isMainThread() {
    auto backend = installed();
    // With no backend installed, no thread counts as the main one.
    return backend && backend->isMainThread();
}

#ifndef NDEBUG
void MainQueue::assertMainThread(std::string_view what) {
    if (!isMainThread()) reportProgrammingError(std::string(what) + " was used off the main thread");
}
#endif

void reportProgrammingError(std::string_view message) {
    threads().fault("Programming error: {}", pub(std::string(message)));
#ifndef NDEBUG
    // The precision argument is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "Programming error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
#endif
}

void ManualMainQueue::post(MainQueue::Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    hasJobs_.store(true, std::memory_order_release);
}

std::size_t ManualMainQueue::drain() {
    if (!isMainThread()) reportProgrammingError("A manual main queue was drained off its own thread");
    std::size_t ran = 0;
    for (;;) {
        // Lets an empty queue return without taking the mutex.
        if (!hasJobs_.load(std::memory_order_acquire)) return ran;
        MainQueue::Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the mutex, so it cannot overwrite the true of a concurrent post.
            hasJobs_.store(!jobs_.empty(), std::memory_order_relaxed);
        }
        // Runs after the lock is released, so a job may post further jobs; this same drain runs
        // those too.
        job();
        ++ran;
    }
}

std::size_t ManualMainQueue::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace core
