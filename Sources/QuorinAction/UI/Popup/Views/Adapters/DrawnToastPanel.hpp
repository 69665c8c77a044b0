/*
 * Holds a toast's window, view and mouse setting behind the panel port. The window pointer records
 * whether anything has been made yet, and ensureView fills it and the view together.
 */
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "Core/Settings/SettingsStore.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelPort.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DrawnPopup.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/ToastView.hpp"

namespace app {

/// The toast's floating window and view, made at the first toast.
class DrawnToastPanel final : public ToastPanelPort {
public:
    DrawnToastPanel(core::SettingsStore& settings, std::shared_ptr<DrawnPopup> popup, WindowLayer* layer)
        : settings_(settings), popup_(std::move(popup)), layer_(layer) {}

    core::Size setContent(const ToastViewContent& content, OnHover onHover, OnCancel onCancel, OnClick onClick) override;
    void clearContent() override;
    double textWidth(const std::string& text, double pixelSize) const override;
    void setFrame(const core::Rect& frame, double inset) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;

private:
    ToastView& ensureView();
    void applyClickable();

    // Held by reference, so the store must outlive the panel; setContent reads the appearance from
    // it anew for each toast.
    core::SettingsStore& settings_;
    std::shared_ptr<DrawnPopup> popup_;
    WindowLayer* layer_;
    std::unique_ptr<PopupFloatingWindow> window_;
    // Becomes null by itself if the view is destroyed, which clearContent checks.
    QPointer<ToastView> view_;
    // Starts true, so a window placed before any setIgnoresMouseEvents call gets an empty
    // clickable region.
    bool ignoresMouse_ = true;
};

}  // namespace app
