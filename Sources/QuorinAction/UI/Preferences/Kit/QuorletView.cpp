/*
 * Draws an animated figure whose look comes from a pose computed afresh at each paint. Three
 * sources feed that pose: a looping phase, a hop spring and a blinker, and each of them asks for a
 * repaint when it changes. They run while the widget is shown: showEvent() calls start(), and
 * hideEvent() and the destructor call stop(). setMood() goes through the same pair, while the
 * other setters change a flag and repaint. Painting works in multiples of the figure's size around
 * the widget's centre, back to front.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorletView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <random>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/SpringAnimation.hpp"

namespace app {

namespace {

/// Room around the figure's frame, in sizes, for what reaches past it.
constexpr double kQuorletOverflow = 0.6;

QColor quorletColor(const KitColor& color) { return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha); }

// Multiplies the alpha the colour already has instead of replacing it, so a half-transparent
// colour at 0.5 ends at a quarter.
QColor quorletAlpha(QColor color, double alpha) {
    color.setAlphaF(std::clamp(color.alphaF() * alpha, 0.0, 1.0));
    return color;
}

double quorletRandomUnit() {
    // One engine, seeded on first use, serves every view, so figures shown together draw different
    // numbers and do not blink in step.
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

void quorletCapsule(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const double radius = std::min(box.width(), box.height()) / 2;
    p.drawRoundedRect(box, radius, radius);
}

/// A soft glow of `color` around a shape: a few widening, fading copies.
void quorletGlow(QPainter& p, const QPainterPath& shape, const QColor& color, double radius) {
    if (color.alpha() == 0 || radius <= 0) return;
    p.save();
    p.setBrush(Qt::NoBrush);
    // The strokes are centred on the outline and reach radius × 1, 0.75, 0.5 and 0.25 outwards.
    // All four overlap next to the shape and only the widest is left at the rim, which makes the
    // fade.
    for (int i = 4; i >= 1; --i) {
        p.setPen(QPen(quorletAlpha(color, 0.25), radius * i / 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(shape);
    }
    p.restore();
}

}  // namespace

QuorletView::QuorletView(QuorletMood mood, double size, DesktopAppearance& appearance, core::Clock& clock, QWidget* parent)
    : QWidget(parent), mood_(mood), size_(size), appearance_(appearance), clock_(clock), hop_(new SpringAnimation(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(extent(size));
    setAccessibleName({});
    phase_.setStartValue(0.0);
    phase_.setEndValue(1.0);
    phase_.setEasingCurve(QEasingCurve::InOutSine);
    // Loops until stop() ends it; the direction flip below turns the repeated 0 to 1 run into a
    // swing without a jump at the loop's end.
    phase_.setLoopCount(-1);
    connect(&phase_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Back and forth: each loop plays forward then backward.
    connect(&phase_, &QAbstractAnimation::currentLoopChanged, this, [this] {
        phase_.setDirection(phase_.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                             : QAbstractAnimation::Forward);
    });
    connect(hop_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QuorletView::~QuorletView() { stop(); }

QSize QuorletView::extent(double size) {
    const auto frame = QuorletMotion::frame(size);
    // Rounded up so that a fraction of a pixel is not cut off. With the frame of 1.75 × 1.42
    // sizes, a figure of size 20 is 28.4 + 24 = 52.4 high, so the widget gets 53.
    return QSize(static_cast<int>(std::ceil(frame[0] + 2 * kQuorletOverflow * size)),
                 static_cast<int>(std::ceil(frame[1] + 2 * kQuorletOverflow * size)));
}

void QuorletView::setMood(QuorletMood mood) {
    if (mood == mood_) return;
    mood_ = mood;
    // A hidden view has nothing running, and showEvent() will start it with the mood stored here.
    if (isVisible()) {
        stop();
        start();
    }
    update();
}

void QuorletView::setGlow(bool glow) {
    glow_ = glow;
    update();
}

void QuorletView::setHat(bool hat) {
    hat_ = hat;
    update();
}

void QuorletView::setResident(bool resident) {
    resident_ = resident;
    update();
}

void QuorletView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void QuorletView::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void QuorletView::start() {
    // Made before the reduced-motion check, because blinking goes on when the swing and the hop do
    // not.
    blinker_ = std::make_unique<QuorletBlinker>(clock_, mood_, &quorletRandomUnit, [this](bool closed) {
        blink_ = closed;
        update();
    });
    if (appearance_.reduceMotion()) return;
    const double swing = QuorletMotion::swingSeconds(mood_, glow_);
    if (swing > 0) {
        // The last run may have been stopped during a backward loop, and starting in that
        // direction would begin at the far end of the swing.
        phase_.setDirection(QAbstractAnimation::Forward);
        // Seconds to whole milliseconds: a swing of 0.5 s lasts 500 ms one way. A mood with no
        // swing leaves the phase stopped, which pose() reads as 0.
        phase_.setDuration(static_cast<int>(swing * 1000));
        phase_.start();
    }
    if (QuorletMotion::hops(mood_)) {
        hop_->animateTo(1, Spring{0.22, 0.6});
        hopReturn_ = clock_.after(QuorletMotion::hopHold, [this] {
            // The timer has fired, so its id is dropped first; otherwise stop() would cancel a
            // timer that is already spent.
            hopReturn_.reset();
            hop_->animateTo(0, Spring{0.38, 0.45});
        });
    }
}

void QuorletView::stop() {
    blinker_.reset();
    blink_ = false;
    phase_.stop();
    // The pending callback captures this view, so it has to be cancelled before the view goes
    // away; the destructor relies on this too.
    if (hopReturn_) clock_.cancel(*hopReturn_);
    hopReturn_.reset();
    hop_->animateTo(0, std::nullopt);
}

QuorletPose QuorletView::pose() const {
    // A stopped animation can still hold the value it was stopped at, so the phase counts as 0
    // unless it is running.
    const double phase = phase_.state() == QAbstractAnimation::Running ? phase_.currentValue().toDouble() : 0.0;
    const double hop = hop_->value();
    const auto at = [&](bool p, bool h) { return QuorletPose::of(mood_, p, blink_, h); };
    // Four poses are built, one for each end of the swing on the ground and in the hop. They are
    // blended along the swing first, then between ground and hop, so a figure can swing and jump
    // at once.
    const auto rest = QuorletPose::blend(at(false, false), at(true, false), phase);
    const auto jumped = QuorletPose::blend(at(false, true), at(true, true), phase);
    return QuorletPose::blend(rest, jumped, hop);
}

void QuorletView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size_;
    const auto pose = this->pose();
    const double phase = phase_.state() == QAbstractAnimation::Running ? phase_.currentValue().toDouble() : 0.0;
    // From here the origin is the widget's centre and y grows downwards, so negative heights lie
    // above the middle. The pose's offset then carries everything painted after it, halo and badge
    // included.
    p.translate(QRectF(rect()).center());
    p.translate(0, pose.verticalOffset * s);

    // Halo.
    if (glow_) {
        p.save();
        p.translate(0, 0.12 * s);
        // The halo grows from 0.92 to 1.0 of its size as the phase goes from 0 to 1; under reduced
        // motion it stays at full size instead of resting at the small end.
        const double breathe = appearance_.reduceMotion() ? 1.0 : 0.92 + 0.08 * phase;
        p.scale(breathe, breathe);
        QRadialGradient halo(QPointF(0, 0), 1.1 * s);
        halo.setColorAt(0, quorletAlpha(quorletColor(QuorletPose::color(QuorletPose::Tone::granted)), 0.5));
        halo.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QRectF(-1.15 * s, -0.85 * s, 2.3 * s, 1.7 * s));
        p.restore();
    }

    // Hands.
    if (pose.showsHands) {
        const double d = 0.17 * s;
        // Puts each hand's centre (1.18 + 0.17) / 2 = 0.675 sizes from the middle. The body's half
        // width is 0.65, so a hand at rest is partly covered by the body painted after it.
        const double apart = (1.18 * s + d) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(quorletAlpha(Qt::white, pose.leftHandOpacity));
        p.drawEllipse(QPointF(-apart + pose.leftHandX * s, 0.2 * s + pose.leftHandY * s), d / 2, d / 2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(apart + pose.rightHandX * s, 0.2 * s + pose.rightHandY * s), d / 2, d / 2);
    }

    // Body, turned and squeezed about the middle of its bottom edge.
    {
        p.save();
        // The box runs from 0.34 sizes above the origin to 0.66 below it.
        const QRectF body(-0.65 * s, -0.5 * s + 0.16 * s, 1.3 * s, 1.0 * s);
        const QPointF pivot(0, body.bottom());
        // Painter transforms apply to points in reverse order: a point is moved so the pivot is
        // the origin, scaled, rotated and moved back. The middle of the bottom edge therefore
        // stays put however the body squeezes or tilts.
        p.translate(pivot);
        p.rotate(pose.rotation);
        p.scale(pose.bodyScaleX, pose.bodyScaleY);
        p.translate(-pivot);
        QPainterPath shape;
        shape.addRoundedRect(body, 0.42 * s, 0.42 * s);
        if (!resident_) quorletGlow(p, shape, QColor(255, 255, 255, 46), 0.3 * s);
        // The gradient starts at the body's middle, and Qt extends the first colour before the
        // start, so the upper half stays plain white. The tint below uses the same line and leaves
        // the upper half untinted.
        QLinearGradient fill(body.center(), QPointF(0, body.bottom()));
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, QColor::fromRgbF(0.91, 0.91, 0.91));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(shape);
        p.setBrush(fill);
        p.drawPath(shape);
        if (pose.tint != QuorletPose::Tone::clear) {
            QLinearGradient tint(body.center(), QPointF(0, body.bottom()));
            tint.setColorAt(0, Qt::transparent);
            tint.setColorAt(1, quorletAlpha(quorletColor(QuorletPose::color(pose.tint)), 0.5));
            p.setBrush(tint);
            p.drawPath(shape);
        }
        // Eyes.
        const QColor ink = QColor::fromRgbF(0.07, 0.07, 0.07);
        const QPointF face = body.center() + QPointF(pose.eyeOffsetX * s, pose.eyeOffsetY * s - 0.1 * s);
        const bool large = pose.eyes == QuorletPose::Eyes::large;
        const double eyeWidth = pose.eyes == QuorletPose::Eyes::arcs ? 0.17 * s
                                : pose.eyes == QuorletPose::Eyes::closed ? 0.16 * s
                                : large ? 0.14 * s : 0.115 * s;
        for (const double side : {-1.0, 1.0}) {
            // Half the eye's width is added to the distance, so the inner edges stay 0.24 sizes
            // apart whichever eye shape is drawn.
            const QPointF centre = face + QPointF(side * (0.12 * s + eyeWidth / 2), 0);
            switch (pose.eyes) {
                case QuorletPose::Eyes::arcs: {
                    const QRectF box(centre.x() - eyeWidth / 2, centre.y() - 0.04 * s, eyeWidth, 0.08 * s);
                    QPainterPath arc(box.bottomLeft());
                    // A quadratic curve rises only half way to its control point, so that point
                    // sits one box height above the box. At size 100 the ends are at 4 and the
                    // control point at -12 from the eye's centre, and the peak lands at -4, the
                    // top of the box.
                    arc.quadTo(QPointF(box.center().x(), box.top() - box.height()), box.bottomRight());
                    p.setPen(QPen(ink, std::max(0.065 * s, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
                    p.setBrush(Qt::NoBrush);
                    p.drawPath(arc);
                    break;
                }
                case QuorletPose::Eyes::closed: {
                    const double h = std::max(0.045 * s, 1.0);
                    quorletCapsule(p, QRectF(centre.x() - eyeWidth / 2, centre.y() - h / 2, eyeWidth, h), ink);
                    break;
                }
                default: {
                    // The scale shortens the eye about its own centre and leaves the width alone.
                    const double h = (large ? 0.25 : 0.2) * s * pose.eyeScaleY;
                    quorletCapsule(p, QRectF(centre.x() - eyeWidth / 2, centre.y() - h / 2, eyeWidth, h), ink);
                }
            }
        }
        p.restore();
    }

    // Head piece.
    if (hat_) {
        p.save();
        // The cone's base lies 0.29 sizes above the origin, 0.05 below the body's top edge, so no
        // gap shows between hat and head.
        const QRectF cone(-0.25 * s, -0.54 * s - 0.25 * s, 0.5 * s, 0.5 * s);
        p.translate(QPointF(0, cone.bottom()));
        p.rotate(14);
        p.translate(-QPointF(0, cone.bottom()));
        QPainterPath triangle(QPointF(cone.center().x(), cone.top()));
        triangle.lineTo(cone.bottomRight());
        triangle.lineTo(cone.bottomLeft());
        triangle.closeSubpath();
        QLinearGradient stripes(cone.topLeft(), cone.bottomLeft());
        stripes.setColorAt(0, QColor(0x1F, 0xB5, 0x73));
        stripes.setColorAt(0.5, QColor(0x2E, 0x9F, 0xD8));
        stripes.setColorAt(1, QColor(0x1F, 0x5F, 0xBF));
        p.setPen(Qt::NoPen);
        p.setBrush(stripes);
        p.drawPath(triangle);
        p.setBrush(QColor(0xFF, 0xD6, 0x0A));
        const double pom = 0.13 * s;
        p.drawEllipse(QPointF(0, cone.top() + pom / 2 - 0.05 * s), pom / 2, pom / 2);
        p.restore();
    } else {
        p.save();
        const double light = std::max(0.15 * s, 2.5);
        const double stalkHeight = 0.17 * s;
        const double height = light + stalkHeight;
        // At size 100 the lamp is 15 and the stalk 17, so the antenna runs from -64 to -32 and its
        // foot ends 2 inside the body, whose top is at -34.
        const double top = -0.48 * s - height / 2;
        // The antenna turns by the body's angle but about a point of its own, 2.6 antenna heights
        // below its tip: at size 100 that is 19.2, inside the body.
        const QPointF pivot(0, top + 2.6 * height);
        p.translate(pivot);
        p.rotate(pose.rotation);
        p.translate(-pivot);
        const double stalkWidth = std::max(0.04 * s, 1.0);
        quorletCapsule(p, QRectF(-stalkWidth / 2, top + light, stalkWidth, stalkHeight), QColor(255, 255, 255, 191));
        const QColor lamp = pose.light == QuorletPose::Tone::white ? quorletAlpha(Qt::white, pose.lightOpacity)
                                                                   : quorletColor(QuorletPose::color(pose.light));
        // The shine takes its size from this radius, so a pulse widens both together.
        const double radius = light / 2 * (pose.antennaPulse ? 1.3 : 1.0);
        const QPointF centre(0, top + light / 2);
        QRadialGradient shine(centre, radius + 0.12 * s);
        shine.setColorAt(0, quorletAlpha(lamp, 0.9));
        shine.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawEllipse(centre, radius + 0.12 * s, radius + 0.12 * s);
        p.setBrush(lamp);
        p.drawEllipse(centre, radius, radius);
        p.restore();
    }

    // The waiting badge.
    if (pose.badge) {
        const double side = std::max(0.36 * s, 5.0);
        const QRectF badge(-0.66 * s - side / 2, -0.36 * s - side / 2, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(quorletColor(QuorletPose::color(QuorletPose::Tone::orange)));
        p.drawEllipse(badge);
        // Below this size the mark would be too small to read: at 18 the font is already down to 4
        // pixels (0.27 × 18 = 4.86, cut to a whole number).
        if (s >= 18) {
            QFont font = p.font();
            font.setPixelSize(std::max(1, static_cast<int>(0.27 * s)));
            font.setWeight(QFont::Black);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
        }
    }
}

}  // namespace app
