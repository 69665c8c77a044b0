/*
 * Paints rounded, tinted tiles into a painter the caller supplies, and wraps the same painting in
 * two fixed-size widgets. Both tile painters lay down the background first and then put a symbol,
 * a text or an icon on it, sizing everything from the square's width so that a tile looks alike at
 * any scale. The widgets keep only their inputs: each paint event resolves the tint again through
 * the appearance and hands over to the static functions, so a changed appearance needs no more
 * than a repaint.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

QPainterPath tileShape(const QRectF& square) {
    const double radius = SettingsDesignRules::iconTileRadiusFor(square.width());
    QPainterPath path;
    path.addRoundedRect(square, radius, radius);
    return path;
}

// Scales the alpha the colour already has instead of replacing it: a tint at 0.5 with a factor of
// 0.96 ends at 0.48, so a translucent tint stays translucent.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

void paintTileText(QPainter& painter, const QRectF& square, const std::string& text) {
    const QString shown = QString::fromStdString(SettingsDesignRules::tileText(text));
    if (shown.isEmpty()) return;
    // Bold at 0.48 of the tile, shrinking down to 60 % of that to fit on one line.
    const double full = 0.48 * square.width();
    QFont font = SettingsDesignTokens::font(full, FontWeight::bold);
    const double room = square.width() * 0.9;
    const double width = QFontMetricsF(font).horizontalAdvance(shown);
    // On a tile 50 wide, full is 24 and room 45. A text measuring 60 gets 24 * 45 / 60 = 18
    // pixels; one measuring 100 would get 10.8, so the 60 % floor of 14.4 applies and rounds down
    // to 14. The outer max keeps tiny tiles at one pixel, since Qt takes only pixel sizes above
    // zero.
    if (width > room)
        font.setPixelSize(
            std::max(1, static_cast<int>(std::floor(std::max(full * 0.6, full * room / width)))));
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

}  // namespace

void IconTilePainter::paintBackground(QPainter& painter, const QRectF& square, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = tileShape(square);
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, withAlpha(tint, 0.96));
    fill.setColorAt(1, tint);
    painter.fillPath(shape, fill);
    // The gradient ends at the middle of the square. Beyond its end it keeps its last colour,
    // which is fully transparent, so filling the whole shape leaves the lower half unchanged.
    QLinearGradient highlight(square.topLeft(), QPointF(square.left(), square.center().y()));
    highlight.setColorAt(0, QColor(255, 255, 255, 46));
    highlight.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(shape, highlight);
    painter.restore();
}

void IconTilePainter::paintSymbolTile(QPainter& painter, const QRectF& square, const std::string& systemImage,
                                      const QColor& tint) {
    paintBackground(painter, square, tint);
    const double side = 0.56 * square.width();
    const QRectF box(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The faint shadow half a pixel below keeps a white symbol legible on a pale tint.
    paintTintedSymbol(painter, box.translated(0, 0.5), systemImage, QColor(0, 0, 0, 51));
    paintTintedSymbol(painter, box, systemImage, Qt::white);
}

void IconTilePainter::paintIconTile(QPainter& painter, const QRectF& square, const core::ActionIcon& icon,
                                    const QColor& tint, const std::filesystem::path& customIconsDirectory) {
    paintBackground(painter, square, tint);
    if (const auto* text = std::get_if<core::ActionIcon::Text>(&icon.value)) {
        paintTileText(painter, square, text->text);
        return;
    }
    // On a tile 50 wide the clip box is 36 and the icon is asked for at 29, which leaves some room
    // for icons that overshoot. The save and restore around it keep the clip from affecting what
    // the caller paints next.
    const double frame = 0.72 * square.width();
    const QRectF box(square.center() - QPointF(frame / 2, frame / 2), QSizeF(frame, frame));
    painter.save();
    painter.setClipRect(box);
    ActionIconView::paint(painter, box, icon, 0.58 * square.width(), 1, Qt::white, customIconsDirectory);
    painter.restore();
}

IconTileWidget::IconTileWidget(SettingsColor tint, double size, DesktopAppearance& appearance,
                               QWidget* parent)
    : QWidget(parent), tint_(tint), size_(size), appearance_(appearance) {
    // Virtual calls in a constructor stop at this class, so this uses the sizeHint below, which
    // needs size_ to be set already.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

// Rounds up so that a fractional tile is not cut off: a size of 22.5 gives a widget of 23, while
// the painted square stays 22.5 wide.
QSize IconTileWidget::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

QColor IconTileWidget::tint() const { return SettingsDesignTokens(appearance_).color(tint_); }

SettingsIconTile::SettingsIconTile(std::string systemImage, SettingsColor tint, double size,
                                   DesktopAppearance& appearance, QWidget* parent)
    : IconTileWidget(tint, size, appearance, parent), systemImage_(std::move(systemImage)) {}

void SettingsIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    IconTilePainter::paintSymbolTile(painter, square(), systemImage_, tint());
}

ExtensionIconTile::ExtensionIconTile(core::ActionIcon icon, SettingsColor tint, double size,
                                     DesktopAppearance& appearance,
                                     std::filesystem::path customIconsDirectory, QWidget* parent)
    : IconTileWidget(tint, size, appearance, parent),
      icon_(std::move(icon)),
      customIconsDirectory_(std::move(customIconsDirectory)) {}

void ExtensionIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    IconTilePainter::paintIconTile(painter, square(), icon_, tint(), customIconsDirectory_);
}

}  // namespace app
