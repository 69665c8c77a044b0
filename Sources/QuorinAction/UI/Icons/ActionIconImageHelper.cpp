#include "QuorinAction/UI/Icons/ActionIconImageHelper.hpp"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QGuiApplication>


#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Icons/LocalIconCache.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace app {

namespace {

QImage blank() {
    // A new QImage holds uninitialised pixels, so the fill is what makes the square transparent.
    QImage image(ActionIconImageHelper::size, ActionIconImageHelper::size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Keeps the proportions and centres the result: a 28 by 14 source becomes 14 by 7 and is drawn at
// (0, 3), the odd pixel going below.
QImage fitted(const QImage& source) {
    QImage image = blank();
    const QImage scaled = source.scaled(ActionIconImageHelper::size, ActionIconImageHelper::size,
                                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage((image.width() - scaled.width()) / 2, (image.height() - scaled.height()) / 2, scaled);
    return image;
}

}  // namespace

std::optional<ActionIconImageHelper::MenuImage> ActionIconImageHelper::symbolImage(const std::string& name,
                                                                                   bool required) const {
    const auto found = SymbolIcons::find(name);
    // Only an optional symbol can give nothing; a required one the theme lacks becomes a blank
    // image that still carries its name.
    if (!found && !required) return std::nullopt;
    const QIcon icon = found.value_or(QIcon());
    QImage image = icon.isNull() ? blank() : fitted(icon.pixmap(size, size).toImage());
    return MenuImage{std::move(image), true, name};
}

std::optional<ActionIconImageHelper::MenuImage> ActionIconImageHelper::menuImage(const core::ActionIcon& icon) const {
    return std::visit(
        core::Overloaded{
            [&](const core::ActionIcon::Remote&) { return symbolImage("globe", true); },
            [&](const core::ActionIcon::Local& local) -> std::optional<MenuImage> {
                if (const auto cached = cache_.image(local.file)) {
                    return MenuImage{fitted(cached->image), cached->isTemplate, {}};
                }
                return symbolImage("puzzlepiece.extension", true);
            },
            [&](const core::ActionIcon::Text& text) -> std::optional<MenuImage> {
                QImage image = blank();
                QPainter painter(&image);
                QFont font = QGuiApplication::font();
                font.setPointSizeF(11);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(QGuiApplication::palette().color(QPalette::WindowText));
                painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(text.text));
                // The painter has to finish with the image before the image is moved into the
                // result.
                painter.end();
                return MenuImage{std::move(image), true, {}};
            },
            [&](const core::ActionIcon::Symbol& symbol) -> std::optional<MenuImage> {
                const auto resolved = core::ActionIcon::resolve(symbol.name, customIconsDirectory_);
                // The recursion is one level deep, because a Local value takes the file branch
                // above.
                if (std::holds_alternative<core::ActionIcon::Local>(resolved.value)) return menuImage(resolved);
                if (symbol.name.empty()) return symbolImage("star", true);
                // This test must follow the resolve step: a "custom:" name also contains a colon
                // and would otherwise never reach its file.
                if (symbol.name.find(':') != std::string::npos) return symbolImage("puzzlepiece.extension", true);
                return symbolImage(symbol.name, false);
            },
        },
        icon.value);
}

}  // namespace app
