/*
 * Stacks a tinted icon tile, a title and an optional subtitle and footnote, centred, in a widget
 * whose height depends on its width. The line methods wrap each text to textWidth, and both
 * heightForWidth and paintEvent use them, so measuring and drawing break lines alike. The vertical
 * offsets are written out in both methods and must be kept in step, or text is cut off or space
 * left over. A change of appearance triggers a repaint, not a new layout.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsHeroHeader.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Kit/WrappedText.hpp"

namespace app {

namespace {

constexpr double kHeroPaddingH = 24;
constexpr double kHeroPaddingTop = 4;
constexpr double kHeroPaddingBottom = 6;
constexpr double kHeroTextMaxWidth = 440;
// Room above and below the tile for its shadow (blur 6, 2 down).
constexpr double kHeroShadowRoom = 8;

QFont heroTitleFont() { return SettingsDesignTokens::font(18, FontWeight::bold); }
QFont heroSubtitleFont() { return SettingsDesignTokens::font(12.5, FontWeight::regular); }

QString heroText(const std::optional<std::string>& text) {
    // An absent text becomes an empty string, so the wrapping code has one case to handle.
    return text ? QString::fromStdString(*text) : QString();
}

const SettingsColor& heroTint(const SettingsHeroHeader::Glyph& glyph) {
    // The return type is spelled out as a reference: a plain lambda would return a copy, and the
    // caller's reference would dangle.
    return std::visit([](const auto& value) -> const SettingsColor& { return value.tint; }, glyph);
}

}  // namespace

SettingsHeroHeader::SettingsHeroHeader(Content content, DesktopAppearance& appearance,
                                       std::filesystem::path customIconsDirectory, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      appearance_(appearance),
      customIconsDirectory_(std::move(customIconsDirectory)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, so the header can grow when a narrow width wraps its
    // texts.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QString::fromStdString(content_.title));
    QStringList rest;
    for (const auto& text : {content_.subtitle, content_.footnote}) {
        // Empty texts are skipped so the joined description has no blank lines.
        if (text && !text->empty()) rest.append(QString::fromStdString(*text));
    }
    setAccessibleDescription(rest.join(QStringLiteral("\n")));
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

double SettingsHeroHeader::textWidth(int width) const {
    // A width of 300 gives 252 and 600 is held at 440; the lower bound of 1 keeps the wrapping
    // width positive in a very narrow widget.
    return std::clamp(width - 2 * kHeroPaddingH, 1.0, kHeroTextMaxWidth);
}

QStringList SettingsHeroHeader::titleLines(int width) const {
    return WrappedText::lines(QString::fromStdString(content_.title), heroTitleFont(), textWidth(width), 2);
}

QStringList SettingsHeroHeader::subtitleLines(int width) const {
    return WrappedText::lines(heroText(content_.subtitle), heroSubtitleFont(), textWidth(width), 2);
}

QStringList SettingsHeroHeader::footnoteLines(int width) const {
    return WrappedText::lines(heroText(content_.footnote), SettingsDesignTokens::captionFont(),
                              textWidth(width), 0);
}

int SettingsHeroHeader::heightForWidth(int width) const {
    // For a tile of 64 this is 4 + 8 + 64 + 10 = 86, the same height at which paintEvent starts
    // the title.
    double height = kHeroPaddingTop + kHeroShadowRoom + content_.tileSize + 10;
    height += WrappedText::height(titleLines(width), heroTitleFont());
    const QStringList subtitle = subtitleLines(width);
    if (!subtitle.isEmpty()) height += 3 + WrappedText::height(subtitle, heroSubtitleFont());
    const QStringList footnote = footnoteLines(width);
    // The 3 + 1 added here matches the y + 4 at which the footnote is painted.
    if (!footnote.isEmpty())
        height += 3 + 1 + WrappedText::height(footnote, SettingsDesignTokens::captionFont());
    return static_cast<int>(std::ceil(height + kHeroPaddingBottom));
}

QSize SettingsHeroHeader::sizeHint() const {
    const int width = static_cast<int>(kHeroTextMaxWidth + 2 * kHeroPaddingH);
    return {width, heightForWidth(width)};
}

QSize SettingsHeroHeader::minimumSizeHint() const { return {static_cast<int>(2 * kHeroPaddingH + 60), 0}; }

void SettingsHeroHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const SettingsDesignTokens tokens(appearance_);
    const double size = content_.tileSize;
    // Half of the shadow's room lies above the tile and half below, so the tile starts at 8.
    const QRectF tile((width() - size) / 2, kHeroPaddingTop + kHeroShadowRoom / 2, size, size);
    QColor shadow = tokens.color(heroTint(content_.glyph));
    shadow.setAlphaF(0.24f);
    // Painted before the tile, which covers its middle; with blur 6 and an offset of 2 it reaches
    // 1 pixel above the tile and 5 below.
    paintSoftShadow(painter, tile, SettingsDesignRules::iconTileRadiusFor(size), shadow, 6, QPointF(0, 2));
    std::visit(core::Overloaded{
                   [&](const Symbol& symbol) {
                       IconTilePainter::paintSymbolTile(painter, tile, symbol.systemImage,
                                                        tokens.color(symbol.tint));
                   },
                   [&](const Icon& icon) {
                       IconTilePainter::paintIconTile(painter, tile, icon.icon, tokens.color(icon.tint),
                                                      customIconsDirectory_);
                   },
               },
               content_.glyph);

    const double textWidthNow = textWidth(width());
    // Centres the text column as a whole: in a width of 600 it starts at 80.
    const double left = (width() - textWidthNow) / 2;
    double y = kHeroPaddingTop + kHeroShadowRoom + size + 10;
    painter.setPen(tokens.color(SettingsDesignRules::Palette::primaryText));
    y += WrappedText::paint(painter, titleLines(width()), heroTitleFont(), left, y, textWidthNow,
                            Qt::AlignHCenter);
    const QStringList subtitle = subtitleLines(width());
    // The gap is added only together with the text, so an absent subtitle takes up no room and the
    // footnote moves up.
    if (!subtitle.isEmpty()) {
        painter.setPen(tokens.color(SettingsDesignRules::Palette::secondaryText));
        y += 3 + WrappedText::paint(painter, subtitle, heroSubtitleFont(), left, y + 3, textWidthNow,
                                    Qt::AlignHCenter);
    }
    const QStringList footnote = footnoteLines(width());
    if (!footnote.isEmpty()) {
        painter.setPen(tokens.color(SettingsDesignRules::Palette::tertiaryText));
        WrappedText::paint(painter, footnote, SettingsDesignTokens::captionFont(), left, y + 4, textWidthNow,
                           Qt::AlignHCenter);
    }
}

}  // namespace app
