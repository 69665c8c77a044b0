#pragma once

#include <string>
#include <string_view>

#include "Core/System/Localization.hpp"

namespace app {

/// The localized text of `key` with its "%@" taken by `value`.
inline std::string localizedWith(std::string_view key, std::string_view value) {
    auto text = core::L(key);
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace app
