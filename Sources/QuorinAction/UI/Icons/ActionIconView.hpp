#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <filesystem>
#include <string>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/QuorinKit/FontWeight.hpp"

namespace app {

class DesktopAppearance;

/// The one view that draws an action's icon: a painter function every list, bar and menu calls,
/// and a thin widget around it. Symbols come from the icon theme through the symbol table,
/// tinted with the foreground and sized by their optical category; local files through the
/// shared icon cache (SVG tinted, others in their own colours); texts as type. Main thread.
class ActionIconView final : public QWidget {
    Q_OBJECT

public:
    /// What an icon turns into at a size, before anything is painted.
    struct Plan {
        enum class Kind { symbol, image, text };
        Kind kind = Kind::symbol;
        std::string symbol;        // the symbol drawn (kind symbol)
        double pixelSize = 0;      // the symbol's box, the text's font size
        FontWeight weight = FontWeight::medium;
        std::filesystem::path file;  // kind image
        std::string text;            // kind text
        double maximumWidth = 0;     // text: the width it is cut at; image: its largest side
    };

    /// The drawn icon's plan: `size` × `scale` is the target dimension. "custom:" symbols are
    /// resolved in `customIconsDirectory`.
    static Plan plan(const core::ActionIcon& icon, double size, double scale,
                     const std::filesystem::path& customIconsDirectory);
    /// Paints the icon centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const core::ActionIcon& icon, double size, double scale,
                      const QColor& foreground, const std::filesystem::path& customIconsDirectory);
    /// The space the icon takes: at least the target dimension high, as wide as its content.
    static QSizeF contentSize(const core::ActionIcon& icon, double size, double scale,
                              const std::filesystem::path& customIconsDirectory);

    ActionIconView(core::ActionIcon icon, double size, double scale, std::filesystem::path customIconsDirectory,
                   DesktopAppearance& appearance, QWidget* parent = nullptr);

    void setIcon(core::ActionIcon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::ActionIcon icon_;
    double size_;
    double scale_;
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
};

}  // namespace app
