#pragma once

// Private to the built-in actions' sources (it includes ICU).

#include <string_view>

#include <unicode/uchar.h>

#include "Core/System/Text.hpp"

namespace core::builtintext {

/// Whether any scalar is a letter (Unicode general category L), in any script.
inline bool containsLetter(std::string_view text) {
    for (const char32_t scalar : text::scalars(text)) {
        if ((U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_L_MASK) != 0) return true;
    }
    return false;
}

}  // namespace core::builtintext
