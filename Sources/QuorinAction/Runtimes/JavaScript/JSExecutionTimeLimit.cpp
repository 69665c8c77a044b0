/*
 * Arms the engine's execution limit on construction and takes it off once, whether by `clear` or
 * by the destructor.
 */
#include "QuorinAction/Runtimes/JavaScript/JSExecutionTimeLimit.hpp"

#include <algorithm>

namespace app {

JSExecutionTimeLimit::JSExecutionTimeLimit(const JavaScriptCoreLibrary& js, JSGlobalContextRef context,
                                           double timeout, core::AtomicFlag& timeoutFlag,
                                           const core::AtomicFlag* cancellationFlag)
    : js_(js), group_(js.JSContextGetGroup(context)), guard_(timeout, timeoutFlag, cancellationFlag) {
    // Set before the limit is armed, because the callback re-arms through it. A 5 s time-out
    // starts with a 0.1 s slice, one of 0.05 s with 0.05 s.
    guard_.library = &js_;
    js_.JSContextGroupSetExecutionTimeLimit(group_, std::min(JSExecutionGuard::maximumSlice, timeout),
                                            terminateTimedOutScript, &guard_);
}

void JSExecutionTimeLimit::clear() {
    if (isCleared_) return;
    isCleared_ = true;
    js_.JSContextGroupClearExecutionTimeLimit(group_);
}

}  // namespace app
