#pragma once

namespace core {

/// For the life of the object the calling thread runs as batch work (Linux `SCHED_BATCH`): it
/// keeps its full share of the processor but no longer preempts the thread running when it
/// wakes, so a long computation that shares a core with the main thread waits for the main
/// thread's turn instead of cutting into it. The thread's policy comes back at the end; neither
/// change needs a privilege. A thread under another policy (real-time, idle, already batch) is
/// left as it is. Not movable: it belongs to the thread that made it.
class BackgroundScheduling final {
public:
    BackgroundScheduling() noexcept;
    ~BackgroundScheduling();
    BackgroundScheduling(const BackgroundScheduling&) = delete;
    BackgroundScheduling& operator=(const BackgroundScheduling&) = delete;

    /// Whether this object changed the thread's policy (and restores it).
    bool changed() const noexcept { return changed_; }

private:
    int policy_ = 0;
    bool changed_ = false;
};

}  // namespace core
