#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>

namespace app {

namespace {

bool isICNS(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "icns") return false;
    std::uint32_t length = 0;
    for (int i = 4; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return length == bytes.size();
}

}  // namespace

bool QtImageProbe::decodesAsImage(std::string_view bytes, std::string_view extension) {
    if (extension == ".icns") return isICNS(bytes);
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QByteArray(extension.data(), static_cast<qsizetype>(extension.size())).mid(1);
    if (format == "jpeg") format = "jpg";
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    return !image.isNull();
}

}  // namespace app
