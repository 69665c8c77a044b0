#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/Posix.hpp"

namespace core {

/// Collects one output stream of a child (the read end of a pipe) into memory, keeping at most
/// `limit` bytes; beyond the cap it keeps reading and drops, so the child never blocks on a full
/// pipe. Owned and driven by one reader thread (the runner's poll loop), so it takes no lock.
class PipeAccumulator final {
  public:
    /// Takes ownership of `fd`, which must be non-blocking. No `limit` means no cap.
    PipeAccumulator(int fd, std::optional<std::int64_t> limit);
    PipeAccumulator(const PipeAccumulator&) = delete;
    PipeAccumulator& operator=(const PipeAccumulator&) = delete;

    /// The descriptor to poll; -1 once finished.
    int fd() const { return isFinished_ ? -1 : fd_.get(); }
    /// End of stream was reached, or `finish()` was called: no more bytes are taken in.
    bool isFinished() const { return isFinished_; }
    const std::string& data() const { return buffer_; }
    bool isTruncated() const { return truncated_; }

    /// Reads what is available now without waiting; end of stream finishes the collector.
    void readAvailable();
    /// Appends a chunk within the cap; a chunk that does not fit is cut and marks truncation.
    void append(std::string_view chunk);
    /// Takes what is left without waiting (a bounded drain) and closes the descriptor. The
    /// caller has already waited for end of stream as long as it wants to. Repeated calls only
    /// close again.
    void finish();

  private:
    UniqueFd fd_;
    std::optional<std::int64_t> limit_;
    std::string buffer_;
    bool isFinished_ = false;
    bool truncated_ = false;
};

}  // namespace core
