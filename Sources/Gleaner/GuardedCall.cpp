/*
 * Creates one set of workers on first use and shares it.
 */
#include "Gleaner/GuardedCall.hpp"

namespace gleaner {

core::Workers& guardedCallWorkers() {
    static core::Workers workers("Guarded calls");
    return workers;
}

}  // namespace gleaner
