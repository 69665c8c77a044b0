#include "Core/System/MainQueue.hpp"

#include <atomic>

namespace core {
namespace {
std::shared_ptr<MainQueue::Backend>& installed() {
    static std::shared_ptr<MainQueue::Backend> backend;
    return backend;
}
}  // namespace

void MainQueue::install(std::shared_ptr<Backend> backend) { installed() = std::move(backend); }

void MainQueue::post(Job job) {
    if (auto backend = installed()) {
        backend->post(std::move(job));
    } else {
        job();
    }
}

bool MainQueue::isMainThread() {
    auto backend = installed();
    return backend ? backend->isMainThread() : true;
}

void ManualMainQueue::post(MainQueue::Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t ManualMainQueue::drain() {
    std::size_t ran = 0;
    for (;;) {
        MainQueue::Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++ran;
    }
}

std::size_t ManualMainQueue::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace core
