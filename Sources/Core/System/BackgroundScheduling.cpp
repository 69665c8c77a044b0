#include "Core/System/BackgroundScheduling.hpp"

#include <sched.h>

namespace core {

BackgroundScheduling::BackgroundScheduling() noexcept : policy_(::sched_getscheduler(0)) {
    // The reset-on-fork flag travels with the policy and is kept as it was.
    if (policy_ < 0 || (policy_ & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) return;
    const sched_param none{};
    changed_ = ::sched_setscheduler(0, SCHED_BATCH | (policy_ & SCHED_RESET_ON_FORK), &none) == 0;
}

BackgroundScheduling::~BackgroundScheduling() {
    if (!changed_) return;
    const sched_param none{};
    ::sched_setscheduler(0, policy_, &none);
}

}  // namespace core
