/*
 * Answers questions about file types by scanning one constant table from the top. Two private
 * finders, one by MIME type and one by extension, lower-case the key and hand back the first
 * matching row or null. The four public functions each call one finder and copy a single field out
 * of the row, turning null into an empty optional. Nothing is built or cached, so calls share only
 * the read-only table, and row order alone settles which row an extension reaches.
 */
#include "Core/System/MimeTypes.hpp"

#include "Core/System/Text.hpp"

namespace core::MimeTypes {
namespace {

// The views point at string literals, so a row owns nothing and stays valid for the whole run.
// Lookups lower-case the key but not the row, so both text fields must be written in lower case or
// the row can't be found.
struct Entry {
    std::string_view mimeType;
    std::string_view extensions;  // separated by spaces, the preferred one first
    TypeClass typeClass;
};

using C = TypeClass;

// One row per MIME type. Where MIME types share an extension (aliases such as
// "application/rtf"), the first row gives the extension's MIME type.
constexpr Entry kTable[] = {
    {"image/png", "png", C::image},
    {"image/jpeg", "jpg jpeg jpe", C::image},
    {"image/gif", "gif", C::image},
    {"image/tiff", "tiff tif", C::image},
    {"image/bmp", "bmp", C::image},
    {"image/x-ms-bmp", "bmp", C::image},
    {"image/webp", "webp", C::image},
    {"image/heic", "heic", C::image},
    {"image/heif", "heif", C::image},
    {"image/avif", "avif", C::image},
    {"image/svg+xml", "svg", C::image},
    {"image/x-icon", "ico", C::image},
    {"image/vnd.microsoft.icon", "ico", C::image},
    {"image/x-icns", "icns", C::image},
    {"application/pdf", "pdf", C::pdf},
    {"text/rtf", "rtf", C::rtf},
    {"application/rtf", "rtf", C::rtf},
    {"text/html", "html htm", C::html},
    {"text/plain", "txt text", C::plainText},
    {"text/markdown", "md markdown", C::plainText},
    {"text/x-markdown", "md markdown", C::plainText},
    {"text/css", "css", C::plainText},
    {"text/javascript", "js mjs", C::plainText},
    {"application/javascript", "js mjs", C::plainText},
    {"application/x-javascript", "js mjs", C::plainText},
    {"application/x-sh", "sh", C::plainText},
    {"application/x-zsh", "zsh", C::plainText},
    {"application/x-csh", "csh", C::plainText},
    {"text/x-python", "py", C::plainText},
    {"text/x-python-script", "py", C::plainText},
    {"application/x-python-code", "py", C::plainText},
    {"text/x-ruby", "rb", C::plainText},
    {"application/x-ruby", "rb", C::plainText},
    {"text/x-perl", "pl pm", C::plainText},
    {"application/x-perl", "pl pm", C::plainText},
    {"application/x-httpd-php", "php", C::plainText},
    {"text/x-c", "c h", C::plainText},
    {"text/x-c++src", "cpp cc cxx hpp hh", C::plainText},
    {"text/x-objcsrc", "m mm", C::plainText},
    {"text/x-swift", "swift", C::plainText},
    {"text/x-java", "java", C::plainText},
    {"text/x-go", "go", C::plainText},
    {"text/rust", "rs", C::plainText},
    {"text/x-log", "log", C::plainText},
    {"application/json", "json", C::other},
    {"application/xml", "xml", C::other},
    {"text/xml", "xml", C::other},
    {"application/yaml", "yaml yml", C::other},
    {"text/yaml", "yaml yml", C::other},
    {"application/x-yaml", "yaml yml", C::other},
    {"text/csv", "csv", C::other},
    {"text/tab-separated-values", "tsv", C::other},
    {"text/calendar", "ics", C::other},
    {"text/vcard", "vcf", C::other},
    {"application/xhtml+xml", "xhtml", C::other},
    {"application/octet-stream", "bin", C::other},
    {"application/zip", "zip", C::other},
    {"application/gzip", "gz", C::other},
    {"application/x-tar", "tar", C::other},
    {"application/msword", "doc", C::other},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx", C::other},
    {"application/vnd.ms-excel", "xls", C::other},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx", C::other},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx", C::other},
    {"audio/mpeg", "mp3", C::other},
    {"audio/wav", "wav", C::other},
    {"video/mp4", "mp4", C::other},
    {"video/quicktime", "mov", C::other},
};

// Returns a pointer into the table, which callers may keep, or null when no row matches. The whole
// text has to match, so a type followed by parameters finds nothing.
const Entry* findMime(std::string_view mimeType) {
    const std::string key = text::lowercasedRoot(mimeType);
    for (const Entry& entry : kTable) {
        if (entry.mimeType == key) return &entry;
    }
    return nullptr;
}

// Shared extensions resolve to the earliest row: "bmp" stops at image/bmp and never reaches
// image/x-ms-bmp.
const Entry* findExtension(std::string_view extension) {
    const std::string key = text::lowercasedRoot(extension);
    // An empty extension counts as unknown whatever the split below yields.
    if (key.empty()) return nullptr;
    for (const Entry& entry : kTable) {
        // Compares whole words rather than searching the list as text, so "m" finds the row "m mm"
        // and does not stop earlier at "md markdown".
        for (const std::string& candidate : text::split(entry.extensions, ' ')) {
            if (candidate == key) return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// An empty result means the type has no row; a listed type outside the named classes gives
// `other`, as "application/zip" does.
std::optional<TypeClass> classForMimeType(std::string_view mimeType) {
    if (const Entry* entry = findMime(mimeType)) return entry->typeClass;
    return std::nullopt;
}

// Takes the class of the first row listing the extension. Rows that share an extension carry the
// same class, so an alias added to the table should keep to that, or its class will differ between
// this lookup and the one by MIME type.
std::optional<TypeClass> classForExtension(std::string_view extension) {
    if (const Entry* entry = findExtension(extension)) return entry->typeClass;
    return std::nullopt;
}

std::optional<std::string> preferredExtension(std::string_view mimeType) {
    const Entry* entry = findMime(mimeType);
    // The second test covers a row with no extension, which would otherwise give an empty string
    // instead of nothing.
    if (!entry || entry->extensions.empty()) return std::nullopt;
    // For "jpg jpeg jpe" the space is at 3, giving "jpg". With a single extension `find` returns
    // npos and `substr` takes the whole text.
    return std::string(entry->extensions.substr(0, entry->extensions.find(' ')));
}

// Not a strict inverse of `preferredExtension`: "application/rtf" gives "rtf", which leads back to
// "text/rtf".
std::optional<std::string> mimeTypeForExtension(std::string_view extension) {
    if (const Entry* entry = findExtension(extension)) return std::string(entry->mimeType);
    return std::nullopt;
}

}  // namespace core::MimeTypes
