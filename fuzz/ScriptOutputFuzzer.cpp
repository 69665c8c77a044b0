// Script output is whatever a user's or an extension's program prints.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Core/Extensions/ShellResultMapper.hpp"

namespace {

// A folder of the fuzzer's own for the files an output may carry; emptied after every input so
// a long run does not fill the disk.
const std::filesystem::path& outputsDirectory() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "script-output-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()) ? pattern : std::string("/nonexistent"));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)core::ShellResultMapper::actionResult(text, "com.example.fuzz", outputsDirectory());
    (void)core::ShellResultMapper::detectFileResult(text);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outputsDirectory(), ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
    return 0;
}
