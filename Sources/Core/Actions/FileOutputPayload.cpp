/*
 * Holds a produced file and derives its display name, extension and kind on request. The suggested
 * file name is cleaned once, in the constructor, so the other methods can use it as it is. The
 * extension comes from the display name, not directly from `url`, and feeds `kind` together with
 * the MIME type.
 */
#include "Core/Actions/FileOutputPayload.hpp"

#include <string_view>

#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

std::optional<std::string> safeFileName(const std::optional<std::string>& filename) {
    if (!filename) return std::nullopt;
    std::string name = files::lastPathComponent(*filename);
    // These names denote no file; with none stored, `displayName` falls back to the path.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

}  // namespace

FileOutputPayload::FileOutputPayload(std::filesystem::path url, std::optional<std::string> filename,
                                     std::optional<std::string> mimeType, bool isTemporary)
    : url_(std::move(url)),
      filename_(safeFileName(filename)),
      mimeType_(std::move(mimeType)),
      isTemporary_(isTemporary) {}

std::string FileOutputPayload::displayName() const {
    return filename_ ? *filename_ : files::lastPathComponent(url_.string());
}

std::string FileOutputPayload::fileExtension() const {
    // std::filesystem treats a leading dot as part of the name (".bashrc" has no extension).
    const std::string extension = std::filesystem::path(displayName()).extension().string();
    // The extension includes its dot, so "notes." gives just "." and counts as none, while
    // "Photo.PNG" gives "png".
    if (extension.size() <= 1) return "";
    return text::lowercasedRoot(std::string_view(extension).substr(1));
}

FileOutputKind FileOutputPayload::kind() const {
    // The view borrows the text of `mimeType_`, which outlives the call below.
    std::optional<std::string_view> mime;
    if (mimeType_) mime = *mimeType_;
    return resolveFileOutputKind(mime, fileExtension());
}

}  // namespace core
