#pragma once

// Qt's main queue for a test, and the one before put back only once the workers the test
// started have returned: a worker that returns after the test's queue is gone would post its
// result to no queue at all.
#include <memory>
#include <utility>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "Support/Eventually.hpp"

namespace apptest {

/// Puts `previous` back as the main queue once no worker of the process is running.
inline void restoreMainQueue(std::shared_ptr<core::MainQueue::Backend> previous) {
    testsupport::eventually([] { return core::Workers::running() == 0; });
    core::MainQueue::install(std::move(previous));
}

/// Qt's main queue for the life of the object.
class QtMainQueueScope {
public:
    QtMainQueueScope() { core::MainQueue::install(std::make_shared<app::QtMainQueue>()); }
    ~QtMainQueueScope() { restoreMainQueue(std::move(previous_)); }
    QtMainQueueScope(const QtMainQueueScope&) = delete;
    QtMainQueueScope& operator=(const QtMainQueueScope&) = delete;

private:
    std::shared_ptr<core::MainQueue::Backend> previous_ = core::MainQueue::installed();
};

}  // namespace apptest
