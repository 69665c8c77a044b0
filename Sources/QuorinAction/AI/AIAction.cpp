/*
 * Supplies the catalogue entries for AI: one action per preset and a parent entry that lists them.
 * Both hold a reference to the preset manager and ask it each time whether they are enabled, so a
 * switch there shows at once in existing actions. An action's title is a copy taken at
 * construction, so a rename needs a new action.
 */
#include "QuorinAction/AI/AIAction.hpp"

#include <array>
#include <utility>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

namespace {

// Keyed by preset id; the English title is the key passed to the localisation lookup.
constexpr std::array<std::pair<std::string_view, const char*>, 8> kDefaultTitles = {{
    {"proofread", "Proofread"},
    {"rewrite", "Rewrite"},
    {"summarize", "Summarize"},
    {"explain", "Explain"},
    {"translate", "Translate"},
    {"fix_code", "Fix Code"},
    {"make_shorter", "Make Shorter"},
    {"formal_tone", "Formal Tone"},
}};

}  // namespace

AIAction::AIAction(std::string presetID, std::string title, const AIServiceManager& presets)
    : presetID_(std::move(presetID)), title_(std::move(title)), presets_(presets) {}

std::string AIAction::id() const { return std::string(AIServiceManager::actionIDPrefix) + presetID_; }

core::ActionChrome AIAction::chrome() const { return core::ActionChrome({.source = core::ActionChrome::Source::ai()}); }

bool AIAction::isEnabled(const core::ActionContext&) const {
    if (!presets_.isAIEnabled()) return false;
    // The first preset with this id decides. An action whose preset has left the list falls
    // through to false, so a leftover action is disabled.
    for (const auto& preset : presets_.presets()) {
        if (preset.id == presetID_) return preset.isEnabled;
    }
    return false;
}

core::ActionResult AIAction::perform(const core::ActionContext&) const { return core::result::Success{}; }

// With an empty title, "fix_code" gives the localised "Fix Code", while an id missing from the
// table is shown as it is.
core::ActionIcon AIAction::iconForPreset(const std::string& presetID, const std::string& title) {
    if (!title.empty()) return core::ActionIcon::text(title);
    for (const auto& [id, english] : kDefaultTitles) {
        if (id == presetID) return core::ActionIcon::text(core::L(english));
    }
    return core::ActionIcon::text(presetID);
}

std::string AIToolsAction::title() const { return core::L("AI Tools"); }

core::ActionIcon AIToolsAction::icon() const {
    return core::ActionIcon::symbol(std::string(core::Constants::defaultAIIconSymbol));
}

core::ActionChrome AIToolsAction::chrome() const { return core::ActionChrome({.launchesAI = true}); }

bool AIToolsAction::isEnabled(const core::ActionContext&) const { return presets_.isAIEnabled(); }

core::ActionResult AIToolsAction::perform(const core::ActionContext&) const { return core::result::Success{}; }

core::ActionList AIToolsAction::subActions(const core::ActionList& actions) const {
    core::ActionList found;
    for (const auto& action : actions) {
        // Each entry is dereferenced unchecked, so the list must hold no null pointers. Disabled
        // preset actions are kept too.
        if (core::ActionIdentity::isAIPreset(*action)) found.push_back(action);
    }
    if (!found.empty()) return found;
    // These actions are built anew on each call and are not registered here. They refer to the
    // same manager, which must outlive them.
    for (const auto& preset : presets_.enabledPresets()) {
        found.push_back(std::make_shared<AIAction>(preset.id, preset.title, presets_));
    }
    return found;
}

}  // namespace app
