#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace app {

/// What one load found out about a result file, for its preview. A value; made on a worker
/// (QImage is safe there), applied on the main thread.
struct FilePreviewMetadata {
    /// The image, scaled down to the load's bound; null when there is none.
    QImage image;
    /// The image's own size in pixels before scaling (the card's shape follows it).
    QSize imageSize;
    /// The desktop icon theme's names for the file's type; the main thread makes the icon.
    QString iconName;
    QString genericIconName;
    QString sizeText;
    QString typeText;
    std::optional<std::string> text;
    bool textFailed = false;
    bool textTruncated = false;
    /// The first PDF page's media box in points, and that page rendered within the bound.
    std::optional<QSizeF> pageSize;
    QImage pageImage;
};

}  // namespace app
