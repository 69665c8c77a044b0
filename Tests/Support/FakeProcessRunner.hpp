#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Task.hpp"

namespace testsupport {

/// A process runner that starts nothing: it records every invocation and answers from `reply`
/// (an empty output by default), or times out on demand with the real runner's error.
class FakeProcessRunner final : public core::ProcessRunner {
  public:
    using Reply = std::function<Output(const Invocation&)>;

    void reply(Reply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    /// Every later run throws the time-out error its invocation's limit names.
    void timeOut(bool on = true) {
        std::lock_guard lock(mutex_);
        timesOut_ = on;
    }
    std::vector<Invocation> invocations() const {
        std::lock_guard lock(mutex_);
        return invocations_;
    }

    Output run(const Invocation& invocation) override {
        core::Task::checkCancellation();
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            invocations_.push_back(invocation);
            if (timesOut_) throw core::ShellProcessRunner::timeoutError(invocation.timeout.value_or(0));
            reply = reply_;
        }
        return reply ? reply(invocation) : Output{};
    }

  private:
    mutable std::mutex mutex_;
    Reply reply_;
    bool timesOut_ = false;
    std::vector<Invocation> invocations_;
};

}  // namespace testsupport
