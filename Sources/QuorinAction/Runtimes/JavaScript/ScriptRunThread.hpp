#pragma once

#include <functional>

namespace app {

/// Where one script evaluation runs. A caller that is itself a worker (an action's run) evaluates
/// on its own thread: it would only wait for the evaluation, and the hop to another thread and
/// back was most of a short run's cost. The main thread hands the work to a worker of the
/// process's script workers, which stay between runs, and blocks until it has returned, so
/// whatever the work captures by reference outlives it either way.
class ScriptRunThread {
  public:
    ScriptRunThread() = delete;

    /// Runs `work` (on a script worker when called on the main thread) and returns once it has
    /// returned; what `work` throws is rethrown here. Throws `std::system_error` when a worker
    /// is needed and none can be started.
    static void runAndWait(const std::function<void()>& work);
};

}  // namespace app
