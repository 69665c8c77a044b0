/*
 * Measures and paints action icons. Both contentSize and paint start from plan, which reduces an
 * icon to a symbol, an image or a text with its sizes, so layout and drawing follow the same
 * choices. Symbols are rendered and tinted once per size and colour and then kept in a static map;
 * file images come from the shared LocalIconCache. The widget part stores one icon with its sizes
 * and passes them to these static functions.
 */
#include "QuorinAction/UI/Icons/ActionIconView.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/QuorinKit/IconOpticalCategory.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"
#include "QuorinAction/UI/Icons/LocalIconCache.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace app {

namespace {

constexpr std::string_view kPuzzle = "puzzlepiece.extension";
// Sizes the puzzle piece and also the font of a short text: a target of 20 gives 18.
constexpr double kPuzzleFactor = 0.9;
// File images may be larger than the target: 20 gives a box of 23.6 a side.
constexpr double kImageFactor = 1.18;
// The two label values are multiplied by the scale alone, so an icon's size has no effect on a
// long text.
constexpr double kLabelPixelSize = 13;
constexpr double kLabelMaximumWidth = 118;

ActionIconView::Plan symbolPlan(std::string symbol, double pixelSize, FontWeight weight) {
    ActionIconView::Plan plan;
    plan.kind = ActionIconView::Plan::Kind::symbol;
    plan.symbol = std::move(symbol);
    plan.pixelSize = pixelSize;
    plan.weight = weight;
    return plan;
}

/// The symbol as a pixmap of `pixels` device pixels, tinted. A bar redraws the same few icons
/// at the same size and colour over and over: they are kept (main thread only), so a redraw is a
/// lookup and a blit rather than a theme file rendered again.
QPixmap tintedSymbol(const std::string& symbol, int pixels, const QColor& colour) {
    using Key = std::tuple<std::string, int, QRgb>;
    // The transparent comparator lets the string_view probe below search the map, so a hit copies
    // no string.
    static std::map<Key, QPixmap, std::less<>> cache;
    const std::tuple<std::string_view, int, QRgb> probe{symbol, pixels, colour.rgba()};
    if (const auto found = cache.find(probe); found != cache.end()) return found->second;
    Key key{symbol, pixels, colour.rgba()};
    const QIcon icon = SymbolIcons::icon(symbol);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The theme's engine would keep its rendering in Qt's pixmap cache too, a copy never read
        // again beside the tinted one kept here, and the cache's flush timer would then wake an
        // idle tray half a minute after a bar's first showing. With no room in the cache the
        // rendering is not kept; emptying it costs other users of the cache (the style's pieces)
        // one new rendering at their next paint, and a symbol is rendered once per size and colour.
        const int cacheLimit = QPixmapCache::cacheLimit();
        QPixmapCache::setCacheLimit(0);
        // Declared before the painter, so the painter is destroyed first and the old limit returns
        // only once all drawing is done.
        const auto restoreLimit = qScopeGuard([cacheLimit] { QPixmapCache::setCacheLimit(cacheLimit); });
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, pixels, pixels));
        // SourceIn keeps the alpha already drawn and replaces the colour, so the symbol serves as
        // a mask for `colour`.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    // Sizes and colours follow the themes and screens in use: a handful; the bound only guards
    // against a caller that animates a size.
    if (cache.size() >= 512) cache.clear();
    // The painter's block has ended, so the image can be moved. Any clearing comes before the
    // insert, so the new entry is still there to be returned.
    return cache.emplace(std::move(key), QPixmap::fromImage(std::move(image))).first->second;
}

// Remembers each name's category, as plan asks for it at every measure and paint. The map is
// emptied once it holds 1024 names, which costs only a new classification; the result is returned
// by value and survives that.
IconOpticalCategory categoryOf(const std::string& name) {
    static std::map<std::string, IconOpticalCategory, std::less<>> known;
    if (const auto found = known.find(name); found != known.end()) return found->second;
    const auto category = IconOpticalCategories::classify(name);
    if (known.size() >= 1024) known.clear();
    known.emplace(name, category);
    return category;
}

// Recolours a copy: the painter detaches the shared pixel data, so the cached source keeps its own
// colours. Transparent areas stay transparent.
QImage tinted(const QImage& source, const QColor& colour) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

}  // namespace

// Decides what is drawn and how large, without painting. It may still read a file, because a local
// icon has to be loaded to know whether it can be shown.
ActionIconView::Plan ActionIconView::plan(const core::ActionIcon& icon, double size, double scale,
                                          const std::filesystem::path& customIconsDirectory) {
    const double target = size * scale;
    // Only "custom:" names are resolved (to their file); every other icon is drawn as it is.
    std::optional<core::ActionIcon> resolved;
    if (const auto* symbol = std::get_if<core::ActionIcon::Symbol>(&icon.value);
        symbol && symbol->name.starts_with(core::ActionIcon::customIconPrefix)) {
        resolved = core::ActionIcon::resolve(symbol->name, customIconsDirectory);
    }
    // A reference to either the resolved copy or the caller's icon; `resolved` is declared outside
    // the branch so that it lives until the visit ends.
    const core::ActionIcon& drawn = resolved ? *resolved : icon;
    return std::visit(
        core::Overloaded{
            [&](const core::ActionIcon::Symbol& symbol) {
                // Reached by names with a colon that were not turned into a file, whatever their
                // prefix.
                if (symbol.name.find(':') != std::string::npos) {
                    return symbolPlan(std::string(kPuzzle), target * kPuzzleFactor, FontWeight::regular);
                }
                // The category is the name's, taken before an empty name becomes the star.
                const auto category = categoryOf(symbol.name);
                return symbolPlan(symbol.name.empty() ? "star" : symbol.name,
                                  target * IconOpticalCategories::opticalMultiplier(category),
                                  IconOpticalCategories::symbolWeight(category));
            },
            [&](const core::ActionIcon::Remote&) {
                return symbolPlan(std::string(kPuzzle), target * kPuzzleFactor, FontWeight::regular);
            },
            [&](const core::ActionIcon::Local& local) {
                // A file without an image gets a question mark at the full target size instead of
                // an empty space.
                if (!LocalIconCache::shared().image(local.file)) {
                    return symbolPlan("questionmark.square", target, FontWeight::regular);
                }
                Plan plan;
                plan.kind = Plan::Kind::image;
                plan.file = local.file;
                plan.maximumWidth = target * kImageFactor;
                return plan;
            },
            [&](const core::ActionIcon::Text& text) {
                Plan plan;
                plan.kind = Plan::Kind::text;
                plan.text = text.text;
                // Longer texts are labels, shorter ones act as glyphs. With size 20 and scale 1.5,
                // three characters get a 19.5 pixel font cut at 177, while two get a 27 pixel
                // font.
                if (core::text::graphemeCount(text.text) > 2) {
                    plan.pixelSize = kLabelPixelSize * scale;
                    plan.weight = FontWeight::regular;
                    plan.maximumWidth = kLabelMaximumWidth * scale;
                } else {
                    plan.pixelSize = target * kPuzzleFactor;
                    plan.weight = FontWeight::semibold;
                    // Zero means no limit: contentSize and paint cut a text only when this is
                    // above zero.
                    plan.maximumWidth = 0;
                }
                return plan;
            },
        },
        drawn.value);
}

QSizeF ActionIconView::contentSize(const core::ActionIcon& icon, double size, double scale,
                                   const std::filesystem::path& customIconsDirectory) {
    const double target = size * scale;
    const auto drawn = plan(icon, size, scale, customIconsDirectory);
    switch (drawn.kind) {
        // The width follows the symbol and the height never drops below the target: a puzzle piece
        // for a target of 20 takes 18 by 20.
        case Plan::Kind::symbol: return {std::max(drawn.pixelSize, 1.0), std::max(target, drawn.pixelSize)};
        case Plan::Kind::image: {
            const auto image = LocalIconCache::shared().image(drawn.file);
            // The cache may have dropped the file since plan looked, and a load can fail now, so a
            // square stands in for the missing size.
            QSizeF natural = image ? QSizeF(image->image.size()) : QSizeF(target, target);
            // Scales up as well as down: for a target of 20, a 100 by 50 image becomes 23.6 by
            // 11.8, and the height is then raised to 20.
            natural.scale(drawn.maximumWidth, drawn.maximumWidth, Qt::KeepAspectRatio);
            return {natural.width(), std::max(target, natural.height())};
        }
        case Plan::Kind::text: {
            const QFontMetricsF metrics(KitTokens::font({drawn.pixelSize, drawn.weight}));
            const double width = metrics.horizontalAdvance(QString::fromStdString(drawn.text));
            // A label is as wide as its text up to the limit and may be narrower than the target,
            // whereas a short text below takes at least a square.
            if (drawn.maximumWidth > 0) return {std::min(width, drawn.maximumWidth), std::max(target, metrics.height())};
            return {std::max(width, target), std::max(target, metrics.height())};
        }
    }
    return {target, target};
}

void ActionIconView::paint(QPainter& painter, const QRectF& rect, const core::ActionIcon& icon, double size,
                           double scale, const QColor& foreground, const std::filesystem::path& customIconsDirectory) {
    const auto drawn = plan(icon, size, scale, customIconsDirectory);
    const QPointF centre = rect.center();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    switch (drawn.kind) {
        case Plan::Kind::symbol: {
            // The symbol is rendered in device pixels to stay sharp: 17.3 at a ratio of 1.5 is
            // 25.95, so 26 pixels. At least one pixel is kept, since an empty image cannot be
            // painted on.
            const int pixels = std::max(1, static_cast<int>(std::lround(drawn.pixelSize * ratio)));
            const QPixmap pixmap = tintedSymbol(drawn.symbol, pixels, foreground);
            // Divides the rounded count, not the planned size, so that one pixmap pixel covers one
            // device pixel: 26 / 1.5 gives 17.33.
            const double side = pixels / ratio;
            painter.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), pixmap,
                               QRectF(pixmap.rect()));
            return;
        }
        case Plan::Kind::image: {
            const auto image = LocalIconCache::shared().image(drawn.file);
            if (!image) return;
            QSizeF fitted = image->image.size();
            // The rectangle limits the image too: a planned side of 23.6 in a 20 by 20 rectangle
            // is drawn within 20 by 20.
            fitted.scale(std::min(drawn.maximumWidth, rect.width()), std::min(drawn.maximumWidth, rect.height()),
                         Qt::KeepAspectRatio);
            const QRectF target(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(),
                                fitted.height());
            // The painter belongs to the caller, so the hint set here is undone afterwards.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image->isTemplate ? tinted(image->image, foreground) : image->image);
            painter.restore();
            return;
        }
        case Plan::Kind::text: {
            painter.save();
            const QFont font = KitTokens::font({drawn.pixelSize, drawn.weight});
            painter.setFont(font);
            painter.setPen(foreground);
            QString text = QString::fromStdString(drawn.text);
            if (drawn.maximumWidth > 0) {
                // Cut with the same font that draws it, so that the ellipsis fits the planned
                // width.
                text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, drawn.maximumWidth);
            }
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
            painter.restore();
            return;
        }
    }
}

ActionIconView::ActionIconView(core::ActionIcon icon, double size, double scale,
                               std::filesystem::path customIconsDirectory, DesktopAppearance& appearance,
                               QWidget* parent)
    : QWidget(parent),
      icon_(std::move(icon)),
      size_(size),
      scale_(scale),
      customIconsDirectory_(std::move(customIconsDirectory)),
      appearance_(appearance) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The text colour is read at each paint, so a repaint is enough to follow a change. The
    // appearance is held by reference and must outlive the widget.
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void ActionIconView::setIcon(core::ActionIcon icon) {
    icon_ = std::move(icon);
    // The size hint depends on the icon, so the layout has to ask again; update alone would
    // repaint in the old space.
    updateGeometry();
    update();
}

QSize ActionIconView::sizeHint() const {
    // Rounds to whole pixels and keeps at least 1 by 1, so an empty measure never gives an empty
    // hint.
    return contentSize(icon_, size_, scale_, customIconsDirectory_).toSize().expandedTo(QSize(1, 1));
}

void ActionIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), icon_, size_, scale_, appearance_.textColor(), customIconsDirectory_);
}

}  // namespace app
