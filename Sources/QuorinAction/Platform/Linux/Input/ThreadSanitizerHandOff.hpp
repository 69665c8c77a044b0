#pragma once

// Work handed from one thread to another through a queue of a library that ThreadSanitizer
// does not see into (a GLib context's sources): the queue's own locking is
// invisible to it, so the hand-off is told to it here. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace app {

/// On the sending thread, after the work is built and before it is queued.
inline void handOffSent([[maybe_unused]] const void* work) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(work));
#endif
}

/// On the receiving thread, before the work runs.
inline void handOffReceived([[maybe_unused]] const void* work) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(work));
#endif
}

}  // namespace app
