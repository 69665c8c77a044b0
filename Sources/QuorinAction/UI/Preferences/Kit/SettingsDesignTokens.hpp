#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <optional>
#include <string_view>

#include "QuorinAction/QuorinKit/FontToken.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

class QPainter;

namespace app {

class DesktopAppearance;

/// The Settings window's tokens as Qt draws them, resolved against the kit's effective scheme
/// and the desktop's accent at the moment they are read: make one in each paint, never keep
/// the colours. The lengths and rules are SettingsDesignRules'.
class SettingsDesignTokens : public SettingsDesignRules {
  public:
    explicit SettingsDesignTokens(const DesktopAppearance& appearance);

    ColorScheme scheme() const { return scheme_; }
    QColor color(const SettingsColor& color) const;
    QColor color(const AdaptiveColor& adaptive) const { return color(SettingsColor(adaptive)); }
    QColor accent() const;

    /// The application font at a pixel size and weight (none: the font's own weight).
    static QFont font(double pixelSize, std::optional<FontWeight> weight = std::nullopt);
    static QFont font(const FontToken& token) { return font(token.pixelSize, token.weight); }
    /// The text styles the pages name: caption (row subtitles, footnotes) and callout (messages).
    static QFont captionFont() { return font(10.5); }
    static QFont calloutFont() { return font(12); }

    /// The keyboard focus ring around `shape`, in the accent, so the keyboard user sees where
    /// they are.
    void paintFocusRing(QPainter& painter, const QPainterPath& shape) const;
    /// The ring 2 pixels outside a capsule, so it shows on an accent fill too.
    void paintCapsuleFocusRing(QPainter& painter, const QRectF& capsule) const;

  private:
    ColorScheme scheme_;
    SystemColors system_;
};

/// A soft shadow under a rounded rectangle: a few widening layers, faintest outside.
void paintSoftShadow(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color,
                     double blur, QPointF offset);

}  // namespace app

namespace app {

/// Paints a symbol of the icon theme in one colour, fitted into `box`.
void paintTintedSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color);

/// The small line glyphs the kit draws itself, so they look the same under every icon theme.
enum class KitGlyph { chevronRight, chevronUpDown, xmark };
void paintGlyph(QPainter& painter, const QRectF& box, KitGlyph glyph, const QColor& color, double lineWidth);

}  // namespace app
