#pragma once

#include <functional>

namespace app {

/// Where one script evaluation runs: a thread of its own, always joined. The caller blocks until
/// the work has returned, so whatever the work captures by reference outlives it.
/// Kept behind this one function so the system's shared run helper can take its place.
class ScriptRunThread {
  public:
    ScriptRunThread() = delete;

    /// Runs `work` on a new thread and returns once that thread has ended. `work` must not throw.
    static void runAndWait(const std::function<void()>& work);
};

}  // namespace app
