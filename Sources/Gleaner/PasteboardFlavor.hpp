#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/RichPasteboardPayload.hpp"

namespace gleaner {

/// One raw clipboard representation: its type (a MIME string) and its bytes, unchanged. Core's
/// flavor is used as it stands.
using PasteboardFlavor = core::RichPasteboardFlavor;

/// RTF held as text versus the bytes on the clipboard.
namespace RichTextCoding {

/// One byte per character (ISO Latin-1) when every scalar is at most U+00FF, else UTF-8;
/// nothing for text that is not valid UTF-8.
std::optional<std::string> data(std::string_view rtf);
/// UTF-8 when the bytes are valid UTF-8, else the bytes read as ISO Latin-1.
std::optional<std::string> string(std::string_view bytes);

}  // namespace RichTextCoding
}  // namespace gleaner
