#include "QuorinAction/Runtimes/JavaScript/JSExecutionGuard.hpp"

#include <algorithm>

namespace app {

namespace {

using Clock = JSExecutionGuard::Clock;

// `now` + `timeout` seconds. A limit past the clock's range means no practical limit and ends
// at its last instant: converting it unchecked would overflow and wrap the deadline into the
// past. No limit, a negative one or not a number ends now.
Clock::time_point deadlineAfter(Clock::time_point now, double timeout) {
    if (!(timeout > 0)) return now;
    const auto headroom = Clock::time_point::max() - std::max(now, Clock::time_point{});
    const double ticks =
        std::chrono::duration<double, Clock::period>(std::chrono::duration<double>(timeout)).count();
    // Strictly below the headroom's nearest double, so the conversion fits in the tick type.
    if (!(ticks < static_cast<double>(headroom.count()))) return Clock::time_point::max();
    return now + Clock::duration(static_cast<Clock::rep>(ticks));
}

}  // namespace

JSExecutionGuard::JSExecutionGuard(double timeout, core::AtomicFlag& timeoutFlag,
                                   const core::AtomicFlag* cancellationFlag, Now now)
    : now_(now ? std::move(now) : Now([] { return Clock::now(); })),
      deadline_(deadlineAfter(now_(), timeout)),
      timeoutFlag_(timeoutFlag),
      cancellationFlag_(cancellationFlag) {}

bool JSExecutionGuard::shouldTerminate(Clock::time_point now) const {
    if (cancellationFlag_ && cancellationFlag_->isCancelled()) return true;
    if (now >= deadline_) {
        timeoutFlag_.markTimedOut();
        return true;
    }
    return false;
}

double JSExecutionGuard::sliceDuration(Clock::time_point now) const {
    const double left = now >= deadline_ ? 0.0 : std::chrono::duration<double>(deadline_ - now).count();
    return std::clamp(left, minimumSlice, maximumSlice);
}

bool terminateTimedOutScript(JSContextRef context, void* data) {
    if (!data) return true;
    const auto& guard = *static_cast<const JSExecutionGuard*>(data);
    const auto now = guard.now();
    if (guard.shouldTerminate(now)) return true;
    // The engine forgets the limit once it has asked: answering false without setting it again
    // would let the script run unbounded.
    if (context && guard.library) {
        guard.library->JSContextGroupSetExecutionTimeLimit(guard.library->JSContextGetGroup(context),
                                                           guard.sliceDuration(now), terminateTimedOutScript,
                                                           data);
    }
    return false;
}

}  // namespace app
