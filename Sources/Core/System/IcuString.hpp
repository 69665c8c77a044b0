#pragma once

// Private to Core's sources: conversions between UTF-8 and ICU strings. Public headers never
// include ICU.
#include <memory>
#include <string>
#include <string_view>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace core::icustring {

inline icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

/// A character (grapheme cluster) break iterator of the root locale over UTF-8 text, working in
/// byte offsets. The text must outlive the iterator; nothing when ICU cannot make one.
inline std::unique_ptr<icu::BreakIterator> characterIterator(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) return nullptr;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) iterator->setText(text, status);  // keeps its own shallow clone
    utext_close(text);
    if (U_FAILURE(status)) return nullptr;
    return iterator;
}

}  // namespace core::icustring
