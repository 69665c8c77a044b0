#pragma once

#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"

namespace app {

/// The built-in translation action. It needs an on-device translation service, which this
/// platform does not have: it is never offered and does nothing, but keeps its place, title and
/// settings in the catalogue.
class TranslateAction final : public core::ConfigurableAction {
public:
    std::string id() const override { return "builtin.translate"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("translate"); }
    core::ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "translate"; }
    std::vector<std::string> keywords() const override;
    /// Never: no on-device translation.
    bool isEnabled(const core::ActionContext&) const override { return false; }
    /// `none`.
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }
};

}  // namespace app
