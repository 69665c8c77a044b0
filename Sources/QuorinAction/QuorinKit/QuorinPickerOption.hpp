#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

/// One choice of a kit picker: the value it stands for (an identifier, e.g. a raw enum value)
/// and the title shown for it.
struct QuorinPickerOption {
    std::string value;
    std::string title;
    bool operator==(const QuorinPickerOption&) const = default;
};

struct QuorinPickerOptions {
    QuorinPickerOptions() = delete;

    /// The title of the first option whose value is `value`; empty when none is.
    static std::string label(std::string_view value, const std::vector<QuorinPickerOption>& options);
};

}  // namespace app
