/*
 * Building blocks shared by settings pages: a side margin that centres a pane's content, a
 * scrolling page with a footer, an inline error box and a row that acts as one button. Centring is
 * done in two ways: the event filter recomputes margins on every resize of a pane it is given,
 * while the editor page leaves it to its layout's stretch factors. The error box and the row paint
 * only their frame, and their child labels and widgets do the rest.
 */
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsWindowGeometry.hpp"

namespace app {

namespace {

/// Keeps the pane's content margins at the centring margin as the pane resizes.
class PaneWidthFilter final : public QObject {
public:
    // The pane is also the filter's QObject parent, so the filter is deleted with it. It watches
    // the viewport, not the pane, because the viewport's width already leaves out a visible scroll
    // bar.
    PaneWidthFilter(QScrollArea* pane, int maxWidth) : QObject(pane), pane_(pane), maxWidth_(maxWidth) {
        pane->viewport()->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) apply();
        // The base class returns false, so the viewport still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        // Looked up each time, since the content can be set or replaced after the filter is
        // installed. Without content nothing happens until the next resize.
        auto* content = pane_->widget();
        if (!content) return;
        // With a viewport 800 wide and a maxWidth of 560, each side gets (800 - 560) / 2 = 120; at
        // 560 or less it gets 0.
        const int side = static_cast<int>(SettingsWindowGeometry::paneMargin(pane_->viewport()->width(), maxWidth_));
        auto margins = content->contentsMargins();
        if (margins.left() == side && margins.right() == side) return;
        content->setContentsMargins(side, margins.top(), side, margins.bottom());
    }

    QScrollArea* pane_;
    int maxWidth_;
};

const QColor inlineErrorOrange(255, 149, 0);

}  // namespace

void applySettingsPaneWidth(QScrollArea* pane, int maxWidth) { new PaneWidthFilter(pane, maxWidth); }

SettingsEditorPage::SettingsEditorPage(QWidget* content, QWidget* footer, int contentMaxWidth, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName("SettingsEditorPage");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(holder);
    column_->setMaximumWidth(contentMaxWidth);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(20, 18, 20, 18);
    stack->setSpacing(20);
    stack->addWidget(content);
    stack->addWidget(footer);
    // Takes the spare height, so that a short page stays at the top instead of spreading out.
    stack->addStretch(1);
    outer->addStretch(1);
    // The column claims 100 of 102 parts of the width until it reaches its maximum; what is left
    // is then shared equally. In a viewport 1000 wide with a maximum of 560, 440 remain and each
    // side gets 220.
    outer->addWidget(column_, 100);
    outer->addStretch(1);
    setWidget(holder);
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns this property on for the widget it is given.
    holder->setAutoFillBackground(false);
}

SettingsInlineError::SettingsInlineError(const QString& message, QWidget* parent) : QWidget(parent) {
    setObjectName("SettingsInlineError");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::icon("exclamationmark.triangle.fill").pixmap(16, 16));
    symbol->setAlignment(Qt::AlignTop);
    row->addWidget(symbol);
    text_ = new QLabel(message, this);
    text_->setWordWrap(true);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(text_, 1);
    setAccessibleName(message);
}

void SettingsInlineError::setMessage(const QString& message) {
    text_->setText(message);
    setAccessibleName(message);
}

QString SettingsInlineError::message() const { return text_->text(); }

void SettingsInlineError::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen 1 wide is centred on its path, so the half-pixel inset makes the border cover the
    // whole outermost pixel, from 0 to 1, instead of being cut in half by the widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    auto fill = inlineErrorOrange;
    fill.setAlphaF(0.12f);
    painter.fillPath(box, fill);
    auto stroke = inlineErrorOrange;
    stroke.setAlphaF(0.35f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(box);
}

SettingsDisclosureRow::SettingsDisclosureRow(QWidget* content, const QString& accessibleName,
                                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName("SettingsDisclosureRow");
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    content->setParent(this);
    // The content and its children let the mouse through, so that a click anywhere lands on the
    // button itself.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(content, 1);
    row->addSpacing(8);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(SymbolIcons::icon("chevron.right").pixmap(11, 11));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

QSize SettingsDisclosureRow::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

void SettingsDisclosureRow::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void SettingsDisclosureRow::keyPressEvent(QKeyEvent* event) {
    // The base class handles Space but not these two keys. click() takes the same path as the
    // mouse, and returning here keeps the key from travelling on to a parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace app
