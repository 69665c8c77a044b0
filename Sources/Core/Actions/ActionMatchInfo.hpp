#pragma once

#include <optional>
#include <string>
#include <vector>

namespace core {

/// The text an action matched.
struct ActionMatchInfo {
    std::string text;                        // the text that was examined
    std::string matchedText;                 // the matched part of it
    std::vector<std::string> captures = {};  // capture groups of a regular-expression match, in group order
    std::optional<std::string> sourceBundleID = std::nullopt;  // the application the text came from

    bool operator==(const ActionMatchInfo&) const = default;
};

}  // namespace core
