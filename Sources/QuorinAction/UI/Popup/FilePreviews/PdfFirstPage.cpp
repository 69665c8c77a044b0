/*
 * Opens the PDF library when `render` first needs it, then calls its one C function for each file.
 * A false answer from that function becomes no page, while a library that cannot be loaded throws.
 */
#include "QuorinAction/UI/Popup/FilePreviews/PdfFirstPage.hpp"

#include <dlfcn.h>

#include "Core/System/Error.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

struct PdfLibrary {
    decltype(&velloq_pdf_first_page) firstPage = nullptr;
};

PdfLibrary loadLibrary() {
    constexpr const char* domain = "Velloq.Preview";
    constexpr const char* prefix = "The PDF library could not be loaded: ";
    Dl_info self{};
    // The address of a function in this library lets `dladdr` name the binary it was loaded from;
    // the PDF library is then sought in the same folder, not on the search path.
    if (!::dladdr(reinterpret_cast<void*>(&PdfFirstPage::render), &self) || !self.dli_fname) {
        throw core::Error(domain, 1, std::string(prefix) + "this library's own folder is unknown");
    }
    core::SharedLibrary library((std::filesystem::path(self.dli_fname).parent_path() / "libvelloq-pdf.so").string(),
                                domain, prefix);
    PdfLibrary table;
    library.lookUp(table.firstPage, "velloq_pdf_first_page");
    // Kept for the process: poppler keeps global state that must not be unloaded under a worker.
    library.keep();
    return table;
}

}  // namespace

std::optional<PdfFirstPage::Page> PdfFirstPage::render(const std::filesystem::path& file, QSize maxPixels) {
    static const core::LoadedOnce<PdfLibrary> library(loadLibrary);
    Page page;
    double width = 0;
    double height = 0;
    // The sizes are written before the page is rendered, so they count only when the answer is
    // true.
    if (!library.get().firstPage(file.c_str(), maxPixels.width(), maxPixels.height(), &page.image, &width, &height)) {
        return std::nullopt;
    }
    page.pointSize = QSizeF(width, height);
    return page;
}

}  // namespace app
