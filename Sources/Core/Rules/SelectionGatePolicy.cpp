/*
 * Translates retrieval modes and cursor classes to and from their raw text, supplies the two
 * built-in gate policies and converts policies to and from JSON. The JSON writers take names from
 * `toRaw` and the readers look them up through `fromRaw`, so both directions share one spelling. A
 * new enumerator therefore has to be added to its switch and to its `kAll...` array.
 */
#include "Core/Rules/SelectionGatePolicy.hpp"

namespace core {

std::string_view toRaw(SelectionRetrievalMode mode) {
    switch (mode) {
        case SelectionRetrievalMode::axTextControl: return "ax-text-control";
        case SelectionRetrievalMode::axWebArea: return "ax-web-area";
        case SelectionRetrievalMode::browserScript: return "browser-script";
        case SelectionRetrievalMode::menuCopy: return "menu-copy";
        case SelectionRetrievalMode::keyboardCopy: return "keyboard-copy";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast, since the
    // switch returns for each of the five.
    return "ax-text-control";
}

template <>
std::optional<SelectionRetrievalMode> fromRaw<SelectionRetrievalMode>(std::string_view raw) {
    return findRaw(kAllSelectionRetrievalModes, raw);
}

std::string_view toRaw(CursorClass cursor) {
    switch (cursor) {
        case CursorClass::beam: return "beam";
        case CursorClass::arrow: return "arrow";
        case CursorClass::pointingHand: return "pointingHand";
        case CursorClass::other: return "other";
        case CursorClass::unknown: return "unknown";
    }
    return "unknown";
}

template <>
std::optional<CursorClass> fromRaw<CursorClass>(std::string_view raw) {
    return findRaw(kAllCursorClasses, raw);
}

const SelectionGatePolicy& SelectionGatePolicy::defaultPolicy() {
    // Built on the first call and shared afterwards, so the returned reference stays valid and
    // initialisation is thread-safe. `CursorClass::other` is the one class left out of the allowed
    // set.
    static const SelectionGatePolicy policy{
        {"AXButton", "AXCheckBox", "AXColorWell", "AXDateField", "AXDisclosureTriangle", "AXMenu", "AXMenuBar",
         "AXMenuBarItem", "AXMenuButton", "AXMenuItem", "AXPopUpButton", "AXRadioButton", "AXScrollBar", "AXSlider",
         "AXTimeField", "AXToolbar", "AXValueIndicator"},
        {CursorClass::beam, CursorClass::arrow, CursorClass::pointingHand, CursorClass::unknown}};
    return policy;
}

// Allows the same cursor classes as `defaultPolicy` but has an empty role set, so no role is
// listed for skipping.
const SelectionGatePolicy& SelectionGatePolicy::lenient() {
    static const SelectionGatePolicy policy{
        {}, {CursorClass::beam, CursorClass::arrow, CursorClass::pointingHand, CursorClass::unknown}};
    return policy;
}

json::Json toJson(const SelectionGatePolicy& policy) {
    // Both sets iterate in sorted order, roles by string and cursors by enumerator order, so equal
    // policies give their arrays in the same order.
    json::Json roles = json::Json::array();
    for (const auto& role : policy.skipRoles) roles.push_back(role);
    json::Json cursors = json::Json::array();
    for (auto cursor : policy.allowedCursors) cursors.push_back(std::string(toRaw(cursor)));
    return json::Json{{"skipRoles", std::move(roles)}, {"allowedCursors", std::move(cursors)}};
}

SelectionGatePolicy selectionGatePolicyFromJson(const json::Json& value) {
    json::asObject(value, "gate");
    // Filled locally and returned only when everything has been read, so a throw leaves the caller
    // no partial policy. Repeated entries collapse in the sets, and empty arrays give empty sets.
    SelectionGatePolicy policy;
    for (auto& role : json::required<std::vector<std::string>>(value, "skipRoles")) policy.skipRoles.insert(role);
    for (const auto& raw : json::required<std::vector<std::string>>(value, "allowedCursors")) {
        auto cursor = fromRaw<CursorClass>(raw);
        if (!cursor) throw Error(json::kErrorDomain, 4, "Unknown cursor class \"" + raw + "\".");
        policy.allowedCursors.insert(*cursor);
    }
    return policy;
}

json::Json toJson(SelectionRetrievalMode mode) { return std::string(toRaw(mode)); }

SelectionRetrievalMode selectionRetrievalModeFromJson(const json::Json& value) {
    const auto raw = json::asString(value, "retrieval-mode");
    auto mode = fromRaw<SelectionRetrievalMode>(raw);
    if (!mode) throw Error(json::kErrorDomain, 4, "Unknown retrieval mode \"" + raw + "\".");
    return *mode;
}

}  // namespace core
