#include "QuorinAction/Runtimes/JavaScript/ScriptRunThread.hpp"

#include <thread>

namespace app {

namespace {

/// A thread joined when it goes, whatever happens around it.
class JoinedThread {
  public:
    explicit JoinedThread(const std::function<void()>& work) : thread_(work) {}
    ~JoinedThread() { thread_.join(); }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

  private:
    std::thread thread_;
};

}  // namespace

void ScriptRunThread::runAndWait(const std::function<void()>& work) { JoinedThread thread(work); }

}  // namespace app
