/*
 * Shows toasts in a floating window that is made on demand: setContent, setFrame and orderFront
 * create it through ensureView, while clearing, hiding and visibility queries do without it.
 * setContent returns the size of the drawn surface, from which a caller can choose the frame for
 * setFrame. setFrame then shapes the window to that surface and renews its clickable region.
 */
#include "QuorinAction/UI/Popup/Views/Adapters/DrawnToastPanel.hpp"

#include <QFont>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

core::Size DrawnToastPanel::setContent(const ToastViewContent& content, OnHover onHover, OnCancel onCancel,
                                       OnClick onClick) {
    auto& view = ensureView();
    view.setAppearance(ToastView::Appearance::read(settings_));
    // A toast that is not cancellable gets an empty cancel callback, even if the caller supplied
    // one.
    view.setToast(content.feedback, content.cancellable ? std::move(onCancel) : ToastPanelPort::OnCancel{},
                  content.reservedWidth, std::move(onHover), std::move(onClick));
    const auto surface = view.surfaceSize();
    return {surface.width(), surface.height()};
}

void DrawnToastPanel::clearContent() {
    if (view_) view_->setToast(core::StatusFeedback{});
}

double DrawnToastPanel::textWidth(const std::string& text, double pixelSize) const {
    return QtTextMeasurer().width(text, {pixelSize, QFont::Normal});
}

void DrawnToastPanel::setFrame(const core::Rect& frame, double inset) {
    ensureView().setInset(inset);
    // The frame must be set before applyClickable, which reads the size back from the window.
    window_->setFrame(frame);
    window_->setSurfaceShape(view_->surfaceRegion());
    applyClickable();
}

void DrawnToastPanel::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    // Without a window the flag is only stored, and setFrame applies it later.
    if (window_) applyClickable();
}

void DrawnToastPanel::orderFront() {
    ensureView();
    window_->orderFront();
}

void DrawnToastPanel::orderOut() {
    if (window_) window_->orderOut();
}

bool DrawnToastPanel::isVisible() const { return window_ && window_->isVisible(); }

ToastView& DrawnToastPanel::ensureView() {
    if (!window_) {
        popup_->prepare();
        window_ = std::make_unique<PopupFloatingWindow>(QStringLiteral("Velloq Toast"), layer_);
        view_ = new ToastView(popup_->look(), [] { return DesktopAppearance::shared().controlAccent(); });
        window_->setContent(view_);
    }
    return *view_;
}

void DrawnToastPanel::applyClickable() {
    const auto frame = window_->frame();
    if (ignoresMouse_) {
        window_->setClickableRegion({});
    } else {
        // The rectangle is relative to the window: a 300 by 40 frame at (500, 20) gives 300 by 40
        // at (0, 0).
        window_->setClickableRegion({core::Rect{{0, 0}, frame.size}});
    }
}

}  // namespace app
