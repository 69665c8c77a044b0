#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuorinAction/QuorinKit/QuorinKitText.hpp"

namespace app {

/// Looks up kit texts and fills their "%@" placeholders.
struct QuorinKitStrings {
    QuorinKitStrings() = delete;

    /// The key's text in `language`, its placeholders filled in order with `arguments`.
    static std::string text(QuorinKitText key, const std::vector<std::string>& arguments, QuorinLanguage language);
    static std::string text(QuorinKitText key, QuorinLanguage language) { return text(key, {}, language); }
    /// Fills each "%@" with the next argument, nothing once they run out; surplus arguments are
    /// ignored and inserted text is never searched again. Other "%" directives stay as they are.
    static std::string format(std::string_view templateText, const std::vector<std::string>& arguments);
};

}  // namespace app
