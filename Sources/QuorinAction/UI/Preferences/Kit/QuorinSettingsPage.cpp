#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"

namespace app {

QuorinSettingsPage::QuorinSettingsPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    // The page itself is no stop for the keyboard: its controls are, and the area scrolls to
    // the one that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    const int padding = static_cast<int>(QuorinSettingsMetrics::contentHorizontalPadding);
    centring->setContentsMargins(padding, padding, padding, padding);
    centring->setSpacing(0);
    column_ = new QWidget(content);
    column_->setMaximumWidth(static_cast<int>(QuorinSettingsMetrics::pageMaxWidth));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    parts_ = new QVBoxLayout(column_);
    parts_->setContentsMargins(0, 0, 0, 0);
    parts_->setSpacing(12);
    parts_->addStretch(1);
    // The column takes the room up to its 640, the two sides share what is left.
    centring->addStretch(1);
    centring->addWidget(column_, 100);
    centring->addStretch(1);
    setWidget(content);
}

void QuorinSettingsPage::addPart(QWidget* part) { parts_->insertWidget(parts_->count() - 1, part); }

}  // namespace app
