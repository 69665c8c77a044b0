#include "QuorinAction/UI/Popup/FilePreviews/TextFilePreview.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Core/System/Text.hpp"

namespace app {

namespace {

/// The length a sequence starting with this lead byte has; 0 for a continuation or invalid byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::string_view TextFilePreview::withoutIncompleteTail(std::string_view bytes) {
    // A sequence is at most four bytes: look back at most three continuation bytes for its lead.
    std::size_t continuation = 0;
    for (std::size_t i = bytes.size(); i > 0 && continuation < 4; --i) {
        const auto byte = static_cast<unsigned char>(bytes[i - 1]);
        if ((byte & 0xC0) == 0x80) {
            ++continuation;
            continue;
        }
        const std::size_t length = sequenceLength(byte);
        if (length > 1 && continuation + 1 < length) return bytes.substr(0, i - 1);
        break;
    }
    return bytes;
}

TextFilePreview TextFilePreview::decode(std::string bytes, bool truncated) {
    TextFilePreview preview;
    preview.truncated = truncated;
    if (truncated) bytes.resize(withoutIncompleteTail(bytes).size());
    if (!core::text::isValidUTF8(bytes)) {
        preview.failed = true;
        return preview;
    }
    preview.text = std::move(bytes);
    return preview;
}

TextFilePreview TextFilePreview::read(const std::filesystem::path& file) {
    TextFilePreview failure;
    failure.failed = true;
    // Non-blocking open: a FIFO at that path must not hold the worker.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failure;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return failure;
    }
    std::string bytes(maxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // What came before a read error may end anywhere: show nothing rather than part.
            filled = 0;
            break;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const bool truncated = filled > maxBytes;
    bytes.resize(truncated ? maxBytes : filled);
    return decode(std::move(bytes), truncated);
}

}  // namespace app
