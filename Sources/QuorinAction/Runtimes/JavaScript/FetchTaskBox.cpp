/*
 * Tracks the running requests of one script run under a single mutex. The ended flag is read and
 * set under the same lock as the list, so a request is either kept for `cancelAll` to find or
 * cancelled by `add` itself.
 */
#include "QuorinAction/Runtimes/JavaScript/FetchTaskBox.hpp"

#include <algorithm>

namespace app {

void FetchTaskBox::add(std::shared_ptr<FetchTask> task) {
    if (!task) return;
    {
        std::lock_guard guard(lock_);
        if (!ended_) {
            tasks_.push_back(std::move(task));
            return;
        }
    }
    task->cancel();
}

void FetchTaskBox::remove(std::int64_t taskIdentifier) {
    std::lock_guard guard(lock_);
    std::erase_if(tasks_, [&](const auto& task) { return task->taskIdentifier() == taskIdentifier; });
}

void FetchTaskBox::cancelAll() {
    // Swapped out first: a `cancel` that led back into `remove` would deadlock on the
    // non-recursive mutex.
    std::vector<std::shared_ptr<FetchTask>> taken;
    {
        std::lock_guard guard(lock_);
        ended_ = true;
        taken.swap(tasks_);
    }
    for (const auto& task : taken) task->cancel();
}

void FetchTaskBox::finish() {
    std::lock_guard guard(lock_);
    ended_ = true;
}

bool FetchTaskBox::isEnded() const {
    std::lock_guard guard(lock_);
    return ended_;
}

std::size_t FetchTaskBox::count() const {
    std::lock_guard guard(lock_);
    return tasks_.size();
}

}  // namespace app
