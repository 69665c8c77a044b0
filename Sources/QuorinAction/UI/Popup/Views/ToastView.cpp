/*
 * Sizes and paints a toast: one line of text, optionally led by a spinner or a symbol, on a
 * rounded surface inside a transparent inset. setToast replaces the whole message state and starts
 * or stops the spinner timer, whose ticks only advance a step and ask for a repaint. Size, outline
 * and painting all derive from surfaceSize, which measures the text currently displayed, so
 * paddings and box sizes there must match those in paintEvent. Hovering a cancellable toast swaps
 * in the cancel wording and accent colours, and a mouse release then runs the cancel callback.
 */
#include "QuorinAction/UI/Popup/Views/ToastView.hpp"

#include <QAccessible>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/LayeredGlass.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Model/ToastMessage.hpp"
#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

namespace {

// Shared by measuring and painting; different weights in the two would make the text miss its
// measured width.
constexpr int textWeight = 400;

QColor red() { return QColor(0xFF, 0x3B, 0x30); }

// The spinner turns once every 0.8 s in steps of a 16 ms frame, its eight spokes 45 degrees
// apart: every angle it is drawn at is a whole number of 400ths of a turn. Their rotations are
// a table made when compiled, as libm's sine maps ~200 KiB of its tables at its first call.
constexpr int spinnerStepsPerTurn = 50;
constexpr int spinnerAngles = 400;
// 400 / 50 gives 8 table entries per step, and 400 / 8 gives 50 per spoke. Both divisions must
// stay exact, or the spinner would jump where it wraps and its spokes would be unevenly spaced.
constexpr int anglesPerStep = spinnerAngles / spinnerStepsPerTurn;
constexpr int anglesPerSpoke = spinnerAngles / 8;

struct Turn {
    double cos = 1;
    double sin = 0;
};

/// sin(x) for |x| <= pi by its series, to the double's precision.
constexpr double seriesSine(double x) {
    double term = x;
    double sum = x;
    for (int n = 1; n < 15; ++n) {
        // Each pass turns one series term into the next: for n = 1 the factor is -x² / (2 * 3),
        // making x into -x³/3!. The last term is x^29/29!, about 3e-17 at x = pi, below what a
        // double can show in the sum.
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr std::array<Turn, spinnerAngles> makeSpinnerTurns() {
    constexpr double pi = 3.14159265358979323846;
    // The series converges fast on [-pi, pi]: an angle is taken there, in 400ths of a turn.
    const auto sine = [&](int angle) {
        // Angles past half a turn become negative. For 350 this gives -50, an eighth of a turn
        // backwards, so the sine is about -0.7071; 450 first wraps to 50 and gives +0.7071.
        const int reduced = angle % spinnerAngles > spinnerAngles / 2 ? angle % spinnerAngles - spinnerAngles
                                                                        : angle % spinnerAngles;
        return seriesSine(2 * pi * reduced / spinnerAngles);
    };
    std::array<Turn, spinnerAngles> turns{};
    for (int i = 0; i < spinnerAngles; ++i) {
        // The cosine is the sine a quarter turn, or 100 entries, further on, so one function fills
        // both fields.
        turns[static_cast<std::size_t>(i)] = {sine(i + spinnerAngles / 4), sine(i)};
    }
    return turns;
}
constexpr auto kSpinnerTurns = makeSpinnerTurns();
constexpr bool near(double value, double expected) { return value - expected < 1e-12 && expected - value < 1e-12; }
// Checks the table while compiling at the quarter, half and eighth turns. The comparison needs a
// tolerance because the series gives sin(pi) as a tiny remainder rather than exactly 0.
static_assert(near(kSpinnerTurns[100].sin, 1) && near(kSpinnerTurns[100].cos, 0) && near(kSpinnerTurns[200].cos, -1) &&
              near(kSpinnerTurns[50].sin, 0.70710678118654752) && near(kSpinnerTurns[350].sin, -0.70710678118654752));

}  // namespace

ToastView::Appearance ToastView::Appearance::read(const core::SettingsStore& settings) {
    using K = core::SettingKeys;
    return {settings.get(K::popupTheme()), settings.get(K::popupThemeColor()),
            static_cast<int>(settings.get(K::popupScale()))};
}

ToastView::ToastView(std::shared_ptr<PopupDesktopLook> look, std::function<QColor()> accent, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), accent_(std::move(accent)) {
    // Keeps the inset around the surface see-through, so the shadow can blend with what lies
    // behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Wraps from 49 to 0: step 49 stands at table angle 392, and one more step of 8 completes
        // the 400, so the motion has no seam.
        spinStep_ = (spinStep_ + 1) % spinnerStepsPerTurn;
        update();
    });
}

ToastView::~ToastView() = default;

void ToastView::setToast(core::StatusFeedback feedback, std::function<void()> onCancel,
                         std::optional<double> reservedWidth, std::function<void(bool)> onHover,
                         std::function<void()> onClick) {
    feedback_ = std::move(feedback);
    onCancel_ = std::move(onCancel);
    reservedWidth_ = reservedWidth;
    onHover_ = std::move(onHover);
    onClick_ = std::move(onClick);
    // A new toast starts unhovered, and onHover_ is not called for this reset.
    hovered_ = false;
    // With reduced motion the timer stays off, but paintEvent still draws the spinner, standing at
    // its last step. Without a look object motion is allowed.
    const bool spins = feedback_.isLoading && !(look_ && look_->reduceMotion());
    if (spins) spin_.start();
    else spin_.stop();
    updateGeometry();
    update();
    // A status announcement: a screen reader says the message as it comes.
    setAccessibleName(QString::fromStdString(ToastMessage::formatMessage(feedback_.message, PopupMetrics::toastMaxCharacterLength)));
    // The name is set first, so a reader reacting to the alert finds the new message. The event is
    // built only while assistive technology is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent announced(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announced);
    }
}

void ToastView::setAppearance(Appearance appearance) {
    appearance_ = std::move(appearance);
    updateGeometry();
    update();
}

void ToastView::setInset(double inset) {
    // The inset is added on all four sides of the surface. It is also the room for the shadow,
    // which is not painted when the inset is 0.
    inset_ = inset;
    updateGeometry();
    update();
}

double ToastView::scale() const { return PopupMetrics::scaleMultiplier(appearance_.popupScale); }

// Without a look object the desktop counts as light, here and in isDark.
std::string ToastView::effectiveTheme() const {
    return PopupThemeModel::effectiveTheme(appearance_.theme, appearance_.themeColor, look_ && look_->isDark());
}

bool ToastView::isDark() const {
    return PopupThemeModel::effectiveScheme(appearance_.themeColor, look_ && look_->isDark()) == PopupColorScheme::dark;
}

// surfaceSize measures this text, so hovering a cancellable toast can change the surface's width
// unless reservedWidth_ covers both wordings.
std::string ToastView::displayedText() const {
    if (isCancellable() && hovered_) return core::L("Cancel Task");
    return ToastMessage::formatMessage(feedback_.message, PopupMetrics::toastMaxCharacterLength);
}

// Gives the bare text width, without paddings or icon, in the font that surfaceSize and paintEvent
// use. The scale comes from the caller, not from appearance_.
double ToastView::textWidth(std::string_view text, int popupScale) {
    const double s = PopupMetrics::scaleMultiplier(popupScale);
    return QtTextMeasurer().width(text, {11 * s, textWeight});
}

QSizeF ToastView::surfaceSize() const {
    const double s = scale();
    const QFontMetricsF metrics(QtTextMeasurer::font({11 * s, textWeight}));
    double width = metrics.horizontalAdvance(QString::fromStdString(displayedText()));
    const bool leading = feedback_.isLoading || feedback_.symbolName.has_value();
    // Adds the leading box and its gap, then 11 * s of padding at each side. At s = 1 a text 50
    // wide becomes 50 + 16 + 6 + 22 = 94 with the spinner, and 50 + 12 + 6 + 22 = 90 with a
    // symbol.
    if (leading) width += (feedback_.isLoading ? 16 * s : 10 * s + 2) + 6 * s;
    width += 22 * s;
    // The reserved width is a minimum, not a limit: longer text still widens the surface.
    if (reservedWidth_) width = std::max(width, *reservedWidth_);
    const double height = std::max(metrics.height(), feedback_.isLoading ? 16 * s : 0.0) + 10 * s;
    return {std::ceil(width), std::ceil(height)};
}

QSize ToastView::sizeHint() const {
    const auto surface = surfaceSize();
    return {static_cast<int>(std::ceil(surface.width() + 2 * inset_)),
            static_cast<int>(std::ceil(surface.height() + 2 * inset_))};
}

// Used for both the fill and surfaceRegion, so the painted surface and the reported shape follow
// the same outline.
QPainterPath ToastView::surfacePath() const {
    const double radius = PopupMetrics::toastCornerRadius * scale();
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(inset_, inset_), surfaceSize()), radius, radius);
    return path;
}

QRegion ToastView::surfaceRegion() const { return QRegion(surfacePath().toFillPolygon().toPolygon()); }

void ToastView::setHovered(bool hovered) {
    // Repeated enter or leave events stop here, so onHover_ hears only real changes.
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
    if (onHover_) onHover_(hovered);
}

void ToastView::enterEvent(QEnterEvent*) { setHovered(true); }

void ToastView::leaveEvent(QEvent*) { setHovered(false); }

void ToastView::mouseReleaseEvent(QMouseEvent* event) {
    // Copies: the callback may hide or replace this toast, and with it the callback itself.
    if (isCancellable()) {
        auto cancel = onCancel_;
        cancel();
    } else if (onClick_ && event->button() == Qt::LeftButton) {
        auto click = onClick_;
        click();
    }
    event->accept();
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    const bool dark = isDark();
    // Decided once for the whole paint: fill, text, symbol and border must all switch to the
    // cancel look together.
    const bool hoverCancel = isCancellable() && hovered_;
    const QColor accent = accent_ ? accent_() : QColor(0x34, 0x99, 0xFF);
    const QRectF surface(QPointF(inset_, inset_), surfaceSize());
    const double radius = PopupMetrics::toastCornerRadius * s;
    const QPainterPath shape = surfacePath();
    // When transparency is reduced, the shadow is left out and the glass look is told to be
    // opaque.
    const bool translucent = !(look_ && look_->reduceTransparency());
    const bool glass = PopupThemeModel::category(appearance_.theme) == PopupThemeModel::Category::glass;

    if (translucent && inset_ > 0) {
        const PopupShadow shadow{{0, 0, 0, glass ? (dark ? 0.25 : 0.15) : (dark ? 0.28 : 0.12)}, 4, 0, glass ? 1.0 : 1.5};
        int margin = 0;
        // shadowImage reports through margin how far the image reaches beyond the surface, so
        // drawing starts that much further up and left. The shadow's strength is applied as
        // painter opacity, which must return to 1 before the surface is filled.
        const QImage image = PopupCardChromePainter::shadowImage(surface.size(), radius, shadow, margin);
        painter.setOpacity(shadow.color.alpha);
        painter.drawImage(QPointF(surface.left() - margin, surface.top() - margin + shadow.offsetY), image);
        painter.setOpacity(1);
    }
    const LayeredGlass::Look glassLook{dark ? ColorScheme::dark : ColorScheme::light, !translucent,
                                       PopupCardChromePainter::color(PopupThemeModel::classicSurface(
                                           dark ? PopupColorScheme::dark : PopupColorScheme::light)),
                                       dark ? QColor(Qt::white) : QColor(Qt::black)};
    if (hoverCancel) {
        painter.fillPath(shape, accent);
    } else if (glass) {
        LayeredGlass::paintBackground(painter, surface, radius, glassLook);
    } else {
        painter.fillPath(shape, PopupCardChromePainter::color(
                                    PopupThemeModel::classicSurface(dark ? PopupColorScheme::dark : PopupColorScheme::light)));
    }

    // Content
    const auto rest = PopupThemeModel::restForeground(effectiveTheme());
    // A theme with a fixed foreground supplies its own colour; otherwise the text is white or
    // black at 85 percent. An error then overrides either with red, and the cancel look overrides
    // them all with white.
    QColor textColor = rest.kind == PopupColor::Kind::fixed ? PopupCardChromePainter::color(rest.rgba)
                                                            : (dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f));
    if (feedback_.style == core::StatusFeedback::Style::error) textColor = red();
    const QColor content = hoverCancel ? QColor(Qt::white) : textColor;
    double x = surface.left() + 11 * s;
    const double midY = surface.center().y();
    if (feedback_.isLoading) {
        const double box = 16 * s;
        painter.save();
        painter.translate(x + box / 2, midY);
        for (int i = 0; i < 8; ++i) {
            QColor bar = content;
            // The spokes fade from 0.2 of the content's alpha at i = 0 to the full alpha at i = 7,
            // which makes the turning direction visible.
            bar.setAlphaF(bar.alphaF() * static_cast<float>(i / 7.0 * 0.8 + 0.2));
            painter.save();
            // At step 10 spoke 3 uses (10 * 8 + 3 * 50) % 400 = 230, or 207 degrees. The remainder
            // is needed because the sum can reach 49 * 8 + 7 * 50 = 742.
            const auto& turn = kSpinnerTurns[static_cast<std::size_t>((spinStep_ * anglesPerStep + i * anglesPerSpoke) % spinnerAngles)];
            // The final true combines the rotation with the translation already set; replacing it
            // would draw the spokes around the widget's origin.
            painter.setWorldTransform(QTransform(turn.cos, turn.sin, -turn.sin, turn.cos, 0, 0), true);
            QPainterPath path;
            // At s = 1 the bar runs from 7 to 3.5 above the centre, so it stays inside the 16-wide
            // box at every angle. The corner radius is half the bar's width, giving round ends.
            path.addRoundedRect(QRectF(-0.75 * s, -5.25 * s - 1.75 * s, 1.5 * s, 3.5 * s), 0.75 * s, 0.75 * s);
            painter.fillPath(path, bar);
            painter.restore();
        }
        painter.restore();
        x += box + 6 * s;
    } else if (feedback_.symbolName) {
        // The mascot belongs to the design kit; until it comes a success shows its symbol.
        QColor symbolColor = content;
        if (!hoverCancel && feedback_.style == core::StatusFeedback::Style::error) symbolColor = red();
        if (!hoverCancel && feedback_.style == core::StatusFeedback::Style::success) symbolColor = accent;
        // Must equal the symbol width that surfaceSize reserves, or the text after it would be cut
        // short or sit off its padding.
        const double box = 10 * s + 2;
        ActionIconView::paint(painter, QRectF(x, midY - box / 2, box, box), core::ActionIcon::symbol(*feedback_.symbolName),
                              10, s, symbolColor, {});
        x += box + 6 * s;
    }
    painter.setFont(QtTextMeasurer::font({11 * s, textWeight}));
    painter.setPen(content);
    // Ends 11 * s before the surface's right edge, mirroring the left padding.
    const QRectF textRect(x, surface.top(), surface.right() - 11 * s - x, surface.height());
    // The extra 0.5 keeps tiny rounding differences from eliding text that just fits the measured
    // width.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font())
                         .elidedText(QString::fromStdString(displayedText()), Qt::ElideRight, textRect.width() + 0.5));

    // Border
    if (hoverCancel) {
        painter.setPen(QPen(accent, 1));
        painter.drawPath(shape);
    } else if (glass) {
        LayeredGlass::paintBorder(painter, surface, radius, glassLook);
    } else {
        // Moving the outline in by half a pixel keeps the 1-wide stroke within the surface instead
        // of straddling its edge.
        const QRectF outline = surface.adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient border(outline.center().x(), outline.top(), outline.center().x(), outline.bottom());
        border.setColorAt(0, dark ? QColor::fromRgbF(1, 1, 1, 0.2f) : QColor::fromRgbF(0, 0, 0, 0.18f));
        border.setColorAt(1, dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.08f));
        QPainterPath outlinePath;
        outlinePath.addRoundedRect(outline, radius, radius);
        painter.setPen(QPen(QBrush(border), 1));
        painter.drawPath(outlinePath);
        // A second stroke just inside the border lights the top edge and fades to nothing at the
        // bottom; it is stronger in the light scheme, 0.65 against 0.32.
        const QRectF rim = surface.adjusted(1, 1, -1, -1);
        QLinearGradient highlight(rim.center().x(), rim.top(), rim.center().x(), rim.bottom());
        highlight.setColorAt(0, QColor::fromRgbF(1, 1, 1, dark ? 0.32f : 0.65f));
        highlight.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        QPainterPath rimPath;
        rimPath.addRoundedRect(rim, radius - 0.5, radius - 0.5);
        painter.setPen(QPen(QBrush(highlight), 1));
        painter.drawPath(rimPath);
    }
}

}  // namespace app
