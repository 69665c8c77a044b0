#pragma once

#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>
#include <QSizeF>

namespace app {

/// The first page of a PDF, through the PDF library of its own ("libvelloq-pdf.so", beside
/// this one), which is opened at the first PDF preview so that nothing else pays for the PDF
/// engine. Blocking; any thread.
struct PdfFirstPage {
    struct Page {
        QSizeF pointSize;  // the media box
        QImage image;      // rendered within the bound
    };

    PdfFirstPage() = delete;

    /// The page, or none when the file is no readable PDF or has no page. Throws `core::Error`
    /// when the PDF library cannot be loaded.
    static std::optional<Page> render(const std::filesystem::path& file, QSize maxPixels);
};

}  // namespace app

/// The PDF library's entry point: false when the document cannot be opened or has no page.
extern "C" __attribute__((visibility("default"))) bool velloq_pdf_first_page(const char* path, int maxWidth,
                                                                           int maxHeight, QImage* image,
                                                                           double* pointWidth,
                                                                           double* pointHeight);
