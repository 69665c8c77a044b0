#pragma once

#include <functional>
#include <stop_token>

namespace core {

/// The owner's handle on some work: a `std::stop_source` under the names the system uses.
/// Copies share one state; cancelling is permanent.
class CancellationToken {
public:
    void cancel() const noexcept { source_.request_stop(); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }
    /// The token the work sees; pass it to `Task::run`.
    std::stop_token stopToken() const noexcept { return source_.get_token(); }

    bool operator==(const CancellationToken& other) const { return source_ == other.source_; }

private:
    // request_stop is not const, but cancelling through a shared handle is the whole point.
    mutable std::stop_source source_;
};

/// Implicit cancellation for blocking work. `run` makes a fresh token current on this thread for
/// the duration of `fn`; it is cancelled when the given token is, or when the token that was
/// current around the call is (a nested run follows its outer one, never the other way). The
/// work below asks `isCancelled()` or `checkCancellation()`, and blocking calls register
/// `onCancel` to be woken.
class Task {
public:
    using CancellationCallback = std::stop_callback<std::function<void()>>;

    /// Runs `fn` under a fresh token linked to `stop` and to the current one; the previous token
    /// comes back after.
    static void run(std::stop_token stop, const std::function<void()>& fn);
    static void run(const CancellationToken& token, const std::function<void()>& fn) {
        run(token.stopToken(), fn);
    }

    /// The current thread's token; outside `run` a token that is never cancelled. Nothing is
    /// stored by asking.
    static std::stop_token current() noexcept;

    static bool isCancelled() noexcept;

    /// Throws `CancellationError` when the current token is cancelled.
    static void checkCancellation();

    /// Calls `wake` once when the current token is cancelled: at once on this thread when it
    /// already is, else on the thread that cancels. Destroying the result ends the registration
    /// and waits for a call in progress on another thread. `wake` must not block or throw.
    [[nodiscard]] static CancellationCallback onCancel(std::function<void()> wake) {
        return CancellationCallback(current(), std::move(wake));
    }
};

}  // namespace core
