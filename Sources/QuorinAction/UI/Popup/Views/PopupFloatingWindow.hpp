#pragma once

#include <QRegion>
#include <QWidget>

#include <optional>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Core/System/Subject.hpp"

namespace app {

class WindowLayer;

/// The window of the sub-bar, the toast and the tooltip: like the popup panel it floats above
/// every window without ever taking the keyboard (a tool window that bypasses the window
/// manager), is translucent with a compositing manager and shaped to its surface without one.
/// Its content widget fills it. Pointer input goes to `clickableRegion` only (none: nowhere),
/// so a tooltip or a toast that lets clicks through takes none. Frames are logical pixels,
/// origin top-left. Main thread.
class PopupFloatingWindow final : public QWidget {
    Q_OBJECT

public:
    /// `title` names the window for tests and window lists; `layer` may be null.
    PopupFloatingWindow(const QString& title, WindowLayer* layer);
    ~PopupFloatingWindow() override;

    /// The content, owned by the window and kept at its size.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setFrame(const core::Rect& frame);
    core::Rect frame() const { return frame_; }
    /// On screen above the others without taking the keyboard.
    void orderFront();
    void orderOut();
    /// Where the pointer is taken, in window coordinates; an empty list lets every click through.
    void setClickableRegion(std::vector<core::Rect> region);
    /// The visible surface in window coordinates, for the shape without a compositor.
    void setSurfaceShape(QRegion shape);
    bool isTranslucent() const { return compositor_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyInputRegion();
    void applyShape();

    WindowLayer* layer_;
    QWidget* content_ = nullptr;
    core::Rect frame_{};
    std::vector<core::Rect> clickable_;
    QRegion shape_;
    bool compositor_ = false;
    core::Subscription compositorSubscription_;
};

}  // namespace app
