#include "Core/System/Posix.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string.h>
#include <unistd.h>

#include <string>

namespace core {

void UniqueFd::reset(int fd) noexcept {
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Error posixError(std::string_view domain, std::string_view what, int error) {
    const char* reason = ::strerrordesc_np(error);
    return Error(std::string(domain), error,
                 std::string(what) + ": " + (reason ? reason : "unknown error " + std::to_string(error)));
}

void returnFreedHeapMemory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace core
