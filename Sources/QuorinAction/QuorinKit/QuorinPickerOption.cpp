/*
 * Finds the title to show for a picker's stored value by a linear search that compares only the
 * options' value field.
 */
#include "QuorinAction/QuorinKit/QuorinPickerOption.hpp"

#include <algorithm>

namespace app {

std::string QuorinPickerOptions::label(std::string_view value,
                                       const std::vector<QuorinPickerOption>& options) {
    const auto found = std::ranges::find(options, value, &QuorinPickerOption::value);
    return found == options.end() ? std::string() : found->title;
}

}  // namespace app
