/*
 * Builds and runs the header row of a result card: a back button, an icon with an elided title,
 * two secondary buttons that fade in and out, and a close button. The owner pushes a whole state
 * in, and the header updates its texts, icons, colours and button checks from it when it differs
 * from the last one. Clicks and drags go back out through the callbacks. A change in whether the
 * secondary buttons are revealed starts the fade, whose frames set their opacity. Mouse presses on
 * the header itself, its icon or its title can become a drag.
 */
#include "QuorinAction/UI/Popup/Views/ResultCardHeader.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

namespace {

core::Point screenPoint(QPointF at) { return {at.x(), at.y()}; }

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QString localizedHeaderText(const char* english) { return QString::fromStdString(core::L(english)); }

/// A symbol drawn in a colour (theme icons come in their own).
QIcon tinted(const char* symbol, double size, QColor color) {
    // 44 device pixels at a ratio of 2 make 22 logical ones, which matches the painting rectangle
    // below and the icon size of the buttons.
    QPixmap pixmap(44, 44);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    ActionIconView::paint(painter, QRectF(0, 0, 22, 22), core::ActionIcon::symbol(symbol), size, 1, color, {});
    // Painting has to end before the pixmap is shared with the icon.
    painter.end();
    return QIcon(pixmap);
}

/// A header button: its symbol on a circle that shows a faint fill under the pointer and the
/// accent while checked. Painted here rather than by a style sheet, which would bring Qt's
/// whole style-sheet machinery into the card for two fills.
class HeaderCircleButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    void setFills(QColor hover, QColor checked) {
        // State changes set the fills on all four buttons, so equal colours return early and cause
        // no repaint.
        if (hover == hover_ && checked == checked_) return;
        hover_ = hover;
        checked_ = checked;
        update();
    }

protected:
    // The base class is not called, so the style draws no button frame; only the circle and the
    // symbol appear.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool pointed = underMouse() && isEnabled();
        // Being checked wins over hovering, so an active toggle keeps its accent under the
        // pointer.
        const QColor fill = isChecked() ? checked_ : (pointed ? hover_ : QColor(Qt::transparent));
        if (fill.alpha() > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(rect()));
        }
        const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (pointed ? QIcon::Active : QIcon::Normal);
        const QPixmap symbol = icon().pixmap(iconSize(), devicePixelRatio(), mode, isChecked() ? QIcon::On : QIcon::Off);
        style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, symbol);
    }

private:
    QColor hover_ = Qt::transparent;
    QColor checked_ = Qt::transparent;
};

// Makes each of the header's buttons. The state update casts them back to the circle type without
// a check, so a button created in another way must not join that loop.
QToolButton* roundButton(const char* symbol, const QString& help, const QString& accessible, QWidget* parent) {
    auto* button = new HeaderCircleButton(parent);
    button->setAutoRaise(true);
    button->setObjectName(QString::fromUtf8(symbol));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(22, 22);
    button->setToolTip(help);
    button->setAccessibleName(accessible);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

ResultCardHeader::ResultCardHeader(Callbacks callbacks, std::shared_ptr<core::Clock> clock,
                                   std::function<bool()> reduceMotion, QWidget* parent)
    : QWidget(parent),
      callbacks_(std::move(callbacks)),
      back_(roundButton("chevron.left", localizedHeaderText("Back to actions"),
                        localizedHeaderText("Back to actions"), this)),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      diff_(roundButton("arrow.left.arrow.right", localizedHeaderText("Show what changed (Ctrl+D)"),
                        localizedHeaderText("Toggle change highlighting"), this)),
      pin_(roundButton("pin", localizedHeaderText("Pin — keep card open when moved"),
                       localizedHeaderText("Pin result card"), this)),
      close_(roundButton("xmark", localizedHeaderText("Close (Esc)"),
                         localizedHeaderText("Close result card"), this)),
      secondary_(new QWidget(this)),
      secondaryOpacity_(new QGraphicsOpacityEffect(secondary_)),
      fade_(std::move(clock), PaletteFade::cardChromeSeconds, std::move(reduceMotion),
            PaletteFade::Curve::easeOut) {
    setFixedHeight(height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 4);
    layout->setSpacing(8);
    layout->addWidget(back_);
    icon_->setFixedSize(16, 16);
    // The icon and title let the mouse through, so a press on them reaches the header and can
    // start a drag.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A title that contains markup is shown literally instead of being rendered.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(QtTextMeasurer::font({13, 600, false, 0}));
    // The title's own text width is ignored by the layout, so a long title takes the room left
    // over and does not widen the card.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* titleArea = new QHBoxLayout;
    titleArea->setSpacing(7);
    titleArea->addWidget(icon_);
    titleArea->addWidget(title_, 1);
    layout->addLayout(titleArea, 1);
    auto* secondaryLayout = new QHBoxLayout(secondary_);
    secondaryLayout->setContentsMargins(0, 0, 0, 0);
    secondaryLayout->setSpacing(4);
    diff_->setParent(secondary_);
    pin_->setParent(secondary_);
    secondaryLayout->addWidget(diff_);
    secondaryLayout->addWidget(pin_);
    // Faded out, they keep their room: the title does not jump as the pointer comes and goes.
    QSizePolicy keepRoom = secondary_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    secondary_->setSizePolicy(keepRoom);
    // One effect on the container fades both buttons together. The widget takes ownership of it.
    secondary_->setGraphicsEffect(secondaryOpacity_);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(4);
    trailing->addWidget(secondary_);
    trailing->addWidget(close_);
    layout->addLayout(trailing);
    fade_.setOnFrame([this] { showSecondary(); });
    setToolTip(localizedHeaderText("Drag to move"));
    setCursor(Qt::OpenHandCursor);
    // The slot refers to the stored callback and does not copy it, so pass only members of this
    // header here, never a temporary. An empty callback makes the click do nothing.
    const auto call = [](const std::function<void()>& f) {
        return [&f] {
            if (f) f();
        };
    };
    connect(back_, &QToolButton::clicked, this, call(callbacks_.onBack));
    connect(diff_, &QToolButton::clicked, this, call(callbacks_.onToggleDiff));
    connect(pin_, &QToolButton::clicked, this, call(callbacks_.onPin));
    connect(close_, &QToolButton::clicked, this, call(callbacks_.onClose));
}

QAbstractButton* ResultCardHeader::backButton() const { return back_; }
QAbstractButton* ResultCardHeader::diffToggle() const { return diff_; }
QAbstractButton* ResultCardHeader::pinButton() const { return pin_; }
QAbstractButton* ResultCardHeader::closeButton() const { return close_; }

// Cuts from the full title each time and not from the text on show, so a wider header brings the
// hidden characters back. The floor of 20 applies while the label has little or no width.
void ResultCardHeader::elideTitle() {
    // One line, cut at the tail with an ellipsis.
    const int room = std::max(20, title_->width());
    title_->setText(title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, room));
}

void ResultCardHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

double ResultCardHeader::secondaryOpacity() const {
    if (!state_) return 0;
    return state_->revealsSecondary ? fade_.progress() : 1 - fade_.progress();
}

// Runs on the frames of the fade, and directly when a new state leaves the reveal as it was.
void ResultCardHeader::showSecondary() {
    const double opacity = secondaryOpacity();
    const bool revealed = state_ && state_->revealsSecondary;
    secondaryOpacity_->setOpacity(opacity);
    // Hidden once wholly faded out (its room stays); clicked only while revealed.
    secondary_->setVisible(revealed || opacity > 0);
    // While the buttons fade out they are still visible, but presses already pass through them to
    // the header.
    secondary_->setAttribute(Qt::WA_TransparentForMouseEvents, !revealed);
}

void ResultCardHeader::setState(const State& state) {
    // Every render of the card passes its state; icons and style are made again only on a change.
    if (state_ == state) return;
    // Compared before the stored state is overwritten. The first state has no predecessor, so it
    // is shown at once without a fade.
    const bool revealChanged = state_ && state_->revealsSecondary != state.revealsSecondary;
    state_ = state;
    if (revealChanged) {
        fade_.start();
    } else {
        showSecondary();
    }
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, state.foreground);
    title_->setPalette(palette);
    fullTitle_ = state.title;
    // The full title has to be stored first, since the cut is made from it.
    elideTitle();
    title_->setToolTip(state.title);

    QPixmap iconImage(32, 32);
    iconImage.setDevicePixelRatio(2);
    iconImage.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap goes to the label.
        QPainter painter(&iconImage);
        painter.setRenderHint(QPainter::Antialiasing);
        // A state without an icon falls back to the sparkle symbol.
        const core::ActionIcon icon = state.icon.value_or(core::ActionIcon::symbol("sparkle"));
        ActionIconView::paint(painter, QRectF(0, 0, 16, 16), icon, 13, 1, state.accent, {});
    }
    icon_->setPixmap(iconImage);

    const QColor rest = withAlpha(state.foreground, 0.65);
    back_->setIcon(tinted("chevron.left", 11, rest));
    close_->setIcon(tinted("xmark", 9.5, rest));
    // White stands out on the accent circle of a checked button; unchecked, the symbol takes a
    // dimmed foreground.
    diff_->setIcon(tinted("arrow.left.arrow.right", 10, state.showsDiff ? QColor(Qt::white) : withAlpha(state.foreground, 0.6)));
    // Circles: a faint fill on hover; the accent while the toggle or pin is on.
    const QColor hover = withAlpha(state.foreground, 0.08);
    for (QToolButton* button : {back_, diff_, pin_, close_})
        static_cast<HeaderCircleButton*>(button)->setFills(hover, withAlpha(state.accent, 0.85));
    diff_->setVisible(state.showsDiffToggle);
    // Must come before the checked value, because Qt ignores that on a button that is not
    // checkable.
    diff_->setCheckable(true);
    diff_->setChecked(state.showsDiff);
    diff_->setToolTip(state.showsDiff ? localizedHeaderText("Show the plain result (Ctrl+D)")
                                      : localizedHeaderText("Show what changed (Ctrl+D)"));
    pin_->setCheckable(true);
    pin_->setChecked(state.isPinned);
    pin_->setIcon(tinted(state.isPinned ? "pin.fill" : "pin", 10,
                         state.isPinned ? QColor(Qt::white) : withAlpha(state.foreground, 0.6)));
    pin_->setToolTip(state.isPinned ? localizedHeaderText("Unpin — card will dismiss automatically")
                                    : localizedHeaderText("Pin — keep card open when moved"));
    // The accessible name follows what a click would do next, as the tooltip does.
    pin_->setAccessibleName(state.isPinned ? localizedHeaderText("Unpin result card")
                                           : localizedHeaderText("Pin result card"));
}

// Remembers the press in global coordinates, which stay meaningful while the card moves under the
// pointer. Nothing is reported yet, as the press may turn out to be a plain click.
void ResultCardHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->globalPosition().toPoint();
    event->accept();
}

// A drag reports began once, then changed for each move, including the one that crossed the
// threshold, and ended on release.
void ResultCardHeader::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton)) return;
    if (!dragging_) {
        const QPoint travel = event->globalPosition().toPoint() - *pressAt_;
        // The larger of the two axes counts, so a travel of (3, -5) is a distance of 5. Once
        // dragging, this test is skipped, and coming back near the press does not pause the drag.
        if (std::max(std::abs(travel.x()), std::abs(travel.y())) < minimumDragDistance) return;
        dragging_ = true;
        // Anchored where the press was: the moves before this one may have been merged into it.
        if (callbacks_.onDrag) callbacks_.onDrag(ResultCardDragPhase::began, screenPoint(QPointF(*pressAt_)));
    }
    if (callbacks_.onDrag) callbacks_.onDrag(ResultCardDragPhase::changed, screenPoint(event->globalPosition()));
}

// A release without a drag only forgets the press.
void ResultCardHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressAt_.reset();
    if (dragging_) {
        // Cleared before the callback, so code that runs inside it already finds the drag
        // finished.
        dragging_ = false;
        if (callbacks_.onDrag) callbacks_.onDrag(ResultCardDragPhase::ended, screenPoint(event->globalPosition()));
    }
}

}  // namespace app
