/*
 * Sizes and paints a compact button holding a symbol, a text or both, centred on a capsule or
 * circle. sizeHint and paintEvent measure the content with the same font, symbol side and gap, so
 * a change to one must be made in the other. Painting goes from background to content to border to
 * focus ring, with the shape held inside a margin kept free for the ring. Colours are resolved in
 * each paint, and the appearance's change signal triggers one.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

constexpr double kControlSymbolSide = 13;
constexpr double kControlHeight = 26;
// The ring's path runs 2 pixels outside the shape and its line is 2 wide, so it reaches exactly 3
// pixels out.
constexpr double kControlFocusMargin = 3;

}  // namespace

SettingsControlButton::SettingsControlButton(std::string systemImage, const QString& text, Look look,
                                             DesktopAppearance& appearance, QWidget* parent)
    : QAbstractButton(parent),
      systemImage_(std::move(systemImage)),
      look_(std::move(look)),
      appearance_(appearance) {
    setText(text);
    setFont(SettingsDesignTokens::font(12, FontWeight::medium));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // With a symbol alone nothing is set here, which leaves the name to the caller.
    if (!text.isEmpty()) setAccessibleName(text);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

QSize SettingsControlButton::sizeHint() const {
    const double margin = 2 * kControlFocusMargin;
    // A circle ignores its content: 26 + 6 gives 32 each way.
    if (look_.form == SettingsControlShape::Form::circle) {
        const int side = static_cast<int>(kControlHeight + margin);
        return {side, side};
    }
    // Ten pixels of padding at each end; a symbol with a text 40 wide needs 20 + 13 + 40 + 5 = 78,
    // and 84 with the margin.
    double width = 2 * 10;
    if (!systemImage_.empty()) width += kControlSymbolSide;
    if (!text().isEmpty())
        width += QFontMetricsF(font()).horizontalAdvance(text()) + (systemImage_.empty() ? 0 : 5);
    return {static_cast<int>(std::ceil(width + margin)), static_cast<int>(kControlHeight + margin)};
}

void SettingsControlButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    const QRectF shape = QRectF(rect()).adjusted(kControlFocusMargin, kControlFocusMargin,
                                                 -kControlFocusMargin, -kControlFocusMargin);
    const std::optional<QColor> tint = look_.tint ? std::optional(tokens.color(*look_.tint)) : std::nullopt;
    // Disabled is tested first, so it wins over pressed.
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.75 : 1.0);
    if (look_.glass) {
        SettingsControlShape::paintGlassBackground(painter, shape, look_.form, tint, look_.interactive,
                                                   tokens);
    } else {
        SettingsControlShape::paintBackground(painter, shape, look_.form, tint, tokens);
    }
    const QColor foreground =
        tint ? QColor(Qt::white) : tokens.color(SettingsDesignRules::Palette::navPillForeground);
    const double textWidth = text().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(text());
    const double symbolWidth = systemImage_.empty() ? 0 : kControlSymbolSide;
    const double gap = (textWidth > 0 && symbolWidth > 0) ? 5 : 0;
    // Left edge of symbol, gap and text taken as one block, so the block as a whole is centred.
    double x = shape.center().x() - (textWidth + symbolWidth + gap) / 2;
    if (!systemImage_.empty()) {
        paintTintedSymbol(
            painter,
            QRectF(x, shape.center().y() - kControlSymbolSide / 2, kControlSymbolSide, kControlSymbolSide),
            systemImage_, foreground);
        x += symbolWidth + gap;
    }
    if (!text().isEmpty()) {
        painter.setPen(foreground);
        painter.setFont(font());
        painter.drawText(QRectF(x, shape.top(), textWidth + 1, shape.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (look_.glass) {
        SettingsControlShape::paintGlassBorder(painter, shape, look_.form, tint, look_.interactive, tokens);
    } else {
        SettingsControlShape::paintBorder(painter, shape, look_.form, tint, tokens);
    }
    // Back to full strength, so the ring is not dimmed along with a pressed button.
    painter.setOpacity(1);
    if (hasFocus())
        tokens.paintFocusRing(painter, SettingsControlShape::path(shape.adjusted(-2, -2, 2, 2), look_.form));
}

}  // namespace app
