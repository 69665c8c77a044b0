/*
 * Paints a check box as a small switch and leaves clicks, Space and the checked state to
 * QCheckBox. paintEvent() gathers the widget's state and hands it to the static paintSwitch(),
 * which other painting code can call with a track of its own. Colours are looked up at each paint,
 * so a change of appearance needs no more than a repaint.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

// The small switch, with room around it for the focus ring.
constexpr QSizeF kTrackSize{30, 18};
constexpr double kToggleMargin = 3;

}  // namespace

QuorinToggle::QuorinToggle(DesktopAppearance& appearance, QWidget* parent)
    : QCheckBox(parent), appearance_(appearance) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void QuorinToggle::showValue(bool on) {
    // The blocker holds back toggled() until this function returns, so a handler that stores the
    // user's flips does not run for a value the owner set itself.
    const QSignalBlocker quiet(this);
    setChecked(on);
}

void QuorinToggle::nameAfterRow(const QString& title, const QString& subtitle) {
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

QSize QuorinToggle::sizeHint() const {
    // The margin counts on both sides: 30 + 2 × 3 by 18 + 2 × 3 gives 36 × 24.
    return (kTrackSize + QSizeF(2 * kToggleMargin, 2 * kToggleMargin)).toSize();
}

// The base class tests the click area of the style's own check box, which need not match the
// painted track, so the whole widget counts instead.
bool QuorinToggle::hitButton(const QPoint& position) const { return rect().contains(position); }

void QuorinToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF track(QPointF(kToggleMargin, kToggleMargin), kTrackSize);
    paintSwitch(painter, track, {.on = isChecked(), .enabled = isEnabled(), .pressed = isDown(), .focused = hasFocus()},
                SettingsDesignTokens(appearance_));
}

QSizeF QuorinToggle::trackSize() { return kTrackSize; }

void QuorinToggle::paintSwitch(QPainter& painter, const QRectF& track, SwitchState state,
                               const SettingsDesignTokens& tokens) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    QColor fill = state.on ? tokens.accent() : tokens.color(AdaptiveColor{{1, 1, 1, 0.24}, {0, 0, 0, 0.2}});
    // Scales the alpha the fill already has, so an off fill of 0.2 drops to 0.1 rather than
    // jumping to 0.5.
    if (!state.enabled) fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.fillPath(trackPath, fill);
    if (state.pressed) painter.fillPath(trackPath, QColor(0, 0, 0, 25));

    const double inset = 2;
    const double knobSide = track.height() - 2 * inset;
    // For the widget's own track, x from 3 to 33 and 18 high, the knob is 14 wide and starts at 5
    // when off and at 33 - 2 - 14 = 17 when on.
    const double knobX = state.on ? track.right() - inset - knobSide : track.left() + inset;
    const QRectF knob(knobX, track.top() + inset, knobSide, knobSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(state.enabled ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.drawEllipse(knob);

    if (state.focused) tokens.paintCapsuleFocusRing(painter, track);
    painter.restore();
}

}  // namespace app
