#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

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

}  // namespace

QColor PopupCardChromePainter::color(const PopupRGBA& rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

QImage PopupCardChromePainter::shadowImage(QSizeF size, double cornerRadius, const PopupShadow& shadow, int& margin) {
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    margin = static_cast<int>(std::ceil(shadow.radius * 2)) + 2;
    const Key key{static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())),
                  static_cast<int>(std::lround(cornerRadius * 4)), static_cast<int>(std::lround(shadow.radius * 4))};
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    if (cache.size() > 64) cache.clear();  // sizes of the last few showings are what repeats
    QImage image(std::get<0>(key) + 2 * margin, std::get<1>(key) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(margin, margin, std::get<0>(key), std::get<1>(key)), cornerRadius), Qt::black);
    }
    blurAlpha(image, static_cast<int>(std::lround(shadow.radius)));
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

void PopupCardChromePainter::paintBorder(QPainter& painter, const QRectF& rect, const Look& look) {
    const auto& chrome = look.chrome;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (chrome.glassBorder) {
        const LayeredGlass::Look glass{look.scheme == PopupColorScheme::dark ? ColorScheme::dark : ColorScheme::light,
                                       !look.translucent, look.windowColor, look.textColor};
        LayeredGlass::paintBorder(painter, rect, chrome.cornerRadius, glass);
    } else {
        const QRectF outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QBrush(vertical(outline, chrome.border)), chrome.borderWidth));
        painter.drawPath(rounded(outline, chrome.cornerRadius));
        const QRectF rim = rect.adjusted(chrome.rimInset + 0.5, chrome.rimInset + 0.5, -chrome.rimInset - 0.5,
                                         -chrome.rimInset - 0.5);
        painter.setPen(QPen(QBrush(vertical(rim, chrome.rimHighlight)), 1));
        painter.drawPath(rounded(rim, std::max(0.0, chrome.cornerRadius - chrome.rimInset)));
    }
    painter.restore();
}

}  // namespace app
