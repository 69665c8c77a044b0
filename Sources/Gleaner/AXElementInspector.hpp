#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// A selection inside a web document as the accessibility layer hands it out: an opaque token
/// that only the element that gave it can turn into text or bounds.
struct TextMarkerRange {
    std::shared_ptr<const void> token;

    bool operator==(const TextMarkerRange&) const = default;
};

/// A character range in UTF-16 code units, as accessibility ranges are counted.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    bool operator==(const TextRange&) const = default;
};

/// An accessibility value as read: present, and a character range when it is of that kind.
struct AXValue {
    std::optional<TextRange> range;

    bool operator==(const AXValue&) const = default;
};

/// One object of another application's accessibility tree. Every read blocks until that
/// application answers; a refused or mistyped read answers nothing. Any thread.
class AXElement {
public:
    virtual ~AXElement() = default;

    virtual std::optional<std::string> selectedText() = 0;
    virtual std::optional<TextMarkerRange> selectedTextMarkerRange() = 0;
    /// The text of a marker range; possibly empty.
    virtual std::optional<std::string> string(const TextMarkerRange& range) = 0;
    virtual std::optional<core::Rect> bounds(const TextMarkerRange& range) = 0;

    // The reads the menu navigator makes; an element that has no menus keeps these defaults,
    // which answer nothing.
    virtual std::shared_ptr<AXElement> menuBar() { return nullptr; }
    virtual std::optional<std::vector<std::shared_ptr<AXElement>>> children() { return std::nullopt; }
    virtual std::optional<std::string> title() { return std::nullopt; }
    virtual std::optional<std::string> identifier() { return std::nullopt; }
    /// A menu item's shortcut: its key character, and its modifiers in the accessibility
    /// encoding of menu items (0 for the copy modifier alone; any other value adds keys).
    virtual std::optional<std::string> menuItemCmdChar() { return std::nullopt; }
    virtual std::optional<std::uint64_t> menuItemCmdModifiers() { return std::nullopt; }
    virtual std::optional<bool> isEnabled() { return std::nullopt; }
    /// Performs the element's default action; false when it has none or the call failed.
    virtual bool press() { return false; }
    /// Bounds every later call on this element to `seconds`.
    virtual void setMessagingTimeout(double /*seconds*/) {}
    /// Replaces the selected text when the element allows it; false when it does not or refused.
    virtual bool setSelectedText(const std::string& /*text*/) { return false; }
};

using AXElementRef = std::shared_ptr<AXElement>;

/// One snapshot of where the keyboard focus is and what it exposes of the selection.
class AXElementInspector {
public:
    struct Target {
        AXElementRef focusedApp;
        AXElementRef focusedElement;
        std::optional<std::string> role;
        std::optional<std::string> subRole;
        std::set<std::string> parentRoles;
        std::set<std::string> containedInRoles;
        AXElementRef webArea;
        std::optional<std::string> selectedText;
        std::optional<TextMarkerRange> selectedTextMarkerRange;
        AXElementRef selectedTextMarkerRangeOwner;
        std::optional<std::string> selectedMarkerText;
        std::optional<std::string> value;
        std::optional<AXValue> selectedTextRange;
        std::optional<core::Rect> bounds;
    };

    static constexpr const char* webAreaRole = "AXWebArea";

    virtual ~AXElementInspector() = default;

    /// Blocks until the focused application answers; never fails (unreadable fields stay empty).
    virtual Target inspect() = 0;
    /// The same for a keyboard gesture, whose selection is where the keys go: the focused window
    /// is searched for a web area only when the focus's own ancestors could not all be read (no
    /// focused element, or a chain longer than the walk). By default `inspect`.
    virtual Target inspectFocus() { return inspect(); }
};

}  // namespace gleaner
