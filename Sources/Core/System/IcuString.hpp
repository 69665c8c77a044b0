#pragma once

// Private to Core's sources: conversions between UTF-8 and ICU strings. Public headers never
// include ICU.
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace core::icustring {

inline icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace core::icustring
