#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace core {

/// Guesses from source code alone whether an action's code prints a text result, or only acts
/// (copies, opens, shows a toast, presses keys). Asked when neither the manifest entry nor its
/// manifest declares an output. Fixed patterns, each run with the regular-expression engine's
/// time and stack limits; a pattern that runs out of time counts as not matching. Pure; any
/// thread.
class ScriptOutputSniffers {
  public:
    ScriptOutputSniffers() = delete;

    static bool jsProducesText(std::string_view code);
    static bool appleScriptProducesText(std::string_view code);
    static bool shellProducesText(std::string_view code);

  private:
    /// The text from the "{" at `openBrace` through the "}" that closes it (or to the end of the
    /// text when none does); nothing when there is no "{" there. Braces in strings and comments
    /// count like any other.
    static std::optional<std::string_view> extractBracedBlock(std::string_view text, std::size_t openBrace);
    /// Whether the text echoes, prints, cats or copies something to standard output.
    static bool hasStdoutProducer(std::string_view text);
};

}  // namespace core
