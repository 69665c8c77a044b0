#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Selection/Geometry.hpp"

namespace app {

/// What the toast view shows: the feedback, whether it offers its cancel action ("Cancel Task"
/// on hover) and the minimum width it keeps.
struct ToastViewContent {
    core::StatusFeedback feedback;
    bool cancellable = false;
    std::optional<double> reservedWidth = std::nullopt;

    bool operator==(const ToastViewContent&) const = default;
};

/// The toast's borderless panel and its view, as the toast controller drives them. It never
/// takes the keyboard. Logical pixels, origin top left. Main thread only.
class ToastPanelPort {
public:
    using OnHover = std::function<void(bool inside)>;
    using OnCancel = std::function<void()>;
    using OnClick = std::function<void()>;

    virtual ~ToastPanelPort() = default;
    /// Installs the view for `content` and lays it out; answers its fitting size (the reserved
    /// width applied). The view reports the pointer entering and leaving through `onHover`, a
    /// click on a cancellable toast through `onCancel` and any other click through `onClick`.
    virtual core::Size setContent(const ToastViewContent& content, OnHover onHover, OnCancel onCancel,
                                  OnClick onClick) = 0;
    /// Back to the empty view.
    virtual void clearContent() = 0;
    /// The width of `text` in the toast's text font at `pixelSize`.
    virtual double textWidth(const std::string& text, double pixelSize) const = 0;
    /// The panel's frame; the view sits `inset` inside it on every side (room for its shadow).
    virtual void setFrame(const core::Rect& frame, double inset) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

}  // namespace app
