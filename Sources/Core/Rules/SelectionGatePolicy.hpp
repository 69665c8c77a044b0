#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// The first strategy the capture side uses to read an application's selection.
enum class SelectionRetrievalMode { axTextControl, axWebArea, browserScript, menuCopy, keyboardCopy };
inline constexpr std::array<SelectionRetrievalMode, 5> kAllSelectionRetrievalModes = {
    SelectionRetrievalMode::axTextControl, SelectionRetrievalMode::axWebArea, SelectionRetrievalMode::browserScript,
    SelectionRetrievalMode::menuCopy, SelectionRetrievalMode::keyboardCopy};
std::string_view toRaw(SelectionRetrievalMode mode);
template <>
std::optional<SelectionRetrievalMode> fromRaw<SelectionRetrievalMode>(std::string_view raw);

/// The mouse-cursor classes under which a capture may go ahead.
enum class CursorClass { beam, arrow, pointingHand, other, unknown };
inline constexpr std::array<CursorClass, 5> kAllCursorClasses = {CursorClass::beam, CursorClass::arrow,
                                                                 CursorClass::pointingHand, CursorClass::other,
                                                                 CursorClass::unknown};
std::string_view toRaw(CursorClass cursor);
template <>
std::optional<CursorClass> fromRaw<CursorClass>(std::string_view raw);

/// Roles at which a capture is skipped and cursor classes under which it may go ahead.
struct SelectionGatePolicy {
    std::set<std::string> skipRoles;
    std::set<CursorClass> allowedCursors;

    bool operator==(const SelectionGatePolicy&) const = default;

    static const SelectionGatePolicy& defaultPolicy();
    static const SelectionGatePolicy& lenient();
};

/// JSON: {"skipRoles": [...], "allowedCursors": [...]}; both keys required, raw values exact.
json::Json toJson(const SelectionGatePolicy& policy);
/// Throws core::Error when a key is missing, mistyped or a cursor class is unknown.
SelectionGatePolicy selectionGatePolicyFromJson(const json::Json& value);

json::Json toJson(SelectionRetrievalMode mode);
/// Throws core::Error for anything but one of the five raw values.
SelectionRetrievalMode selectionRetrievalModeFromJson(const json::Json& value);

}  // namespace core
