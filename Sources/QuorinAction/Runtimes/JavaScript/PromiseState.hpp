#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <mutex>

namespace app {

/// The settle-once outcome of an asynchronous script: the first `resolve` or `reject` wins and
/// later calls are ignored. Holds the engine's values as they were given; whoever stores one
/// keeps it alive (the host protects the winner and unprotects it before its context goes).
class PromiseState {
  public:
    /// Answer whether this call settled the state.
    bool resolve(JSValueRef value);
    bool reject(JSValueRef value);

    bool isSettled() const;
    /// The resolved value; null while unsettled or when rejected.
    JSValueRef resolvedValue() const;
    /// The rejected value; null while unsettled or when resolved.
    JSValueRef rejectedValue() const;
    bool isRejected() const;

  private:
    mutable std::mutex lock_;
    bool isSettled_ = false;
    bool isRejected_ = false;
    JSValueRef resolvedValue_ = nullptr;
    JSValueRef rejectedValue_ = nullptr;
};

}  // namespace app
