// HTML comes from whatever another application put on the clipboard.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Gleaner/SelectionResult.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    (void)gleaner::SelectionResult::hasBlockTags(html);
    (void)gleaner::SelectionResult::plainTextFromHTML(html);
    return 0;
}
