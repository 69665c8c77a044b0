#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Core's table of file types: MIME type <-> filename extension <-> the class a type belongs
/// to. It stands in for a platform type registry, so classes follow type conformance: JSON,
/// XML, YAML, CSV and calendar files are text-like data but not plain text, while source code,
/// scripts and Markdown are plain text. Lookups are exact on the lower-cased text; a MIME type
/// with parameters ("; charset=...") is not in the table.
namespace core::MimeTypes {

enum class TypeClass { image, pdf, rtf, html, plainText, other };

/// The class of a known MIME type; nothing for an unknown one.
std::optional<TypeClass> classForMimeType(std::string_view mimeType);
/// The class of a known extension (without the dot); nothing for an unknown one.
std::optional<TypeClass> classForExtension(std::string_view extension);

/// The usual extension (without the dot) for a known MIME type.
std::optional<std::string> preferredExtension(std::string_view mimeType);
/// The MIME type for a known extension (without the dot).
std::optional<std::string> mimeTypeForExtension(std::string_view extension);

}  // namespace core::MimeTypes
