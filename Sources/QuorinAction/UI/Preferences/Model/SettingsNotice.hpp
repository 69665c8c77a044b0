#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

/// One notice at the top of the Settings window's detail area: a banner, or a confirmation
/// whose confirm button runs `onConfirm` on the main thread.
struct SettingsNotice {
    enum class Style { info, error, destructiveConfirmation };

    std::string id;  // a new UUID for every notice made
    std::string title;
    std::string message;
    Style style = Style::info;
    std::optional<std::string> confirmTitle;  // the confirm button's label
    std::function<void()> onConfirm;

    /// A notice with a fresh id.
    SettingsNotice(std::string title, std::string message, Style style,
                   std::optional<std::string> confirmTitle = std::nullopt, std::function<void()> onConfirm = {});

    bool isConfirmation() const { return static_cast<bool>(onConfirm); }
};

}  // namespace app
