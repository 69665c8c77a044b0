#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// What a produced file is, for previewing.
enum class FileOutputKind { image, pdf, text, other };

inline constexpr std::array<FileOutputKind, 4> kAllFileOutputKinds = {
    FileOutputKind::image, FileOutputKind::pdf, FileOutputKind::text, FileOutputKind::other};

std::string_view toRaw(FileOutputKind kind);
template <>
std::optional<FileOutputKind> fromRaw<FileOutputKind>(std::string_view raw);

/// Classifies a file by its MIME type, then by its extension (without the dot). An empty MIME
/// type counts as absent. RTF and HTML are `other`: they are previewed as documents, not text.
FileOutputKind resolveFileOutputKind(const std::optional<std::string_view>& mimeType,
                                     std::string_view fileExtension);

}  // namespace core
