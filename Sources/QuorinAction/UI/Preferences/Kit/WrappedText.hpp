#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace app {

/// Text broken into lines of at most a width, for the kit's painted headers and banners: the
/// last allowed line is cut with an ellipsis when the text needs more.
struct WrappedText {
    WrappedText() = delete;

    /// Up to `maxLines` lines (0: no limit).
    static QStringList lines(const QString& text, const QFont& font, double width, int maxLines);
    static double height(const QStringList& lines, const QFont& font);
    /// Paints the lines from `top`, each aligned by `alignment` (left or centre) in [left, left + width].
    static double paint(QPainter& painter, const QStringList& lines, const QFont& font, double left,
                        double top, double width, Qt::Alignment alignment);
};

}  // namespace app
