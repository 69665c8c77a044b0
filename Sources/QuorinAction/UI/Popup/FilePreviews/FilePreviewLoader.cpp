/*
 * Turns a path and a kind into the facts a preview shows. `load` takes the file's size, sends an
 * image or PDF within the cap to its decoder or reads the text, then adds icon names, type and
 * size whatever came of that. The decoders write into the metadata only on success, so a damaged
 * image still comes back with its type and size. Calls share nothing but the static MIME
 * databases.
 */
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoader.hpp"

#include <sys/stat.h>

#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PdfFirstPage.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/TextFilePreview.hpp"

namespace app {

namespace {

QString qPath(const std::filesystem::path& file) { return QString::fromStdString(file.string()); }

/// The size of a regular file (links followed); none for anything else.
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& file) {
    struct stat status {};
    // Folders, devices, pipes and missing files all answer none, which keeps `load` from decoding
    // them as images or PDFs and leaves their size text empty.
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(status.st_size);
}

void loadImage(const std::filesystem::path& file, const FilePreviewLoader::Limits& limits,
               FilePreviewMetadata& metadata) {
    QImageReader reader(qPath(file));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // One side over the bound is enough: 4000 x 3000 against 960 x 960 becomes 960 x 720. The
    // scaled size must be set before `read`, which does the decoding.
    if (size.isValid() && (size.width() > limits.maxPixels.width() || size.height() > limits.maxPixels.height())) {
        // Decoding at the bound keeps a huge photo from costing its full size in memory.
        reader.setScaledSize(size.scaled(limits.maxPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) return;
    metadata.imageSize = size.isValid() ? size : image.size();
    // The reader's size is the stored one, while `read` has already turned the pixels: a photo
    // stored 4000 x 3000 with a quarter turn counts as 3000 x 4000. Testing the bit also catches
    // 270 degrees, whose value contains it.
    if (reader.autoTransform() && reader.transformation() & QImageIOHandler::TransformationRotate90) {
        metadata.imageSize.transpose();
    }
    metadata.image = std::move(image);
}

void loadPdf(const std::filesystem::path& file, const FilePreviewLoader::Limits& limits,
             FilePreviewMetadata& metadata) {
    try {
        if (auto page = PdfFirstPage::render(file, limits.maxPixels)) {
            metadata.pageSize = page->pointSize;
            metadata.pageImage = std::move(page->image);
        }
    } catch (const core::Error& error) {
        // The error ends here, so `load` goes on to fill in the type and size without a page.
        core::Log::presentation().error("PDF preview unavailable: {}", error.description());
    }
}

}  // namespace

QString FilePreviewLoader::typeText(const std::filesystem::path& file) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(qPath(file));
    // The default type, application/octet-stream, only says that nothing was recognised, so the
    // extension below tells more.
    if (type.isValid() && !type.isDefault()) {
        if (!type.comment().isEmpty()) return type.comment();
        if (!type.preferredSuffix().isEmpty()) return type.preferredSuffix().toUpper();
        return QStringLiteral("File");
    }
    // `mid(1)` drops the dot: an unrecognised "data.xyz" becomes "XYZ File".
    const QString extension = QString::fromStdString(file.extension().string()).mid(1);
    if (!extension.isEmpty()) return extension.toUpper() + QStringLiteral(" File");
    return QStringLiteral("File");
}

QString FilePreviewLoader::sizeText(std::uintmax_t bytes) {
    return QLocale::system().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

FilePreviewMetadata FilePreviewLoader::load(const std::filesystem::path& file, core::FileOutputKind kind,
                                            Limits limits) {
    FilePreviewMetadata metadata;
    const auto size = regularFileSize(file);
    switch (kind) {
        case core::FileOutputKind::image:
            // The cap is inclusive, and an empty file is not worth opening a decoder for.
            if (size && *size > 0 && *size <= limits.maxImageFileBytes) loadImage(file, limits, metadata);
            break;
        case core::FileOutputKind::pdf:
            if (size && *size > 0 && *size <= limits.maxImageFileBytes) loadPdf(file, limits, metadata);
            break;
        case core::FileOutputKind::text: {
            auto text = TextFilePreview::read(file);
            metadata.text = std::move(text.text);
            metadata.textFailed = text.failed;
            metadata.textTruncated = text.truncated;
            break;
        }
        case core::FileOutputKind::other:
            break;
    }
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(qPath(file));
    metadata.iconName = type.iconName();
    metadata.genericIconName = type.genericIconName();
    if (size) metadata.sizeText = sizeText(*size);
    metadata.typeText = typeText(file);
    return metadata;
}

}  // namespace app
