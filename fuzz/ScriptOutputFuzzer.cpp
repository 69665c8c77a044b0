// Script output is whatever a user's or an extension's program prints.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/Extensions/ShellResultMapper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)core::ShellResultMapper::actionResult(text, "com.example.fuzz");
    (void)core::ShellResultMapper::detectFileResult(text);
    return 0;
}
