#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/CustomAction.hpp"

namespace app {

/// What the new-custom-action page edits: the appearance, the kind and every kind's own fields,
/// kept side by side so that switching the kind loses nothing typed. No Qt.
struct NewCustomActionForm {
    enum class Kind { openURL, textSnippet, shellScript, javaScript };

    static constexpr const char* defaultURLTemplate = "https://duckduckgo.com/search?q={text}";
    static constexpr const char* sampleURLTemplate = "https://www.example.com/search?q={text}";
    static constexpr const char* defaultSnippet = "**{text}**";
    static constexpr const char* defaultShellScript = "echo \"$VELLOQ_TEXT\" | tr '[:lower:]' '[:upper:]'";
    static constexpr const char* defaultJavaScript = "function action(text) {\n    return text.toUpperCase();\n}";
    /// The symbol of the Text Snippet kind, here and on the custom actions page.
    static constexpr const char* snippetSymbol = "text.quote";
    static constexpr const char* fallbackSymbol = "plus";

    std::string title;
    std::string iconSymbol = fallbackSymbol;
    int displayMode = 0;  // 0 the icon, 1 the title as text
    Kind kind = Kind::openURL;
    bool locksKind = false;
    std::string urlTemplate = defaultURLTemplate;
    std::string snippetTemplate = defaultSnippet;
    std::string shellScript = defaultShellScript;
    std::string javaScript = defaultJavaScript;
    bool javaScriptIsAsync = false;
    bool replaceSelection = false;

    /// The form for a kind text, matched exactly, letter case included: none leaves the kind
    /// open; "snippet"/"textSnippet", "shell"/"shellScript", "js"/"javascript" fix theirs; any
    /// other text fixes Open URL.
    static NewCustomActionForm forKind(const std::optional<std::string>& kindText);

    static std::string symbol(Kind kind);

    /// The title without white space at either end; "Add Action" needs it non-empty.
    std::string trimmedTitle() const;
    bool canAdd() const { return !trimmedTitle().empty(); }

    /// The type of the chosen kind, its fields exactly as typed.
    core::CustomActionType type() const;
    /// The stored icon: the symbol as typed unless it is blank, then "plus".
    std::string storedIconName() const;

    /// "custom." and the first group of a new UUID, lower-cased; drawn again while `isTaken`
    /// answers yes (a few times at most, then the last draw stands).
    static std::string newActionID(const std::function<std::string()>& uuid,
                                   const std::function<bool(std::string_view)>& isTaken);

    /// The action "Add Action" saves; none while the title is blank.
    std::optional<core::CustomAction> build(std::shared_ptr<const core::CustomActionServices> services,
                                            std::string id) const;
    /// The icon text an action added in Text mode shows: the trimmed title; none in Icon mode.
    std::optional<std::string> iconTextOverride() const;
};

}  // namespace app
