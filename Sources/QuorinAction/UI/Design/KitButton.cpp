/*
 * Paints a push button by hand, with a spring on its press. The pressed and released signals both
 * lead to pressChanged(), which gives scale_ a new target; each value it reports schedules a
 * repaint, and paintEvent() reads the scale, press state and colours of that moment. Only the
 * scale is animated, while the shadow switches at once. sizeHint() and shapeRect() use the same
 * shadow margin, so the room asked for is the room left around the shape.
 */
#include "QuorinAction/UI/Design/KitButton.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"

namespace app {

namespace {

constexpr Spring kPressSpring{0.2, 0.7};
constexpr double kRadius = 6;
// Room around the shape for the painted shadow.
constexpr double kShadowMargin = 4;

struct Metrics {
    FontToken font;
    double horizontalPadding;
    double verticalPadding;
};

Metrics metrics(KitButton::Kind kind) {
    return kind == KitButton::Kind::primary ? Metrics{{12.5, FontWeight::semibold}, 16, 6.5}
                                            : Metrics{{12.5, FontWeight::medium}, 14, 6};
}

struct Shadow {
    QColor colour;
    double radius;
    QPointF offset;
};

// Pressing a primary button takes the shadow from radius 3 and offset 1.5 to radius 1.5 and offset
// 0.5. A secondary one only fades, from alpha 10 to 3 of 255, and ignores the accent.
Shadow shadow(KitButton::Kind kind, bool pressed, const QColor& accent) {
    if (kind == KitButton::Kind::primary) {
        QColor colour = accent;
        colour.setAlphaF(pressed ? 0.05f : 0.2f);
        return {colour, pressed ? 1.5 : 3, {0, pressed ? 0.5 : 1.5}};
    }
    return {QColor(0, 0, 0, pressed ? 3 : 10), 1.5, {0, 1}};
}

void paintShadow(QPainter& painter, const QRectF& shape, const Shadow& shadow) {
    // A soft shadow from a few widening rounded rectangles, faintest outside.
    const int steps = std::max(1, static_cast<int>(std::ceil(shadow.radius)));
    QColor layer = shadow.colour;
    // The layers overlap next to the shape and add up there to nearly the full alpha: 0.2 over
    // three steps is about 0.067 each, together about 0.19.
    layer.setAlphaF(shadow.colour.alphaF() / static_cast<float>(steps));
    painter.setPen(Qt::NoPen);
    for (int step = steps; step >= 1; --step) {
        // Radius 3 gives rings grown by 3, 2 and 1; radius 1.5 gives two, grown by 1.5 and 0.75.
        // The corner radius grows by the same amount, which keeps each ring equally wide around
        // the corners.
        const double grow = shadow.radius * step / steps;
        QPainterPath path;
        path.addRoundedRect(shape.translated(shadow.offset).adjusted(-grow, -grow, grow, grow), kRadius + grow,
                            kRadius + grow);
        painter.fillPath(path, layer);
    }
}

}  // namespace

KitButton::KitButton(Kind kind, const QString& text, DesktopAppearance& appearance, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), appearance_(appearance), scale_(1.0) {
    setText(text);
    // Set on the widget so that sizeHint() measures with the same font that paintEvent() draws
    // with.
    setFont(KitTokens::font(metrics(kind).font));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&scale_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &KitButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &KitButton::pressChanged);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void KitButton::pressChanged() {
    // isDown() already holds the new state when either signal arrives, so one handler serves both.
    scale_.animateTo(isDown() ? pressedScale : 1.0, QuorinMotion::respectingReduceMotion(kPressSpring));
}

QSize KitButton::sizeHint() const {
    const auto m = metrics(kind_);
    const QFontMetricsF fontMetrics(font());
    const double width = fontMetrics.horizontalAdvance(text()) + 2 * m.horizontalPadding + 2 * kShadowMargin;
    const double height = fontMetrics.height() + 2 * m.verticalPadding + 2 * kShadowMargin;
    // Rounded up so that a fractional width does not clip the text: a primary label 50.3 wide
    // needs 50.3 + 32 + 8 = 90.3, so 91.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF KitButton::shapeRect() const {
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    const QPointF centre = shape.center();
    // Moving the origin to the centre and back makes the scaling keep the centre in place: at 0.97
    // an edge 50 px away is drawn 48.5 px away.
    painter.translate(centre);
    painter.scale(scale_.value(), scale_.value());
    painter.translate(-centre);

    const bool pressed = isDown();
    const QColor accent = appearance_.controlAccent();
    const QColor primaryText = appearance_.textColor();
    paintShadow(painter, shape, shadow(kind_, pressed, accent));

    QPainterPath path;
    path.addRoundedRect(shape, kRadius, kRadius);
    if (kind_ == Kind::primary) {
        QLinearGradient gradient(shape.topLeft(), shape.bottomLeft());
        QColor bottom = accent;
        bottom.setAlphaF(0.88f);
        gradient.setColorAt(0, accent);
        gradient.setColorAt(1, bottom);
        painter.fillPath(path, gradient);
    } else {
        // Taken from the effective scheme's palette, not the widget's, so the colour is right even
        // before apply() has set the application palette.
        painter.fillPath(path, appearance_.palette(appearance_.effectiveScheme()).color(QPalette::Button));
    }

    // The rim lies inside the edge: inset by half its width.
    const double rimWidth = kind_ == Kind::primary ? 0.5 : 0.75;
    QColor rim = kind_ == Kind::primary ? QColor(255, 255, 255) : primaryText;
    rim.setAlphaF(kind_ == Kind::primary ? 0.2f : 0.12f);
    // The radius shrinks with the inset, to 5.75 for a primary button, so the rim's corners stay
    // concentric with the fill's.
    QPainterPath rimPath;
    rimPath.addRoundedRect(shape.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2),
                           kRadius - rimWidth / 2, kRadius - rimWidth / 2);
    painter.setPen(QPen(rim, rimWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rimPath);

    QColor textColour = kind_ == Kind::primary ? QColor(Qt::white) : primaryText;
    if (kind_ == Kind::secondary) textColour.setAlphaF(0.85f);
    painter.setPen(textColour);
    painter.setFont(font());
    painter.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace app
