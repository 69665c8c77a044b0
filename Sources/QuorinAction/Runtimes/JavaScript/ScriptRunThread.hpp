#pragma once

#include <functional>

namespace app {

/// Where one script evaluation runs: a worker thread of the process's script workers, which
/// stay between runs (a run starts no thread of its own once one waits). The caller blocks until
/// the work has returned, so whatever the work captures by reference outlives it.
class ScriptRunThread {
  public:
    ScriptRunThread() = delete;

    /// Runs `work` on a script worker and returns once it has returned; what `work` throws is
    /// rethrown here. Throws `std::system_error` when no worker can be started.
    static void runAndWait(const std::function<void()>& work);
};

}  // namespace app
