#pragma once

#include <string_view>
#include <utility>

#include "Core/System/Error.hpp"

namespace core {

/// A file descriptor with one owner, closed when the owner goes. Movable, not copyable.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    /// Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    /// Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

/// The error for a failed system call: `domain`, the error number as code, and
/// "<what>: <the system's description of the number>" as description.
Error posixError(std::string_view domain, std::string_view what, int error);

/// Gives the free pages of the heap (every thread's) back to the system, where the C library
/// can; a large block that was freed otherwise stays resident for good. Costs a walk of the
/// heap: for after work that freed much, not for a hot path.
void returnFreedHeapMemory() noexcept;

}  // namespace core
