#include "QuorinAction/Runtimes/JavaScript/JSExecutionGuard.hpp"

#include <algorithm>

namespace app {

namespace {

JSExecutionGuard::Clock::duration seconds(double value) {
    return std::chrono::duration_cast<JSExecutionGuard::Clock::duration>(
        std::chrono::duration<double>(value));
}

}  // namespace

JSExecutionGuard::JSExecutionGuard(double timeout, core::AtomicFlag& timeoutFlag,
                                   const core::AtomicFlag* cancellationFlag, Now now)
    : now_(now ? std::move(now) : Now([] { return Clock::now(); })),
      deadline_(now_() + seconds(timeout)),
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
