#pragma once

#include <optional>

#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

namespace testsupport {

/// No frontmost application, for a tray menu that names none.
struct NoFrontmost final : app::FrontmostApplicationSource {
    std::optional<core::RunningApplication> frontmost() override { return std::nullopt; }
};

/// Menu commands that do nothing.
struct NoMenuActions final : app::StatusMenuActions {
    void showPreferences(std::optional<app::PreferenceTab>) override {}
    void checkForUpdates() override {}
    void openReportIssue() override {}
    void quit() override {}
    void setAIEnabled(bool) override {}
};

}  // namespace testsupport
