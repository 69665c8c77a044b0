/*
 * Converts RTF between Unicode text and bytes: data prefers one byte per character, and string
 * takes UTF-8 first and otherwise maps each byte to the character of that number.
 */
#include <unicode/utf8.h>

#include "Core/System/Text.hpp"
#include "Gleaner/PasteboardFlavor.hpp"

namespace gleaner::RichTextCoding {

std::optional<std::string> data(std::string_view rtf) {
    if (!core::text::isValidUTF8(rtf)) return std::nullopt;
    std::string latin1;
    latin1.reserve(rtf.size());
    const auto* s = reinterpret_cast<const uint8_t*>(rtf.data());
    const auto length = static_cast<int32_t>(rtf.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // One character above 0xFF makes the whole text go out as UTF-8, never a mix of both.
        if (c > 0xFF) return std::string(rtf);
        latin1.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return latin1;
}

std::optional<std::string> string(std::string_view bytes) {
    if (core::text::isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) out += core::text::fromScalar(byte);
    return out;
}

}  // namespace gleaner::RichTextCoding
