// The PDF library: poppler's Qt binding behind one C entry point, loaded at the first PDF
// preview (FilePreviews/PdfFirstPage.cpp).

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

#include "QuorinAction/UI/Popup/FilePreviews/PdfFirstPage.hpp"

extern "C" bool velloq_pdf_first_page(const char* path, int maxWidth, int maxHeight, QImage* image,
                                      double* pointWidth, double* pointHeight) {
    try {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromUtf8(path));
        if (!document || document->isLocked() || document->numPages() < 1) return false;
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page) return false;
        const QSizeF points = page->pageSizeF();
        if (!(points.width() > 0) || !(points.height() > 0)) return false;
        *pointWidth = points.width();
        *pointHeight = points.height();
        // The resolution that fits the page within the bound (72 dots per inch is one pixel per point).
        const double scale = std::min(maxWidth / points.width(), maxHeight / points.height());
        const double dpi = std::clamp(72.0 * scale, 1.0, 288.0);
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        *image = page->renderToImage(dpi, dpi);
        return true;
    } catch (...) {
        // Nothing may cross the C boundary.
        return false;
    }
}
