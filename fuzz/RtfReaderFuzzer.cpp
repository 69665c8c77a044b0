// RTF comes from whatever another application put on the clipboard.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Gleaner/RtfReader.hpp"
#include "Gleaner/SelectionResult.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)gleaner::RtfReader::plainText(bytes);
    // The same bytes behind the header, so the reader gets past its first check.
    std::string document = "{\\rtf1 ";
    document.append(bytes);
    (void)gleaner::RtfReader::plainText(document);
    (void)gleaner::SelectionResult::plainTextFromRTF(document);
    return 0;
}
