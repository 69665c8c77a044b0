/*
 * Sets up a scrolling column that pages fill from top to bottom, and makes the small text buttons
 * used on them. A stretch at the end of the column takes up spare height and keeps the parts at
 * the top.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/SystemPageFrame.hpp"

#include <QVBoxLayout>

#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

SystemPageFrame::SystemPageFrame(QWidget* parent) : QScrollArea(parent), column_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    parts_ = new QVBoxLayout(column_);
    parts_->setContentsMargins(24, 16, 24, 16);
    parts_->setSpacing(20);
    parts_->addStretch(1);
    setWidget(column_);
}

// Inserts just before the closing stretch: the first part goes in at index 0 of a one-item layout,
// the second at index 1.
void SystemPageFrame::addPart(QWidget* part) { parts_->insertWidget(parts_->count() - 1, part); }

SettingsControlButton* makeCapsuleButton(const QString& text, DesktopAppearance& appearance, QWidget* parent) {
    auto* button = new SettingsControlButton({}, text, SettingsControlButton::Look{}, appearance, parent);
    button->setFont(SettingsDesignTokens::font(11.5, FontWeight::medium));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace app
