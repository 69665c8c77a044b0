/*
 * Decides how a produced file is previewed, from its MIME type and extension.
 * `resolveFileOutputKind` asks `kindOfMimeType` first and turns to the extension only when that
 * gives no answer. Both routes share `kindOfClass`, which reduces the type classes of `MimeTypes`
 * to the four kinds here.
 */
#include "Core/Actions/FileOutputKind.hpp"

#include <string>

#include "Core/System/MimeTypes.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

FileOutputKind kindOfClass(MimeTypes::TypeClass typeClass) {
    switch (typeClass) {
        case MimeTypes::TypeClass::image:
            return FileOutputKind::image;
        case MimeTypes::TypeClass::pdf:
            return FileOutputKind::pdf;
        case MimeTypes::TypeClass::rtf:
        case MimeTypes::TypeClass::html:
            return FileOutputKind::other;
        case MimeTypes::TypeClass::plainText:
            return FileOutputKind::text;
        case MimeTypes::TypeClass::other:
            return FileOutputKind::other;
    }
    return FileOutputKind::other;
}

std::optional<FileOutputKind> kindOfMimeType(const std::string& mime) {
    if (mime == "application/pdf") return FileOutputKind::pdf;
    // These must be tested before the "text/" prefix below, which would make "text/html" a text.
    // Returning `other` rather than nothing is a final answer: "text/html" with the extension
    // "txt" stays `other`.
    for (std::string_view document : {"application/rtf", "text/rtf", "application/html", "text/html"}) {
        if (mime == document) return FileOutputKind::other;
    }
    // Textual formats, several of them under "application/", which the prefix tests below would
    // not catch.
    for (std::string_view textual :
         {"application/json", "application/xml", "text/xml", "text/yaml", "application/yaml",
          "application/x-yaml", "application/javascript", "application/x-javascript"}) {
        if (mime == textual) return FileOutputKind::text;
    }
    if (text::startsWith(mime, "image/")) return FileOutputKind::image;
    if (text::startsWith(mime, "text/")) return FileOutputKind::text;
    if (const auto typeClass = MimeTypes::classForMimeType(mime)) {
        const FileOutputKind kind = kindOfClass(*typeClass);
        // A class that maps to `other` is too vague to settle the matter, so it is treated as no
        // answer and the extension gets its turn.
        if (kind != FileOutputKind::other) return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string_view toRaw(FileOutputKind kind) {
    switch (kind) {
        case FileOutputKind::image:
            return "image";
        case FileOutputKind::pdf:
            return "pdf";
        case FileOutputKind::text:
            return "text";
        case FileOutputKind::other:
            return "other";
    }
    return "other";
}

template <>
std::optional<FileOutputKind> fromRaw<FileOutputKind>(std::string_view raw) {
    return findRaw(kAllFileOutputKinds, raw);
}

FileOutputKind resolveFileOutputKind(const std::optional<std::string_view>& mimeType,
                                     std::string_view fileExtension) {
    // Comparisons are made in lower case: "IMAGE/PNG" becomes "image/png" and gives `image`,
    // whatever the extension says.
    if (mimeType) {
        const std::string mime = text::lowercasedRoot(*mimeType);
        if (!mime.empty()) {
            if (const auto kind = kindOfMimeType(mime)) return *kind;
        }
    }
    const std::string extension = text::lowercasedRoot(fileExtension);
    if (extension.empty()) return FileOutputKind::other;
    // Here `other` is accepted as it comes, since there is nothing left to ask after the
    // extension.
    if (const auto typeClass = MimeTypes::classForExtension(extension)) return kindOfClass(*typeClass);
    return FileOutputKind::other;
}

}  // namespace core
