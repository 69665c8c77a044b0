#include "Core/Extensions/PipeAccumulator.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace core {
namespace {

// A pipe holds 64 KiB by default; one read per wake-up empties it.
constexpr std::size_t kReadChunk = 65536;
// The final drain is bounded: a descendant that keeps writing cannot hold the caller.
constexpr std::size_t kDrainChunk = 16384;
constexpr int kDrainReads = 256;

}  // namespace

PipeAccumulator::PipeAccumulator(int fd, std::optional<std::int64_t> limit) : fd_(fd), limit_(limit) {}

void PipeAccumulator::append(std::string_view chunk) {
    if (!limit_) {
        buffer_.append(chunk);
        return;
    }
    const std::int64_t room = *limit_ - static_cast<std::int64_t>(buffer_.size());
    if (room <= 0) {
        if (!chunk.empty()) truncated_ = true;
        return;
    }
    if (static_cast<std::int64_t>(chunk.size()) <= room) {
        buffer_.append(chunk);
        return;
    }
    buffer_.append(chunk.substr(0, static_cast<std::size_t>(room)));
    truncated_ = true;
}

void PipeAccumulator::readAvailable() {
    if (isFinished_ || !fd_) return;
    std::array<char, kReadChunk> chunk;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), chunk.data(), chunk.size());
        if (n > 0) {
            append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of stream, or an error that no further read will cure.
        isFinished_ = true;
        return;
    }
}

void PipeAccumulator::finish() {
    if (!fd_) return;
    if (!isFinished_) {
        isFinished_ = true;
        std::array<char, kDrainChunk> chunk;
        int reads = 0;
        while (reads < kDrainReads) {
            const ssize_t n = ::read(fd_.get(), chunk.data(), chunk.size());
            if (n > 0) {
                append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
                ++reads;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    fd_.reset();
}

}  // namespace core
