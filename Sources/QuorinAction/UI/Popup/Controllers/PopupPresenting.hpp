#pragma once

#include <filesystem>
#include <optional>

#include "Core/Selection/SelectionContext.hpp"

namespace app {

/// The popup window controller as the application shell uses it.
class PopupPresenting {
public:
    virtual ~PopupPresenting() = default;
    /// Shows the bar for a selection in its actions mode, with a new session.
    virtual void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable) = 0;
    /// A result card the user moved is showing (its mode is content).
    virtual bool isCardModal() const = 0;
    virtual std::optional<core::SelectionContext> currentContext() const = 0;
    /// The file shown in the result card, if any.
    virtual std::optional<std::filesystem::path> presentedFile() const = 0;
    virtual void setOnboardingVisible(bool visible) = 0;
};

}  // namespace app
