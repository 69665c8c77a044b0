/*
 * Fetches a kit text in the asked language and fills its placeholders in a single pass from left
 * to right.
 */
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

std::string QuorinKitStrings::text(QuorinKitText key, const std::vector<std::string>& arguments,
                                   QuorinLanguage language) {
    return format(QuorinKitTexts::text(key, language), arguments);
}

std::string QuorinKitStrings::format(std::string_view templateText, const std::vector<std::string>& arguments) {
    std::string result;
    std::size_t index = 0;
    std::string_view rest = templateText;
    while (true) {
        const auto at = rest.find("%@");
        if (at == std::string_view::npos) {
            result += rest;
            return result;
        }
        result += rest.substr(0, at);
        if (index < arguments.size()) result += arguments[index++];
        // Steps past the two characters of the placeholder. With one argument "a", "%@ and %@"
        // becomes "a and ".
        rest = rest.substr(at + 2);
    }
}

}  // namespace app
