/*
 * Judges raw bytes as an icon image, by header and length for ICNS and by Qt's decoders for the
 * rest. The side limit is checked twice, on the announced size and on the decoded picture.
 */
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>

namespace app {

namespace {

// Bytes 4 to 7 hold the file's total length, big-endian: 00 00 01 00 reads as 256, and exactly 256
// bytes must then be present.
bool isICNS(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "icns") return false;
    std::uint32_t length = 0;
    for (int i = 4; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return length == bytes.size();
}

}  // namespace

ImageVerdict QtImageProbe::decodesAsImage(std::string_view bytes, std::string_view extension) {
    if (extension == ".icns") return isICNS(bytes) ? ImageVerdict::image : ImageVerdict::notAnImage;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QByteArray(extension.data(), static_cast<qsizetype>(extension.size())).mid(1);
    if (format == "jpeg") format = "jpg";
    QImageReader reader(&buffer, format);
    // The content wins over the extension: a PNG named ".jpg" still decodes.
    reader.setDecideFormatFromContent(true);
    // An unknown size is -1 by -1, which passes this check and leaves the verdict to the one after
    // decoding.
    const QSize size = reader.size();
    constexpr int limit = CustomIconManager::maximumPixelSide;
    if (size.width() > limit || size.height() > limit) return ImageVerdict::tooManyPixels;
    const QImage image = reader.read();
    if (image.isNull()) return ImageVerdict::notAnImage;
    // A reader that cannot tell the size ahead still may not hand over a big image.
    return image.width() > limit || image.height() > limit ? ImageVerdict::tooManyPixels : ImageVerdict::image;
}

}  // namespace app
