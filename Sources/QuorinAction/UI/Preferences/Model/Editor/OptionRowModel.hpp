#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Actions/ExtensionOption.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"

namespace app {

/// One row of an action's option form: the value it shows (read once, when the row is made;
/// afterwards only its own edits change it) and how each edit is stored. Every edit is written
/// at once. A secret goes only to the option store (the keyring); when the store refuses it,
/// the row keeps the value it had and says so. A secret is never offered for copying. The
/// store is borrowed and outlives the row. Main thread.
class OptionRowModel final {
public:
    /// The control a row shows.
    enum class Control { text, toggle, choice, secret };
    struct Choice {
        std::string value;
        std::string label;
        bool operator==(const Choice&) const = default;
    };

    OptionRowModel(std::string actionID, core::ExtensionOption option, core::ActionOptionReading& reader,
                   core::ActionOptionWriting& writer, bool isMissing = false);

    /// The built-in search action's "url" option, which gets the engine row instead.
    static bool isSearchEngineRow(std::string_view actionID, const core::ExtensionOption& option);
    /// The text a choice value is shown as.
    static std::string choiceDisplayLabel(std::string_view value);

    const core::ExtensionOption& option() const { return option_; }
    Control control() const;
    /// Whether the row is marked "Required" (with its control outlined).
    bool isMissing() const { return isMissing_; }
    const std::string& storedValue() const { return storedValue_; }
    /// A switch is on only for the exact text "true".
    bool isOn() const { return storedValue_ == "true"; }
    std::vector<Choice> choices() const;
    bool isSecretRevealed() const { return secretRevealed_; }
    const std::optional<std::string>& secretError() const { return secretError_; }

    /// Stores the new value; a refused secret keeps the old one and sets `secretError`.
    void write(const std::string& value);
    void setOn(bool on) { write(on ? "true" : "false"); }
    void toggleSecretRevealed() { secretRevealed_ = !secretRevealed_; }

    /// The context menu: "Paste" always; "Copy" only for a non-empty value that is not a
    /// secret; "Clear" for any non-empty value.
    bool offersCopy() const;
    bool offersClear() const { return !storedValue_.empty(); }
    /// The clipboard's text (none: it holds none). A secret is trimmed of white space and line
    /// breaks; an empty result changes nothing.
    void paste(const std::optional<std::string>& clipboardText);
    /// What "Copy" puts on the clipboard; never a secret.
    std::optional<std::string> copyText() const;
    void clear() { write(std::string()); }

private:
    std::string actionID_;
    core::ExtensionOption option_;
    core::ActionOptionReading& reader_;
    core::ActionOptionWriting& writer_;
    bool isMissing_;
    std::string storedValue_;
    bool secretRevealed_ = false;
    std::optional<std::string> secretError_;
};

/// The search action's engine row: a preset, or a template of the user's own.
class SearchEngineRowModel final {
public:
    struct Preset {
        std::string id;
        bool operator==(const Preset&) const = default;
    };
    struct Custom {
        bool operator==(const Custom&) const = default;
    };
    using Selection = std::variant<Preset, Custom>;

    SearchEngineRowModel(std::string actionID, core::ExtensionOption option, core::ActionOptionReading& reader,
                         core::ActionOptionWriting& writer, bool isMissing = false);

    /// The preset whose template is exactly `value`, else custom.
    static Selection initialSelection(const std::string& value);
    /// The example shown in an empty custom field.
    static std::string templatePlaceholder() { return "https://www.example.com/search?q={query}"; }

    const core::ExtensionOption& option() const { return option_; }
    bool isMissing() const { return isMissing_; }
    const Selection& selection() const { return selection_; }
    bool isCustom() const { return std::holds_alternative<Custom>(selection_); }
    const std::string& customTemplate() const { return customTemplate_; }
    /// The picker's entries: each preset's id and name in order, then "custom" and "Custom...".
    static std::vector<std::pair<std::string, std::string>> pickerEntries();
    static constexpr std::string_view customEntryID = "custom";
    std::string pickerSelectionID() const;

    /// Choosing a preset stores its template; choosing custom stores nothing.
    void select(const Selection& selection);
    void selectPickerEntry(const std::string& id);
    /// Every edit of the custom field is stored.
    void editTemplate(const std::string& text);
    /// The clipboard's text goes in unchanged, even when empty; none changes nothing.
    void paste(const std::optional<std::string>& clipboardText);
    bool offersCopy() const { return !customTemplate_.empty(); }
    void clear() { editTemplate(std::string()); }

private:
    std::string actionID_;
    core::ExtensionOption option_;
    core::ActionOptionWriting& writer_;
    bool isMissing_;
    Selection selection_;
    std::string customTemplate_;
};

}  // namespace app
