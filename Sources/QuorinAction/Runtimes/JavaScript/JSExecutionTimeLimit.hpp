#pragma once

#include "QuorinAction/Runtimes/JavaScript/JSExecutionGuard.hpp"

namespace app {

/// The time limit of one context's group: set when made, removed once by `clear()` or when it
/// goes. The guard it hands to the engine lives exactly as long.
class JSExecutionTimeLimit {
  public:
    /// Sets the group's limit to min(maximumSlice, `timeout`) with `terminateTimedOutScript`.
    JSExecutionTimeLimit(const JavaScriptCoreLibrary& js, JSGlobalContextRef context, double timeout,
                         core::AtomicFlag& timeoutFlag, const core::AtomicFlag* cancellationFlag);
    ~JSExecutionTimeLimit() { clear(); }
    JSExecutionTimeLimit(const JSExecutionTimeLimit&) = delete;
    JSExecutionTimeLimit& operator=(const JSExecutionTimeLimit&) = delete;

    void clear();
    const JSExecutionGuard& guardState() const { return guard_; }

  private:
    const JavaScriptCoreLibrary& js_;
    JSContextGroupRef group_;
    JSExecutionGuard guard_;
    bool isCleared_ = false;
};

}  // namespace app
