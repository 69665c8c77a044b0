#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

/// One offer to send the typed text to the AI, as the palette lists it after the actions.
struct PalettePromptRow {
    enum class Kind { apply, ask, save };

    Kind kind = Kind::apply;
    std::string title;

    bool operator==(const PalettePromptRow&) const = default;
};

/// Where the palette gets its prompt rows, their titles and the typed instruction; the AI
/// prompt functions stand behind it.
class PalettePromptSource {
public:
    virtual ~PalettePromptSource() = default;
    /// The rows for the typed text, in the order they show; empty while an action matched.
    virtual std::vector<PalettePromptRow> rows(const std::string& query, bool aiEnabled, bool anyActionMatched) const = 0;
    /// The typed text as the instruction the AI gets (white-space runs made one space, trimmed).
    virtual std::string instruction(const std::string& query) const = 0;
    /// The secondary footer title of a prompt row or AI action.
    virtual std::string secondaryActionTitle(std::optional<bool> canPaste) const = 0;
};

}  // namespace app
