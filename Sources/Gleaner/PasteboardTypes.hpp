#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Gleaner/Platform/Clipboard.hpp"

namespace gleaner {

/// The clipboard's type names. The system's own names ("public.html", ...) map to MIME types
/// through one table; X11 names text by several targets; the marker types are kept as they are.
namespace PasteboardTypes {

inline constexpr std::string_view plainText = "text/plain;charset=utf-8";
inline constexpr std::string_view html = "text/html";
inline constexpr std::string_view rtf = "text/rtf";
inline constexpr std::string_view fileURL = "text/uri-list";
/// KDE's password-manager hint; "secret" marks concealed content.
inline constexpr std::string_view passwordManagerHint = "x-kde-passwordManagerHint";
/// Says that this application set the hint itself, on a transient write or a restore, so that
/// clipboard managers keep no history of it: no secret of the content's owner.
inline constexpr std::string_view ownHintMarker = "application/x-velloq-own-hint";

/// The MIME type of a system type name; a name the table does not hold is answered unchanged.
std::string_view mimeType(std::string_view typeName);

/// Targets that describe the selection rather than hold content (TARGETS, MULTIPLE, TIMESTAMP,
/// SAVE_TARGETS and the like): never saved, never served as data.
bool isMetaTarget(std::string_view type);
/// Targets that only name content held in its owner's memory (LibreOffice's
/// "application/x-libreoffice-internal-id-<pid>"): an owner that finds its own name on the
/// clipboard takes the clipboard for its own and pastes its current content, whoever serves it.
/// Never saved, so that a restored clipboard is read through the formats that hold the content.
bool isOwnerReference(std::string_view type);
/// Text targets, preferred first. "STRING" and "TEXT" hold ISO Latin-1.
const std::vector<std::string>& textTargets();
const std::vector<std::string>& rtfTargets();

/// The four marker types, in the order they are written.
const std::vector<std::string>& markerTypes();
/// One of the marker types, the password-manager hint or its own-hint marker: types that say
/// how to treat the content, not content.
bool isMarker(std::string_view type);
/// Sets the password-manager hint "secret" with `ownHintMarker`, unless the item carries the
/// owner's own "secret" already.
void hideFromClipboardHistory(PasteboardItem& item);

/// Text decoded from a representation of one of `textTargets()`; nothing for other types.
std::optional<std::string> decodeText(std::string_view type, std::string_view bytes);
/// The item's text, from its most preferred text representation.
std::optional<std::string> text(const PasteboardItem& item);
/// The clipboard's text, fetched from its most preferred text target.
std::optional<std::string> text(Clipboard& clipboard);

/// Whether the content is marked concealed (a password): the concealed marker type, or the
/// password-manager hint "secret" that this application did not set itself. Such content is
/// never read into a selection nor logged.
bool isConcealed(const std::vector<std::string>& types, const std::optional<std::string>& hint);
bool isConcealed(const PasteboardItem& item);
bool isConcealed(Clipboard& clipboard);

}  // namespace PasteboardTypes
}  // namespace gleaner
