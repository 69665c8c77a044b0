#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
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
