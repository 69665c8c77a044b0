#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "QuorinAction/QuorinKit/LayeredGlassRules.hpp"
#include "QuorinAction/UI/Design/LayeredGlass.hpp"

namespace app {

namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QLinearGradient vertical(const QRectF& rect, const PopupGradient& gradient) {
    QLinearGradient linear(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
    linear.setColorAt(0, PopupCardChromePainter::color(gradient.top));
    linear.setColorAt(1, PopupCardChromePainter::color(gradient.bottom));
    return linear;
}

// Three box blurs of the alpha channel approximate a Gaussian of that radius.
void blurAlpha(QImage& image, int radius) {
    if (radius < 1) return;
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(static_cast<std::size_t>(w * h)), buffer(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y * w + x)] = qAlpha(line[x]);
    }
    const int box = std::max(1, radius / 2);
    const auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> int& {
                const int x = horizontal ? i : l, y = horizontal ? l : i;
                return from[static_cast<std::size_t>(y * w + x)];
            };
            int sum = 0;
            for (int i = -box; i <= box; ++i) sum += at(std::clamp(i, 0, length - 1));
            for (int i = 0; i < length; ++i) {
                const int x = horizontal ? i : l, y = horizontal ? l : i;
                to[static_cast<std::size_t>(y * w + x)] = sum / (2 * box + 1);
                sum += at(std::min(i + box + 1, length - 1)) - at(std::max(i - box, 0));
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(alpha, buffer, true);
        pass(buffer, alpha, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y * w + x)]);
    }
}

/// The image with its middle column repeated `extra` more times. A rounded rectangle's shadow
/// or border is the same in every column of its straight stretch (its gradients run top to
/// bottom), so widening a narrow one gives the very pixels of drawing the wide one.
QImage widenedAtMiddle(const QImage& narrow, int extra) {
    const int width = narrow.width();
    const int middle = width / 2;
    QImage out(width + extra, narrow.height(), narrow.format());
    out.setDevicePixelRatio(narrow.devicePixelRatio());
    for (int y = 0; y < narrow.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(narrow.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::copy(from, from + middle, to);
        std::fill(to + middle, to + middle + extra, from[middle]);
        std::copy(from + middle, from + width, to + middle + extra);
    }
    return out;
}

}  // namespace

QColor PopupCardChromePainter::color(const PopupRGBA& rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

QImage PopupCardChromePainter::blurredShadow(QSizeF size, double cornerRadius, const PopupShadow& shadow, int& margin) {
    margin = static_cast<int>(std::ceil(shadow.radius * 2)) + 2;
    const int width = static_cast<int>(std::lround(size.width()));
    const int height = static_cast<int>(std::lround(size.height()));
    QImage image(width + 2 * margin, height + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(margin, margin, width, height), cornerRadius), Qt::black);
    }
    blurAlpha(image, static_cast<int>(std::lround(shadow.radius)));
    return image;
}

QImage PopupCardChromePainter::shadowImage(QSizeF size, double cornerRadius, const PopupShadow& shadow, int& margin) {
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    margin = static_cast<int>(std::ceil(shadow.radius * 2)) + 2;
    const Key key{static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())),
                  static_cast<int>(std::lround(cornerRadius * 4)), static_cast<int>(std::lround(shadow.radius * 4))};
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    if (cache.size() > 64) cache.clear();  // sizes of the last few showings are what repeats
    // The blur reaches three half-radius boxes sideways: past the corners and that reach, every
    // column is alike, so a width seen for the first time (the completion strip's, which follows
    // its words) is the narrowest such shadow widened, not a new blur.
    const int box = std::max(1, static_cast<int>(std::lround(shadow.radius)) / 2);
    const int narrowest = 2 * (static_cast<int>(std::ceil(cornerRadius)) + 3 * box + 2);
    QImage image;
    if (std::get<0>(key) > narrowest) {
        int narrowMargin = 0;
        const QImage narrow = shadowImage(QSizeF(narrowest, std::get<1>(key)), cornerRadius, shadow, narrowMargin);
        image = widenedAtMiddle(narrow, std::get<0>(key) - narrowest);
    } else {
        image = blurredShadow(QSizeF(std::get<0>(key), std::get<1>(key)), cornerRadius, shadow, margin);
    }
    cache.emplace(key, image);
    return image;
}

void PopupCardChromePainter::paintBackground(QPainter& painter, const QRectF& rect, const Look& look) {
    const auto& chrome = look.chrome;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.translucent) {
        for (const auto* shadow : {&chrome.wideShadow, &chrome.tightShadow}) {
            if (shadow->color.alpha <= 0) continue;
            int margin = 0;
            const QImage image = shadowImage(rect.size(), chrome.cornerRadius, *shadow, margin);
            painter.setOpacity(shadow->color.alpha);
            painter.drawImage(QPointF(rect.left() - margin + shadow->offsetX, rect.top() - margin + shadow->offsetY),
                              image);
        }
        painter.setOpacity(1);
    }
    if (chrome.glassBackground && look.translucent) {
        const LayeredGlass::Look glass{look.scheme == PopupColorScheme::dark ? ColorScheme::dark : ColorScheme::light,
                                       false, look.windowColor, look.textColor};
        LayeredGlass::paintBackground(painter, rect, chrome.cornerRadius, glass);
    } else {
        painter.fillPath(rounded(rect, chrome.cornerRadius), color(chrome.fill));
    }
    painter.restore();
}

namespace {

/// Everything a border's pixels depend on: the size, the look, and where the rectangle falls
/// within a device pixel at what scale.
using BorderKey = std::vector<double>;

BorderKey borderKey(const QRectF& rect, const PopupCardChromePainter::Look& look, double ratio,
                    QPointF fraction) {
    const auto& c = look.chrome;
    BorderKey key{rect.width(),
                  rect.height(),
                  ratio,
                  fraction.x(),
                  fraction.y(),
                  c.cornerRadius,
                  c.glassBorder ? 1.0 : 0.0,
                  c.borderWidth,
                  c.rimInset,
                  look.scheme == PopupColorScheme::dark ? 1.0 : 0.0,
                  look.translucent ? 1.0 : 0.0};
    for (const auto* rgba : {&c.border.top, &c.border.bottom, &c.rimHighlight.top, &c.rimHighlight.bottom}) {
        key.insert(key.end(), {rgba->red, rgba->green, rgba->blue, rgba->alpha});
    }
    for (const auto& color : {look.windowColor, look.textColor}) {
        key.insert(key.end(), {color.redF(), color.greenF(), color.blueF(), color.alphaF(),
                               static_cast<double>(color.spec())});
    }
    return key;
}

/// A border's lines, each in an image of its own: blitted in turn they give the very pixels of
/// stroking them in turn, which one image of both would not (it blends them first).
struct KeptBorder {
    /// A run of rows of a line's middle column that are not clear: rows `first` to
    /// `first + count` of the line, and from `at` in its `middle` image.
    struct Rows {
        int first = 0;
        int count = 0;
        int at = 0;
    };
    struct Line {
        QImage image;   // device pixels, its top-left on a whole device pixel
        QImage middle;  // the runs' rows of the middle column, repeated across
        std::vector<Rows> runs;
    };
    BorderKey key;
    std::vector<Line> lines;
    qsizetype bytes() const {
        qsizetype sum = 0;
        for (const auto& line : lines) sum += line.image.sizeInBytes() + line.middle.sizeInBytes();
        return sum;
    }
};

/// How wide a kept line's repeated middle is: one blit of it draws the straight stretch of most
/// surfaces, and a wider one takes a few.
constexpr int keptMiddleWidth = 128;

/// The line with its middle column's rows that are not clear, in runs, each repeated across an
/// image of their own: only they are drawn when the line is drawn wider, as blitting a clear
/// pixel leaves the one under it as it was.
KeptBorder::Line keptLine(QImage image) {
    KeptBorder::Line line;
    const int middle = image.width() / 2;
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (reinterpret_cast<const QRgb*>(image.constScanLine(y))[middle] == 0) continue;
        auto& runs = line.runs;
        if (!runs.empty() && runs.back().first + runs.back().count == y) {
            ++runs.back().count;
        } else {
            runs.push_back({y, 1, rows});
        }
        ++rows;
    }
    if (rows > 0) {
        line.middle = QImage(keptMiddleWidth, rows, QImage::Format_ARGB32_Premultiplied);
        for (const auto& run : line.runs) {
            for (int i = 0; i < run.count; ++i) {
                const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(run.first + i))[middle];
                auto* to = reinterpret_cast<QRgb*>(line.middle.scanLine(run.at + i));
                std::fill(to, to + keptMiddleWidth, pixel);
            }
        }
    }
    line.image = std::move(image);
    return line;
}

int borderLineCount(const PopupCardChromePainter::Look& look) { return look.chrome.glassBorder ? 1 : 2; }

/// Strokes line `index` of the border: the glass rim, or the classic outline (0) and its rim (1).
void strokeBorderLine(QPainter& painter, const QRectF& rect, const PopupCardChromePainter::Look& look, int index) {
    const auto& chrome = look.chrome;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (chrome.glassBorder) {
        const LayeredGlass::Look glass{look.scheme == PopupColorScheme::dark ? ColorScheme::dark : ColorScheme::light,
                                       !look.translucent, look.windowColor, look.textColor};
        LayeredGlass::paintBorder(painter, rect, chrome.cornerRadius, glass);
    } else if (index == 0) {
        const QRectF outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QBrush(vertical(outline, chrome.border)), chrome.borderWidth));
        painter.drawPath(rounded(outline, chrome.cornerRadius));
    } else {
        const QRectF rim = rect.adjusted(chrome.rimInset + 0.5, chrome.rimInset + 0.5, -chrome.rimInset - 0.5,
                                         -chrome.rimInset - 0.5);
        painter.setPen(QPen(QBrush(vertical(rim, chrome.rimHighlight)), 1));
        painter.drawPath(rounded(rim, std::max(0.0, chrome.cornerRadius - chrome.rimInset)));
    }
    painter.restore();
}

/// The borders of the last few surfaces, most recent first: the bar's islands and the sub-bar
/// repeat their sizes from one showing to the next, and a wide border is drawn from its
/// narrowest until its width repeats.
std::vector<KeptBorder>& keptBorders() {
    static std::vector<KeptBorder> kept;
    return kept;
}

constexpr std::size_t keptBorderCount = 8;
constexpr qsizetype keptBorderBytes = 4 * 1024 * 1024;

/// The kept border of `key`, now the most recent; none if none is kept.
const KeptBorder* findKept(const BorderKey& key) {
    auto& kept = keptBorders();
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptBorder& k) { return k.key == key; });
    if (found == kept.end()) return nullptr;
    std::rotate(kept.begin(), found, found + 1);
    return &kept.front();
}

/// Keeps `border` as the most recent, dropping the oldest past the count or the bytes.
const KeptBorder& keep(KeptBorder border) {
    auto& kept = keptBorders();
    qsizetype bytes = border.bytes();
    std::size_t count = 0;
    while (count < kept.size() && count + 1 < keptBorderCount && bytes + kept[count].bytes() <= keptBorderBytes) {
        bytes += kept[count].bytes();
        ++count;
    }
    kept.resize(count);
    kept.insert(kept.begin(), std::move(border));
    return kept.front();
}

/// The wide borders last drawn from their narrowest, without images of their own: one drawn
/// again is kept whole, so a size that repeats is one blit, and the completion strip's
/// widths, which follow its words, make no image.
bool drawnBefore(const BorderKey& key) {
    static std::vector<BorderKey> drawn;
    if (const auto found = std::find(drawn.begin(), drawn.end(), key); found != drawn.end()) {
        drawn.erase(found);
        return true;
    }
    if (drawn.size() >= keptBorderCount) drawn.pop_back();
    drawn.insert(drawn.begin(), key);
    return false;
}

/// Where a border is blitted: the top-left of its images, `pad` device pixels past the whole
/// device pixel the rectangle starts in, and the images' size.
struct BorderPlace {
    QPoint origin;
    QSize size;
};

BorderPlace borderPlace(const QRectF& target, int pad) {
    const QPointF whole(std::floor(target.left()), std::floor(target.top()));
    return {QPoint(static_cast<int>(whole.x()) - pad, static_cast<int>(whole.y()) - pad),
            QSize(static_cast<int>(std::ceil(target.right() - whole.x())) + 2 * pad,
                  static_cast<int>(std::ceil(target.bottom() - whole.y())) + 2 * pad)};
}

BorderKey borderKey(const QTransform& device, const QRectF& rect, const PopupCardChromePainter::Look& look) {
    const QRectF target = device.mapRect(rect);
    return borderKey(rect, look, device.m11(),
                     target.topLeft() - QPointF(std::floor(target.left()), std::floor(target.top())));
}

/// The border of `rect` stroked, each line into an image of its own with its middle column
/// kept apart for drawing it wider (any border may be the narrowest of wider ones).
KeptBorder strokedBorder(const QTransform& device, const QRectF& rect, const PopupCardChromePainter::Look& look,
                         int pad, BorderKey key) {
    const BorderPlace place = borderPlace(device.mapRect(rect), pad);
    KeptBorder border{std::move(key), {}};
    for (int index = 0; index < borderLineCount(look); ++index) {
        QImage image(place.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setTransform(device * QTransform::fromTranslate(-place.origin.x(), -place.origin.y()));
        strokeBorderLine(p, rect, look, index);
        p.end();
        border.lines.push_back(keptLine(std::move(image)));
    }
    return border;
}

/// The narrowest rectangle with the same left edge whose border gives `rect`'s by repeating its
/// middle column, and how many device columns more `rect`'s is: when there is room past the
/// corners and the narrowing is whole device pixels. Otherwise `rect` itself and none.
std::pair<QRectF, int> narrowestToWiden(const QTransform& device, const QRectF& rect,
                                        const PopupCardChromePainter::Look& look, const BorderPlace& place, int pad) {
    const double ratio = device.m11();
    const double radius = look.chrome.cornerRadius;
    const double narrowest = 2 * (radius + 4 + std::max(look.chrome.borderWidth, LayeredGlassRules::rimWidth) + 2);
    // Whole logical pixels at a whole scale, so the right edge keeps its place within a pixel.
    if (ratio != std::round(ratio) || rect.width() < narrowest + 1) return {rect, 0};
    const double narrowing = std::floor(rect.width() - narrowest);
    const QRectF narrow(rect.left(), rect.top(), rect.width() - narrowing, rect.height());
    const int extra = static_cast<int>(narrowing * ratio);
    const QRectF narrowTarget = device.mapRect(narrow);
    if (narrowTarget.right() + extra != device.mapRect(rect).right()) return {rect, 0};
    if (borderPlace(narrowTarget, pad).size != place.size - QSize(extra, 0)) return {rect, 0};
    return {narrow, extra};
}

/// Blits `line` with its middle column drawn `extra` more times: the same pixels as blitting the
/// line widened, without making the wide image.
void blitWidened(QPainter& painter, QPoint origin, const KeptBorder::Line& line, int extra) {
    const QImage& image = line.image;
    if (extra == 0) {
        painter.drawImage(origin, image);
        return;
    }
    const int split = image.width() / 2, height = image.height();
    painter.drawImage(origin, image, QRect(0, 0, split, height));
    for (const auto& run : line.runs) {
        for (int x = 0; x < extra; x += keptMiddleWidth) {
            painter.drawImage(QPoint(origin.x() + split + x, origin.y() + run.first), line.middle,
                              QRect(0, run.at, std::min(keptMiddleWidth, extra - x), run.count));
        }
    }
    painter.drawImage(QPoint(origin.x() + split + extra, origin.y()), image, QRect(split, 0, image.width() - split, height));
}

}  // namespace

void PopupCardChromePainter::paintBorder(QPainter& painter, const QRectF& rect, const Look& look) {
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const bool plain = device.type() <= QTransform::TxScale && ratio > 0 && ratio == device.m22() &&
                       painter.opacity() == 1 &&
                       painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const QRectF target = device.mapRect(rect);
    if (!plain || rect.isEmpty() || target.width() > 8192 || target.height() > 8192) {
        strokeBorder(painter, rect, look);
        return;
    }
    // The line is antialiased across the pixels it touches, and the glass rim is centred on the
    // outline: a margin of a few device pixels holds all of it.
    const int pad =
        static_cast<int>(std::ceil(std::max(look.chrome.borderWidth, LayeredGlassRules::rimWidth) * ratio)) +
        2;
    const BorderPlace place = borderPlace(target, pad);
    auto key = borderKey(device, rect, look);
    const KeptBorder* border = findKept(key);
    int extra = 0;
    if (!border) {
        const auto [narrow, widening] = narrowestToWiden(device, rect, look, place, pad);
        if (widening == 0) {
            border = &keep(strokedBorder(device, rect, look, pad, std::move(key)));
        } else {
            // A wide border is the narrowest's lines with their middle column repeated: drawn so
            // at first, and kept whole once its width repeats.
            auto narrowKey = borderKey(device, narrow, look);
            const KeptBorder* narrowest = findKept(narrowKey);
            if (!narrowest) narrowest = &keep(strokedBorder(device, narrow, look, pad, std::move(narrowKey)));
            if (drawnBefore(key)) {
                KeptBorder whole{std::move(key), {}};
                for (const auto& line : narrowest->lines)
                    whole.lines.push_back({widenedAtMiddle(line.image, widening), {}, {}});
                border = &keep(std::move(whole));
            } else {
                border = narrowest;
                extra = widening;
            }
        }
    }

    // Blitted one to one onto the device's pixels: no scaling, so the pixels are the stroke's.
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    for (const auto& line : border->lines) blitWidened(painter, place.origin, line, extra);
    painter.restore();
}

void PopupCardChromePainter::strokeBorder(QPainter& painter, const QRectF& rect, const Look& look) {
    for (int index = 0; index < borderLineCount(look); ++index) strokeBorderLine(painter, rect, look, index);
}

}  // namespace app
