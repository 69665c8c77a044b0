#pragma once

#include <string>

#include "Core/Actions/Action.hpp"

namespace app {

class AIServiceManager;

/// The catalogue entry of one AI preset. It does not run the preset: the popup recognises it
/// by its `ai` source, looks the preset up and streams the answer itself.
class AIAction final : public core::Action {
public:
    /// `presets` outlives the action (the process's manager in the application).
    AIAction(std::string presetID, std::string title, const AIServiceManager& presets);

    const std::string& presetID() const { return presetID_; }

    std::string id() const override;
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return iconForPreset(presetID_, title_); }
    core::ActionChrome chrome() const override;
    /// AI is on and the preset exists and is enabled; the context is not consulted.
    bool isEnabled(const core::ActionContext& context) const override;
    /// Success, doing nothing.
    core::ActionResult perform(const core::ActionContext& context) const override;

    /// A text icon: the title, else the default title of a default preset, else the id.
    static core::ActionIcon iconForPreset(const std::string& presetID, const std::string& title);

private:
    std::string presetID_;
    std::string title_;
    const AIServiceManager& presets_;
};

/// The fixed "AI Tools" entry, whose sub-actions are the AI preset actions.
class AIToolsAction final : public core::SubActionProviding {
public:
    static constexpr std::string_view actionID = "builtin.aiTools";

    explicit AIToolsAction(const AIServiceManager& presets) : presets_(presets) {}

    std::string id() const override { return std::string(actionID); }
    std::string title() const override;
    core::ActionIcon icon() const override;
    core::ActionChrome chrome() const override;
    /// Whether AI is on.
    bool isEnabled(const core::ActionContext& context) const override;
    core::ActionResult perform(const core::ActionContext& context) const override;
    /// The AI preset actions among `actions`, in their order; when there are none, one action
    /// for each enabled preset.
    core::ActionList subActions(const core::ActionList& actions) const override;

private:
    const AIServiceManager& presets_;
};

}  // namespace app
