#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Core/Actions/ActionContext.hpp"

namespace core {

/// The environment through which a script learns the selection: its text, rich forms, match,
/// source application and the user's locale. Standard input carries the text as well, whole.
class ScriptEnvironment {
  public:
    using Variables = std::map<std::string, std::string>;

    ScriptEnvironment() = delete;

    static constexpr std::string_view text = "VELLOQ_TEXT";
    static constexpr std::string_view html = "VELLOQ_HTML";
    static constexpr std::string_view rtf = "VELLOQ_RTF";
    static constexpr std::string_view matched = "VELLOQ_MATCHED";
    /// Followed by 1, 2, ... for the captures of the match.
    static constexpr std::string_view capturePrefix = "VELLOQ_CAPTURE_";
    static constexpr std::string_view bundleID = "VELLOQ_BUNDLE_ID";
    static constexpr std::string_view actionID = "VELLOQ_ACTION_ID";
    static constexpr std::string_view locale = "VELLOQ_LOCALE";
    static constexpr std::string_view language = "VELLOQ_LANGUAGE";
    static constexpr std::string_view extensionDataDirectory = "QUORIN_EXTENSION_DATA_DIR";
    /// Every variable of ours starts with it.
    static constexpr std::string_view ownPrefix = "VELLOQ_";

    /// The application's own environment.
    static Variables inherited();

    /// `inherited` without any variable of ours: every "VELLOQ_" one and the extension data
    /// folder, so nothing the application was started with can pose as the selection.
    static Variables withoutOwn(Variables inherited);

    /// `inherited` with the selection's variables set: text, HTML and RTF when the selection has them, the matched text
    /// (the text without a match), the source application, one variable per capture (an empty
    /// capture gives an empty value), locale and language ("en" when the locale names none).
    /// Inherited HTML and RTF are removed when the selection has none; other variables stay.
    /// An environment string cannot hold a NUL byte: NULs are dropped from every value, as a
    /// shell drops them when it reads text into a variable.
    static Variables forSelection(const ActionContext& context, Variables inherited);

    /// Sets one variable the same way (NULs dropped).
    static void set(Variables& variables, std::string_view name, std::string_view value);

    /// Leaves out, and logs, every variable longer than the kernel takes in one string, so an
    /// oversized selection does not stop the script from starting; it still reads the whole
    /// text on standard input.
    static void leaveOutOversized(Variables& variables);
};

}  // namespace core
