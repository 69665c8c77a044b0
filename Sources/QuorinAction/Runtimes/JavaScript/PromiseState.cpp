/*
 * Lets one settling call win: the flag is tested and set under the same lock, so when two threads
 * race, one gets true and the other false, and the true answer tells its caller to keep the stored
 * value alive.
 */
#include "QuorinAction/Runtimes/JavaScript/PromiseState.hpp"

namespace app {

bool PromiseState::resolve(JSValueRef value) {
    std::lock_guard guard(lock_);
    if (isSettled_) return false;
    isSettled_ = true;
    resolvedValue_ = value;
    return true;
}

bool PromiseState::reject(JSValueRef value) {
    std::lock_guard guard(lock_);
    if (isSettled_) return false;
    isSettled_ = true;
    isRejected_ = true;
    rejectedValue_ = value;
    return true;
}

bool PromiseState::isSettled() const {
    std::lock_guard guard(lock_);
    return isSettled_;
}

JSValueRef PromiseState::resolvedValue() const {
    std::lock_guard guard(lock_);
    return resolvedValue_;
}

JSValueRef PromiseState::rejectedValue() const {
    std::lock_guard guard(lock_);
    return rejectedValue_;
}

bool PromiseState::isRejected() const {
    std::lock_guard guard(lock_);
    return isRejected_;
}

}  // namespace app
