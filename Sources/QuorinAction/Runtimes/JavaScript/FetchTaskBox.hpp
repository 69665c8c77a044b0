#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace app {

/// One HTTP request a script's fetch started.
class FetchTask {
  public:
    virtual ~FetchTask() = default;
    virtual std::int64_t taskIdentifier() const = 0;
    /// Must not block; may be called from any thread.
    virtual void cancel() = 0;
};

/// The HTTP requests of one run. Once the run has ended (`finish`) or was stopped
/// (`cancelAll`), a request added late is cancelled at once. Requests are cancelled outside the
/// lock. Safe from any thread.
class FetchTaskBox {
  public:
    void add(std::shared_ptr<FetchTask> task);
    void remove(std::int64_t taskIdentifier);
    /// Ends the box and cancels every request kept.
    void cancelAll();
    /// Ends the box; requests still running are left to complete (their answers are dropped).
    void finish();
    bool isEnded() const;
    /// Requests kept: added and neither removed nor cancelled.
    std::size_t count() const;

  private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<FetchTask>> tasks_;
    bool ended_ = false;
};

}  // namespace app
