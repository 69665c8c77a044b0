#pragma once

#include <cstdint>
#include <filesystem>

#include <QSize>

#include "Core/Actions/FileOutputKind.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewMetadata.hpp"

namespace app {

/// Reads what a result file's preview shows: an image through `QImageReader` scaled within a
/// bound (files over a size cap get the generic body), a PDF's first page, the start of a text
/// file, and for every file its type, size and icon names. Blocking; run it on a worker.
struct FilePreviewLoader {
    struct Limits {
        /// Images and PDFs larger than this are not decoded.
        std::uintmax_t maxImageFileBytes = 64ull * 1024 * 1024;
        /// Decoded images and rendered pages fit within this many pixels (aspect kept): the
        /// largest card (460 x 380) at twice the pixel density.
        QSize maxPixels{960, 960};
    };

    FilePreviewLoader() = delete;

    static FilePreviewMetadata load(const std::filesystem::path& file, core::FileOutputKind kind, Limits limits);
    static FilePreviewMetadata load(const std::filesystem::path& file, core::FileOutputKind kind) {
        return load(file, kind, Limits{});
    }

    /// The type description: the MIME type's, else "<EXT> File", else "File".
    static QString typeText(const std::filesystem::path& file);
    /// A byte count for people ("12.3 kB").
    static QString sizeText(std::uintmax_t bytes);
};

}  // namespace app
