#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

/// One entry of an archive built in code; a name ending in "/" is a folder. `mode` sets the
/// Unix attributes, so a link entry (S_IFLNK, its target as data) can be written.
struct ZipEntry {
    std::string name;
    std::string data = {};
    std::optional<mode_t> mode = std::nullopt;
};

/// Writes the entries, names exactly as given (no tool in between that would clean them up).
inline void writeZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "zip_open " << error;
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(zip);
        const mode_t mode = entry.mode.value_or(entry.name.ends_with('/') ? (S_IFDIR | 0755) : (S_IFREG | 0644));
        zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

/// Rewrites a 32-bit field of every entry, at `centralOffset` in its central directory record
/// and `localOffset` in its local header; entries whose central value is 0 (folders) are left
/// alone when `onlyNonZero`.
inline void rewriteEntryField(const std::filesystem::path& archive, std::size_t centralOffset, std::size_t localOffset,
                              std::uint32_t value, bool onlyNonZero) {
    std::ifstream in(archive, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto u16 = [&bytes](std::size_t at) {
        return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto put32 = [&bytes](std::size_t at, std::uint32_t word) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((word >> (8 * i)) & 0xFF);
    };
    const auto end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    std::size_t entry = u32(end + 16);
    for (std::size_t i = 0, count = u16(end + 10); i < count; ++i) {
        ASSERT_EQ(bytes.compare(entry, 4, std::string("PK\x01\x02", 4)), 0);
        if (!onlyNonZero || u32(entry + centralOffset) != 0) {
            put32(entry + centralOffset, value);
            put32(u32(entry + 42) + localOffset, value);
        }
        entry += 46 + u16(entry + 28) + u16(entry + 30) + u16(entry + 32);
    }
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

/// Rewrites the uncompressed size every entry of the archive declares (central directory and
/// local headers), leaving the data as it is: an archive that lies about what it unpacks to.
inline void declareUncompressedSize(const std::filesystem::path& archive, std::uint32_t size) {
    rewriteEntryField(archive, 24, 22, size, false);
}

/// Rewrites the checksum every file entry declares, so its data fails the check.
inline void declareChecksum(const std::filesystem::path& archive, std::uint32_t crc) {
    rewriteEntryField(archive, 16, 14, crc, true);
}

/// Names in `folder` of installs, copies or extractions in progress.
inline std::vector<std::string> stagingLeftovers(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(".install_staging")) found.push_back(name);
    }
    return found;
}

}  // namespace testsupport
