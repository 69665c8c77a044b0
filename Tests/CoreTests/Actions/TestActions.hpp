/*
 * Gives tests two small actions and a builder for the context they are run with. One takes its
 * identity from the constructor and echoes the selected text as its result; the other reads its
 * answers from public fields at the time of the call, so a test can change them after
 * construction. Both report themselves enabled in any context.
 */
#pragma once

#include <string>
#include <utility>

#include "Core/Actions/Action.hpp"

namespace testsupport {

/// An action that supplies only what every action must; everything else keeps its default.
class MinimalAction : public core::Action {
  public:
    explicit MinimalAction(std::string id, core::ActionIcon icon = core::ActionIcon::symbol("star"))
        : id_(std::move(id)), icon_(std::move(icon)) {}

    std::string id() const override { return id_; }
    std::string title() const override { return "Title of " + id_; }
    core::ActionIcon icon() const override { return icon_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    // Echoing the selection lets a test see which context reached the action.
    core::ActionResult perform(const core::ActionContext& context) const override {
        return core::result::Text{context.selection.text};
    }

  private:
    std::string id_;
    core::ActionIcon icon_;
};

/// An action whose chrome, delivery and keywords are set by the test.
class ConfiguredAction : public core::ConfigurableAction {
  public:
    std::string actionId = "test.configured";
    core::ActionIcon actionIcon = core::ActionIcon::symbol("bolt");
    core::ActionChrome actionChrome;
    // Left empty, the action reports no delivery of its own.
    std::optional<core::ActionDelivery> actionDelivery;
    std::vector<std::string> actionKeywords;
    // Deliberately unrelated to actionIcon, so a test can tell this name from one derived from the
    // icon.
    std::string iconName = "configured-icon";

    std::string id() const override { return actionId; }
    std::string title() const override { return "Configured"; }
    core::ActionIcon icon() const override { return actionIcon; }
    core::ActionChrome chrome() const override { return actionChrome; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }
    std::optional<core::ActionDelivery> delivery() const override { return actionDelivery; }
    std::vector<std::string> keywords() const override { return actionKeywords; }
    std::string preferenceIconName() const override { return iconName; }
};

// Without a bundleID the context has no known source app. The function is inline because several
// test files include this header, and a plain definition would clash at link time.
inline core::ActionContext contextWithText(std::string text,
                                           std::optional<std::string> bundleID = std::nullopt) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    context.selection.sourceApp.bundleIdentifier = std::move(bundleID);
    return context;
}

}  // namespace testsupport
