/*
 * Translates AT-SPI role names into the role vocabulary used by the gate, and tells which of those
 * roles must not be read. The two steps are meant to run in that order: the skip test compares
 * translated roles, so "password text" has to become "AXSecureTextField" before it is recognised
 * as a password field.
 */
#include "Gleaner/AccessibilityRoles.hpp"

#include <array>
#include <utility>

namespace gleaner::AccessibilityRoles {

namespace {

// AT-SPI role names (as atspi_accessible_get_role_name gives them) to the role names of the
// rules. Widgets of the same kind share a role: every menu item kind is AXMenuItem, tabs are
// AXRadioButton inside an AXTabGroup, and every document kind that browsers use is AXWebArea.
constexpr std::array<std::pair<std::string_view, std::string_view>, 76> kTable{{
    {"alert", "AXWindow"},
    {"application", "AXApplication"},
    {"article", "AXGroup"},
    {"autocomplete", "AXComboBox"},
    {"block quote", "AXGroup"},
    {"caption", "AXStaticText"},
    {"check box", "AXCheckBox"},
    {"check menu item", "AXMenuItem"},
    {"color chooser", "AXColorWell"},
    {"column header", "AXCell"},
    {"combo box", "AXComboBox"},
    {"date editor", "AXDateField"},
    {"dial", "AXSlider"},
    {"dialog", "AXWindow"},
    {"document email", "AXTextArea"},
    {"document frame", "AXWebArea"},
    {"document presentation", "AXGroup"},
    {"document spreadsheet", "AXTable"},
    {"document text", "AXTextArea"},
    {"document web", "AXWebArea"},
    {"editbar", "AXTextField"},
    {"embedded", "AXGroup"},
    {"entry", "AXTextField"},
    {"file chooser", "AXWindow"},
    {"filler", "AXGroup"},
    {"footer", "AXGroup"},
    {"form", "AXGroup"},
    {"frame", "AXWindow"},
    {"grouping", "AXGroup"},
    {"header", "AXGroup"},
    {"heading", "AXHeading"},
    {"icon", "AXImage"},
    {"image", "AXImage"},
    {"label", "AXStaticText"},
    {"landmark", "AXGroup"},
    {"level bar", "AXLevelIndicator"},
    {"link", "AXLink"},
    {"list", "AXList"},
    {"list box", "AXList"},
    {"list item", "AXGroup"},
    {"menu", "AXMenu"},
    {"menu bar", "AXMenuBar"},
    {"menu item", "AXMenuItem"},
    {"page tab", "AXRadioButton"},
    {"page tab list", "AXTabGroup"},
    {"panel", "AXGroup"},
    {"paragraph", "AXGroup"},
    {"password text", "AXSecureTextField"},
    {"popup menu", "AXMenu"},
    {"progress bar", "AXProgressIndicator"},
    {"push button", "AXButton"},
    {"push button menu", "AXMenuButton"},
    {"radio button", "AXRadioButton"},
    {"radio menu item", "AXMenuItem"},
    {"row header", "AXCell"},
    {"scroll bar", "AXScrollBar"},
    {"scroll pane", "AXScrollArea"},
    {"section", "AXGroup"},
    {"slider", "AXSlider"},
    {"spin button", "AXIncrementor"},
    {"split pane", "AXSplitGroup"},
    {"static", "AXStaticText"},
    {"status bar", "AXGroup"},
    {"table", "AXTable"},
    {"table cell", "AXCell"},
    {"table row", "AXRow"},
    {"tearoff menu item", "AXMenuItem"},
    {"terminal", "AXTextArea"},
    {"text", "AXTextArea"},
    {"toggle button", "AXCheckBox"},
    {"tool bar", "AXToolbar"},
    {"tool tip", "AXHelpTag"},
    {"tree", "AXOutline"},
    {"tree item", "AXRow"},
    {"tree table", "AXOutline"},
    {"window", "AXWindow"},
}};

}  // namespace

// The comparison is exact and case-sensitive: "push button" gives "AXButton", "Push Button" gives
// nothing. The returned view points at a string literal in the table, so it stays valid for the
// whole run.
std::optional<std::string_view> fromAtspiRoleName(std::string_view atspiRoleName) {
    // A linear scan, so the table's order is free, though the first of two equal names would win.
    // The array's declared size must follow its entries: a size too large leaves empty pairs at
    // the end, and an empty name would then match with an empty role.
    for (const auto& [name, role] : kTable) {
        if (name == atspiRoleName) return role;
    }
    return std::nullopt;
}

// The password test stands apart from the gate's list, so a policy with an empty list, or one that
// omits the role, still cannot open password fields.
bool isSkipped(const SelectionGatePolicy& gate, std::string_view role) {
    return role == secureTextField || gate.skipRoles.contains(std::string(role));
}

}  // namespace gleaner::AccessibilityRoles
