#pragma once

#include <mutex>

namespace core {

/// A lock-protected Boolean that is set at most once and never cleared. One instance carries one
/// meaning: a time-out mark or a cancellation mark, never both. Safe from any thread.
class AtomicFlag final {
  public:
    explicit AtomicFlag(bool initialValue = false) : flag_(initialValue) {}
    AtomicFlag(const AtomicFlag&) = delete;
    AtomicFlag& operator=(const AtomicFlag&) = delete;

    bool isSet() const {
        std::lock_guard guard(lock_);
        return flag_;
    }
    bool isTimedOut() const { return isSet(); }
    bool isCancelled() const { return isSet(); }

    void set() {
        std::lock_guard guard(lock_);
        flag_ = true;
    }
    void markTimedOut() { set(); }
    void markCancelled() { set(); }

  private:
    mutable std::mutex lock_;
    bool flag_;
};

}  // namespace core
