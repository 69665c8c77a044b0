#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The refinements of one result card: the text they started from and the steps taken so far.
struct AIConversation {
    struct Step {
        std::string instruction;  // what the user asked
        std::string result;       // what that step produced

        bool operator==(const Step&) const = default;
    };

    std::string original;
    std::vector<Step> steps;  // oldest first

    static constexpr std::size_t originalLimit = 1500;
    static constexpr std::size_t instructionLimit = 300;
    static constexpr std::size_t historySteps = 5;

    /// The prompt for the next refinement: the new instruction first (unchanged), then a
    /// bounded history of the earlier steps marked as already applied.
    std::string followUpTask(std::string_view current) const;

    /// A copy with one more step at the end; this one is unchanged.
    AIConversation appending(std::string instruction, std::string result) const;

    /// The text trimmed; past `limit` characters (graphemes), its first `limit` characters
    /// trimmed again and followed by "…".
    static std::string clipped(std::string_view text, std::size_t limit);

    bool operator==(const AIConversation&) const = default;
};

}  // namespace app
