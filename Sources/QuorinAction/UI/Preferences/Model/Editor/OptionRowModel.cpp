/*
 * Turns a stored option value into what a row shows, and edits into writes through writer_. In
 * OptionRowModel, setOn(), clear() and paste() all go through write(), which changes storedValue_
 * only after the store call returns. SearchEngineRowModel keeps a selection beside the template
 * text: picking a preset replaces the text, while editing the text leaves the selection alone.
 * Both read the store only in their constructors, so a change made elsewhere doesn't reach an
 * existing row.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/OptionRowModel.hpp"

#include <unicode/uchar.h>

#include "Core/Actions/Builtin/SearchAction.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

bool isSecret(const core::ExtensionOption& option) { return option.type == core::ExtensionOptionType::secret; }

}  // namespace

// storedValue_ is read through the members, because the parameters have been moved from by then.
// This relies on it being declared after actionID_, option_ and reader_.
OptionRowModel::OptionRowModel(std::string actionID, core::ExtensionOption option, core::ActionOptionReading& reader,
                               core::ActionOptionWriting& writer, bool isMissing)
    : actionID_(std::move(actionID)),
      option_(std::move(option)),
      reader_(reader),
      writer_(writer),
      isMissing_(isMissing),
      storedValue_(reader_.stringValue(actionID_, option_)) {}

bool OptionRowModel::isSearchEngineRow(std::string_view actionID, const core::ExtensionOption& option) {
    return actionID == "builtin.search" && option.identifier == "url";
}

std::string OptionRowModel::choiceDisplayLabel(std::string_view value) {
    const auto lower = core::text::lowercasedRoot(value);
    if (lower == "native") return core::L("Native (Default .ics)");
    if (lower == "busycal") return "BusyCal";
    if (lower == "fantastical") return "Fantastical";
    if (lower == "apple") return core::L("Apple Calendar");
    if (lower == "google") return core::L("Google Calendar");
    const auto scalars = core::text::scalars(value);
    // Past the fixed names, only a value that starts with a letter and has no capitals is
    // capitalised. "weekly" is changed, while "24h" and "iCal" are returned as they are, which
    // keeps deliberate spelling intact.
    if (scalars.empty() || !u_isalpha(static_cast<UChar32>(scalars.front()))) return std::string(value);
    for (const auto scalar : scalars) {
        if (u_isUUppercase(static_cast<UChar32>(scalar))) return std::string(value);
    }
    return core::text::capitalized(value);
}

OptionRowModel::Control OptionRowModel::control() const {
    switch (option_.type) {
        case core::ExtensionOptionType::string:
            return Control::text;
        case core::ExtensionOptionType::boolean:
            return Control::toggle;
        case core::ExtensionOptionType::multiple:
            // A multiple option with no list, or an empty one, would give a picker with nothing to
            // pick, so it gets a text field.
            return option_.options && !option_.options->empty() ? Control::choice : Control::text;
        case core::ExtensionOptionType::secret:
            return Control::secret;
    }
    return Control::text;
}

std::vector<OptionRowModel::Choice> OptionRowModel::choices() const {
    std::vector<Choice> result;
    if (!option_.options) return result;
    for (const auto& value : *option_.options) result.push_back({value, choiceDisplayLabel(value)});
    return result;
}

void OptionRowModel::write(const std::string& value) {
    if (!isSecret(option_)) {
        writer_.setStringValue(value, actionID_, option_);
        storedValue_ = value;
        secretError_.reset();
        return;
    }
    // Only a core::Error counts as a refusal; other exceptions pass through to the caller. On
    // refusal the early return leaves storedValue_ alone, so the row still shows what the store
    // holds. The message depends on the value because an empty one was a deletion.
    try {
        // An empty secret removes the stored one.
        writer_.setStringValue(value, actionID_, option_);
    } catch (const core::Error&) {
        secretError_ = value.empty() ? core::L("The secret couldn't be deleted. It's still saved.")
                                     : core::L("The secret couldn't be saved.");
        return;
    }
    storedValue_ = value;
    secretError_.reset();
}

bool OptionRowModel::offersCopy() const { return !storedValue_.empty() && !isSecret(option_); }

void OptionRowModel::paste(const std::optional<std::string>& clipboardText) {
    if (!clipboardText) return;
    const auto text = isSecret(option_) ? core::text::trim(*clipboardText) : *clipboardText;
    // Skipping empty text matters most for a secret: a clipboard of only spaces trims to nothing,
    // and writing that would delete the saved secret.
    if (!text.empty()) write(text);
}

std::optional<std::string> OptionRowModel::copyText() const {
    if (!offersCopy()) return std::nullopt;
    return storedValue_;
}

SearchEngineRowModel::SearchEngineRowModel(std::string actionID, core::ExtensionOption option,
                                           core::ActionOptionReading& reader, core::ActionOptionWriting& writer,
                                           bool isMissing)
    : actionID_(std::move(actionID)), option_(std::move(option)), writer_(writer), isMissing_(isMissing) {
    // Assigned in the body because the selection is derived from the template, yet selection_ is
    // declared, and so initialised, before customTemplate_.
    customTemplate_ = reader.stringValue(actionID_, option_);
    selection_ = initialSelection(customTemplate_);
}

SearchEngineRowModel::Selection SearchEngineRowModel::initialSelection(const std::string& value) {
    if (const auto preset = core::SearchEnginePreset::presetMatching(value)) return Preset{preset->id};
    return Custom{};
}

std::vector<std::pair<std::string, std::string>> SearchEngineRowModel::pickerEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& preset : core::SearchEnginePreset::all()) entries.emplace_back(preset.id, preset.displayName);
    entries.emplace_back(std::string(customEntryID), core::L("Custom..."));
    return entries;
}

std::string SearchEngineRowModel::pickerSelectionID() const {
    if (const auto* preset = std::get_if<Preset>(&selection_)) return preset->id;
    return std::string(customEntryID);
}

void SearchEngineRowModel::select(const Selection& selection) {
    selection_ = selection;
    const auto* preset = std::get_if<Preset>(&selection_);
    // Choosing custom leaves customTemplate_ as it was, so the field starts from the last preset's
    // URL and the stored value stays valid for it.
    if (!preset) return;
    if (const auto found = core::SearchEnginePreset::preset(preset->id)) {
        customTemplate_ = found->urlTemplate;
        writer_.setStringValue(customTemplate_, actionID_, option_);
    }
}

void SearchEngineRowModel::selectPickerEntry(const std::string& id) {
    if (id == customEntryID) return select(Custom{});
    select(Preset{id});
}

// The selection isn't worked out again here. Typing a preset's exact template keeps the row on
// custom until a new row is made from the stored value.
void SearchEngineRowModel::editTemplate(const std::string& text) {
    customTemplate_ = text;
    writer_.setStringValue(customTemplate_, actionID_, option_);
}

void SearchEngineRowModel::paste(const std::optional<std::string>& clipboardText) {
    if (clipboardText) editTemplate(*clipboardText);
}

}  // namespace app
