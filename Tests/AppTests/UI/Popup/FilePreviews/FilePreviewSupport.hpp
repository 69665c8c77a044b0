/*
 * Writes small real files for preview tests: raw bytes, a solid-colour PNG and a one-page PDF, at
 * whatever path the test passes in.
 */
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace testsupport {

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

inline void writePng(const std::filesystem::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    image.save(QString::fromStdString(file.string()), "PNG");
}

/// A one-page PDF of the given page size in points.
inline void writePdf(const std::filesystem::path& file, QSizeF points) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    // Declared after the writer, the painter is destroyed first and so ends the page while its
    // device still exists.
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Velloq"));
}

}  // namespace testsupport
