/*
 * Serves byte ranges of a dictionary's text, either straight from a plain file or out of a
 * compressed one. The constructor opens the descriptor and, for a `.dz` name, turns the gzip
 * header into a table of absolute chunk offsets and works out the length of the whole text. `read`
 * then maps a range to chunk numbers, has `inflateChunk` decompress each one, and trims and joins
 * the pieces. Both only read the members, and `pread` leaves the descriptor's position alone, so
 * concurrent reads do not disturb one another.
 */
#include "QuorinAction/Dictionary/DictionaryBody.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/Dictionary/ZlibLibrary.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr unsigned char kDictzipGzipFlagExtra = 4;
constexpr unsigned char kDictzipGzipFlagName = 8;
constexpr unsigned char kDictzipGzipFlagComment = 16;
constexpr unsigned char kDictzipGzipFlagHeaderCRC = 2;
// The gzip header's fixed part is 10 bytes; a chunk table of 65,535 entries fits in its extra
// field's 64 KiB, so the header never needs more than this.
constexpr std::size_t kDictzipHeaderReadLimit = 10 + 2 + 65535 + 2 * 65536;

core::Error bodyDamaged(const fs::path& file, const std::string& reason) {
    return core::Error(ZlibLibrary::errorDomain, 2,
                       core::L("The dictionary file ") + file.filename().string() + core::L(" is damaged: ") + reason);
}

// Gzip stores numbers low byte first, whatever the host's order: the bytes 0x34 0x12 give 0x1234.
// The caller makes sure that both bytes are there.
std::uint16_t dictzipLE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t dictzipLE32(const unsigned char* p) {
    // Each byte is widened before its shift: a byte of 0x80 or more, promoted to a signed int and
    // shifted by 24, would not fit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

/// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
std::string readBodyBytes(int fd, const fs::path& file, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const auto got = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw core::posixError(ZlibLibrary::errorDomain, "Reading " + file.string(), errno);
        }
        // Zero means the end of the file. The string is then cut to what was read, and callers
        // compare its size with what they asked for.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

DictionaryBody::DictionaryBody(const fs::path& file) : file_(file) {
    fd_.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_) throw core::posixError(ZlibLibrary::errorDomain, "Opening " + file.string(), errno);
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) throw core::posixError(ZlibLibrary::errorDomain, "Reading " + file.string(), errno);
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    // The name alone picks the format. A plain file is its own text, so its size is the text's
    // length and no chunk table is needed.
    if (file.extension() != ".dz") {
        size_ = fileSize;
        return;
    }
    compressed_ = true;
    const auto header = readBodyBytes(fd_.get(), file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kDictzipHeaderReadLimit)));
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    // Eighteen bytes are the 10-byte fixed header plus the 8-byte trailer, so nothing shorter can
    // be gzip. The check also covers the flags and the extra field's length, which are read next.
    if (header.size() < 18 || h[0] != 0x1f || h[1] != 0x8b || h[2] != 8) throw bodyDamaged(file, core::L("it is no gzip file."));
    const unsigned char flags = h[3];
    if ((flags & kDictzipGzipFlagExtra) == 0) throw bodyDamaged(file, core::L("it has no dictzip chunk table."));
    std::size_t at = 10;
    const std::size_t extraLength = dictzipLE16(h + at);
    at += 2;
    const std::size_t extraEnd = at + extraLength;
    if (extraEnd > header.size()) throw bodyDamaged(file, core::L("its header is cut short."));
    bool found = false;
    // A subfield is two id bytes, a two-byte length and its data. With `at` at 12 and a length of
    // 10, the data starts at 16 and the next subfield at 26.
    while (at + 4 <= extraEnd) {
        const std::size_t fieldLength = dictzipLE16(h + at + 2);
        const std::size_t fieldStart = at + 4;
        if (fieldStart + fieldLength > extraEnd) break;
        // dictzip's "RA" field: version, chunk length, chunk count, then each chunk's compressed size.
        if (h[at] == 'R' && h[at + 1] == 'A' && fieldLength >= 6) {
            chunkLength_ = dictzipLE16(h + fieldStart + 2);
            const std::size_t count = dictzipLE16(h + fieldStart + 4);
            // The field must be long enough for the count it claims, 12 bytes for 3 chunks, or the
            // loop below would read past it. A chunk length of zero would make `read` divide by
            // zero.
            if (dictzipLE16(h + fieldStart) != 1 || chunkLength_ == 0 || fieldLength < 6 + 2 * count) {
                throw bodyDamaged(file, core::L("its chunk table is not valid."));
            }
            chunkStarts_.reserve(count + 1);
            // The table holds sizes, and running sums turn them into starts: 100, 80 and 120 give
            // 0, 100, 180 and, as the end of the last chunk, 300.
            std::uint64_t compressedSize = 0;
            for (std::size_t i = 0; i < count; ++i) {
                chunkStarts_.push_back(compressedSize);
                compressedSize += dictzipLE16(h + fieldStart + 6 + 2 * i);
            }
            chunkStarts_.push_back(compressedSize);
            found = true;
        }
        at = fieldStart + fieldLength;
    }
    if (!found) throw bodyDamaged(file, core::L("it has no dictzip chunk table."));
    at = extraEnd;
    // The optional name and comment follow the extra field in this order, each ended by a zero
    // byte. Both have to be skipped to find where the compressed data begins.
    for (const unsigned char flag : {kDictzipGzipFlagName, kDictzipGzipFlagComment}) {
        if ((flags & flag) == 0) continue;
        while (at < header.size() && h[at] != 0) ++at;
        if (at >= header.size()) throw bodyDamaged(file, core::L("its header is cut short."));
        ++at;
    }
    if ((flags & kDictzipGzipFlagHeaderCRC) != 0) at += 2;
    // Only now is the header's length known, so the sums become file offsets: after a header of 40
    // bytes, 0, 100, 180, 300 turn into 40, 140, 220, 340.
    for (auto& start : chunkStarts_) start += at;
    // The chunks and the gzip trailer (CRC and length) must fit in the file.
    if (chunkStarts_.back() + 8 > fileSize) throw bodyDamaged(file, core::L("its chunks run past the end of the file."));
    const std::size_t count = chunkStarts_.size() - 1;
    // Without chunks the text is empty and `size_` stays 0. Returning here also keeps `count - 1`
    // below from wrapping around.
    if (count == 0) return;
    // The trailer holds the text's length modulo 2^32; the chunk count bounds it.
    const auto trailer = readBodyBytes(fd_.get(), file, fileSize - 4, 4);
    if (trailer.size() != 4) throw bodyDamaged(file, core::L("its header is cut short."));
    const std::uint64_t modulo = dictzipLE32(reinterpret_cast<const unsigned char*>(trailer.data()));
    // All chunks but the last are full and the last holds at least one byte: 3 chunks of 1000 mean
    // a text of 2001 to 3000 bytes. That span is far narrower than 2^32, so at most one length
    // fits the trailer.
    const std::uint64_t lowest = static_cast<std::uint64_t>(count - 1) * chunkLength_ + 1;
    const std::uint64_t highest = static_cast<std::uint64_t>(count) * chunkLength_;
    std::uint64_t size = modulo;
    while (size < lowest) size += std::uint64_t{1} << 32;
    if (size > highest) throw bodyDamaged(file, core::L("its length does not match its chunks."));
    size_ = size;
}

// `chunk` must be below the chunk count, because the next table entry is read as its end. `read`
// ensures this by checking its range against `size_` first.
std::string DictionaryBody::inflateChunk(std::size_t chunk) const {
    const auto& zlib = ZlibLibrary::shared();
    const auto start = chunkStarts_[chunk];
    const auto compressedLength = static_cast<std::size_t>(chunkStarts_[chunk + 1] - start);
    auto input = readBodyBytes(fd_.get(), file_, start, compressedLength);
    if (input.size() != compressedLength) throw bodyDamaged(file_, core::L("a chunk is cut short."));
    const std::uint64_t chunkStart = static_cast<std::uint64_t>(chunk) * chunkLength_;
    // Only the last chunk may be shorter: in a text of 2500 bytes with chunks of 1000, chunk 2
    // starts at 2000 and yields 500.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLength_, size_ - chunkStart));
    std::string output(expected, '\0');
    z_stream stream{};
    // Raw deflate: each chunk ends in a full flush, so it inflates on its own.
    if (zlib.inflateInit2_(&stream, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        throw bodyDamaged(file_, core::L("a chunk could not be decompressed."));
    }
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = zlib.inflate(&stream, Z_SYNC_FLUSH);
    const auto produced = output.size() - stream.avail_out;
    // Comes before the check, so that zlib's memory is released on the throwing path too.
    zlib.inflateEnd(&stream);
    // A chunk from the middle of the stream has no end marker, so Z_OK is a normal answer, and
    // Z_BUF_ERROR only says that no more progress was possible. The byte count shows whether the
    // chunk is complete.
    if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || produced != expected) {
        throw bodyDamaged(file_, core::L("a chunk could not be decompressed."));
    }
    return output;
}

std::string DictionaryBody::read(std::uint64_t offset, std::uint64_t length) const {
    // Compared by subtraction, because `offset + length` could wrap around for a huge length and
    // pass. The first test keeps `size_ - offset` from going below zero.
    if (offset > size_ || length > size_ - offset) throw bodyDamaged(file_, core::L("an entry lies past the end of the text."));
    if (length == 0) return {};
    if (!compressed_) {
        auto bytes = readBodyBytes(fd_.get(), file_, offset, static_cast<std::size_t>(length));
        if (bytes.size() != length) throw bodyDamaged(file_, core::L("an entry lies past the end of the text."));
        return bytes;
    }
    const auto first = static_cast<std::size_t>(offset / chunkLength_);
    // The last byte decides, not the one after it: with chunks of 1000, offset 1000 and length
    // 1000 need chunk 1 alone, not chunk 2.
    const auto last = static_cast<std::size_t>((offset + length - 1) / chunkLength_);
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (std::size_t chunk = first; chunk <= last; ++chunk) {
        const auto bytes = inflateChunk(chunk);
        const std::uint64_t chunkStart = static_cast<std::uint64_t>(chunk) * chunkLength_;
        // Only the first and last chunks are trimmed. With chunks of 1000, offset 950 and length
        // 100 take bytes 950 to 999 of chunk 0 and 0 to 49 of chunk 1.
        const auto from = static_cast<std::size_t>(chunk == first ? offset - chunkStart : 0);
        const auto to = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), offset + length - chunkStart));
        text.append(bytes, from, to - from);
    }
    return text;
}

}  // namespace app
