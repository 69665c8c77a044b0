#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

/// When a bar's tooltip shows and hides. The bar hands it the text of the element under the
/// pointer (none when there is none) with the actions that show and hide the tooltip; the
/// popup's tooltip presenter decides the delays.
class TooltipTiming {
public:
    virtual ~TooltipTiming() = default;
    virtual void update(const std::optional<std::string>& text, std::function<void()> show,
                        std::function<void()> hide) = 0;
    /// Drops a pending or shown tooltip at once.
    virtual void reset(std::function<void()> hide) = 0;
};

/// Shows and hides at once: for the static preview and for tests.
class ImmediateTooltipTiming final : public TooltipTiming {
public:
    void update(const std::optional<std::string>& text, std::function<void()> show,
                std::function<void()> hide) override {
        if (text) {
            if (show) show();
        } else if (hide) {
            hide();
        }
    }
    void reset(std::function<void()> hide) override {
        if (hide) hide();
    }
};

}  // namespace app
