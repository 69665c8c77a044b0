#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// What floating panels ask of the window system beyond what the toolkit offers: staying above
/// other windows on every desktop, letting clicks through where they show nothing, and knowing
/// whether a compositing manager draws translucency (without one, a panel shapes itself).
/// Main thread.
class WindowLayer {
public:
    using WindowId = std::uint64_t;

    virtual ~WindowLayer() = default;

    /// Asks the window manager to keep a top-level window above the others, sticky and on all
    /// desktops; a window not mapped yet gets these as its initial state.
    virtual void makeFloating(WindowId window) = 0;
    /// The part of the window that takes pointer input, in window coordinates; clicks elsewhere
    /// reach what lies below. None: the whole window.
    virtual void setInputRegion(WindowId window, const std::optional<std::vector<core::Rect>>& region) = 0;
    /// Whether a compositing manager runs; set again on every change.
    virtual const core::Published<bool>& compositorPresent() const = 0;
};

}  // namespace app
