#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace core {

/// A cancellation flag shared between whoever started some work and the work itself.
class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const noexcept { flag_->store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return flag_->load(std::memory_order_acquire); }

    bool operator==(const CancellationToken& other) const { return flag_ == other.flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

/// Implicit cancellation for blocking work: `run` makes a token current on this thread for the
/// duration of `fn`; the work below asks `isCancelled()` or `checkCancellation()`.
class Task {
public:
    /// Runs `fn` with `token` as the current thread's token; the previous token comes back after.
    static void run(const CancellationToken& token, const std::function<void()>& fn);

    /// The current thread's token; a fresh, never-cancelled token outside `run`.
    static CancellationToken current();

    static bool isCancelled();

    /// Throws `CancellationError` when the current token is cancelled.
    static void checkCancellation();
};

}  // namespace core
