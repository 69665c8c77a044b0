#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/System/Posix.hpp"

namespace app {

/// The definitions file of a dictd database, read at given byte ranges of its text: a dictzip
/// file (".dict.dz", gzip with a table of independently compressed chunks, so a range costs the
/// chunks it spans) or a plain ".dict". Thread-safe: every read is positioned and self-contained.
class DictionaryBody final {
public:
    /// Opens the file and reads its chunk table. Throws `core::Error` (domain
    /// `ZlibLibrary::errorDomain`) when it cannot be opened or is no dictzip file.
    explicit DictionaryBody(const std::filesystem::path& file);
    DictionaryBody(DictionaryBody&&) noexcept = default;
    DictionaryBody& operator=(DictionaryBody&&) noexcept = default;

    /// The length of the whole text in bytes.
    std::uint64_t size() const { return size_; }

    /// `length` bytes of the text from `offset`. Throws `core::Error` for a range past the end
    /// or a damaged chunk.
    std::string read(std::uint64_t offset, std::uint64_t length) const;

private:
    std::string inflateChunk(std::size_t chunk) const;

    std::filesystem::path file_;
    core::UniqueFd fd_;
    bool compressed_ = false;
    std::uint64_t size_ = 0;
    /// Uncompressed bytes per chunk, and where each compressed chunk starts (one more entry: the end).
    std::uint32_t chunkLength_ = 0;
    std::vector<std::uint64_t> chunkStarts_;
};

}  // namespace app
