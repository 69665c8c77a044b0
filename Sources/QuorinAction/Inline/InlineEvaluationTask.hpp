#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// One inline evaluation that any number of waiters can wait for: it ends with an optional
/// text, or is cancelled (which ends it with none). Cancelling marks it and stops the work
/// behind it without waiting for that work. Main thread only.
class InlineEvaluationTask final {
public:
    using Continuation = std::function<void(const std::optional<std::string>&)>;

    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }
    /// The outcome; none until finished.
    const std::optional<std::string>& value() const { return value_; }

    /// `continuation` runs with the outcome when the task ends, at once when it has.
    void whenFinished(Continuation continuation);
    /// Ends the task with `value` and runs the waiters; later calls are ignored.
    void finish(std::optional<std::string> value);
    /// Marks the task, stops the work behind it and ends it with none.
    void cancel();
    /// What stops the work in flight; replaced by each new piece of work.
    void setCanceller(std::function<void()> canceller) { canceller_ = std::move(canceller); }

private:
    bool finished_ = false;
    bool cancelled_ = false;
    std::optional<std::string> value_;
    std::vector<Continuation> waiters_;
    std::function<void()> canceller_;
};

}  // namespace app
