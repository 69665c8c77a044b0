#include "QuorinAction/Platform/Linux/Qt/QtImageConverter.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace app {

std::optional<std::string> QtImageConverter::pngData(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    const QSize size = reader.size();
    // The header's size, checked before any pixel is allocated; an unknown size is refused too.
    if (!size.isValid() || static_cast<std::int64_t>(size.width()) * size.height() > maxPixels) return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace app
