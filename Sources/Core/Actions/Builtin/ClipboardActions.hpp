#pragma once

#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"

namespace core {

/// The built-in clipboard actions. Each only returns a result for the application's result
/// handler; none touches the clipboard. Titles are localized at each read and the icons show the
/// title itself.

/// Copies the selection, with its rich representations when it has any.
class CopyAction final : public ConfigurableAction {
  public:
    CopyAction() = default;

    std::string id() const override { return "builtin.copy"; }
    std::string title() const override;
    ActionIcon icon() const override;
    ActionChrome chrome() const override;
    /// Any non-empty selection, blanks included.
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;
    std::string preferenceIconName() const override { return "doc.on.doc"; }
};

class CutAction final : public ConfigurableAction, public PasteRequiringAction {
  public:
    CutAction() = default;

    std::string id() const override { return "builtin.cut"; }
    std::string title() const override;
    ActionIcon icon() const override;
    ActionChrome chrome() const override;
    /// Any non-empty selection, blanks included.
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;
    std::string preferenceIconName() const override { return "scissors"; }
};

/// Pastes the clipboard into the target, whatever the selection.
class PasteAction final : public ConfigurableAction, public PasteRequiringAction {
  public:
    PasteAction() = default;

    std::string id() const override { return "builtin.paste"; }
    std::string title() const override;
    ActionIcon icon() const override;
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;
    std::string preferenceIconName() const override { return "doc.on.clipboard"; }
};

}  // namespace core
