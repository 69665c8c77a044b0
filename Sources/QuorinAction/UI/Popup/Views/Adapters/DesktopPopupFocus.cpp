/*
 * Answers the popup's focus questions from a front-application source, Qt's application state and
 * an activation callback, and does without the source or the callback when they are absent.
 */
#include "QuorinAction/UI/Popup/Views/Adapters/DesktopPopupFocus.hpp"

#include <QGuiApplication>

#include <unistd.h>

namespace app {

std::optional<core::RunningApplication> DesktopPopupFocus::frontmost() {
    if (!front_) return std::nullopt;
    auto front = front_->frontmost();
    if (front && front->processIdentifier == ::getpid()) return std::nullopt;  // never ours
    return front;
}

bool DesktopPopupFocus::isOwnApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void DesktopPopupFocus::reactivate(const core::RunningApplication& application) {
    // The callback's success flag is dropped, so callers cannot learn whether activation worked.
    if (activate_) activate_(application);
}

}  // namespace app
