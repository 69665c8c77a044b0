#pragma once

// The popup as a screen reader walks it over AT-SPI, in the desktop session's accessibility bus.
#include <atspi/atspi.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace popuptest {

/// The accessible objects under `root` (itself included) down to `depth` levels, with a
/// reference each; `keep` picks them.
inline void collectAccessibles(AtspiAccessible* root, int depth, const std::function<bool(AtspiAccessible*)>& keep,
                               std::vector<AtspiAccessible*>& found) {
    if (!root) return;
    if (keep(root)) found.push_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
    if (depth == 0) return;
    const int children = atspi_accessible_get_child_count(root, nullptr);
    for (int i = 0; i < children && i < 200; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, nullptr);
        collectAccessibles(child, depth - 1, keep, found);
        if (child) g_object_unref(child);
    }
}

/// The references `collectAccessibles` took, let go at the end of a scope.
class Accessibles {
public:
    Accessibles() = default;
    Accessibles(const Accessibles&) = delete;
    Accessibles& operator=(const Accessibles&) = delete;
    ~Accessibles() { clear(); }

    std::vector<AtspiAccessible*>& items() { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    AtspiAccessible* operator[](std::size_t i) const { return items_[i]; }
    void clear() {
        for (auto* item : items_) g_object_unref(item);
        items_.clear();
    }

private:
    std::vector<AtspiAccessible*> items_;
};

/// Every object of `role` on the desktop down to `depth` levels (replacing what `found` held).
inline void findByRole(AtspiRole role, Accessibles& found, int depth = 12) {
    found.clear();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    collectAccessibles(desktop, depth, [role](AtspiAccessible* object) {
        return atspi_accessible_get_role(object, nullptr) == role;
    }, found.items());
    g_object_unref(desktop);
}

/// The children of `parent` of `role` (replacing what `found` held).
inline void childrenByRole(AtspiAccessible* parent, AtspiRole role, Accessibles& found) {
    found.clear();
    collectAccessibles(parent, 1, [parent, role](AtspiAccessible* object) {
        return object != parent && atspi_accessible_get_role(object, nullptr) == role;
    }, found.items());
}

inline std::string accessibleName(AtspiAccessible* object) {
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

inline std::string accessibleDescription(AtspiAccessible* object) {
    gchar* description = atspi_accessible_get_description(object, nullptr);
    std::string text = description ? description : "";
    g_free(description);
    return text;
}

inline bool hasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states) g_object_unref(states);
    return has;
}

/// Every object on the desktop named `name` (replacing what `found` held).
inline void findNamed(const std::string& name, Accessibles& found) {
    found.clear();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    collectAccessibles(desktop, 14, [&name](AtspiAccessible* object) { return accessibleName(object) == name; },
                       found.items());
    g_object_unref(desktop);
}

/// The palette's list as it stands: its rows' names and which of them are selected.
struct ListSeen {
    std::vector<std::string> rows;
    std::vector<int> selected;
    std::string description;
};

inline std::optional<ListSeen> paletteList() {
    Accessibles lists;
    findNamed("Search results", lists);
    for (auto* list : lists.items()) {
        if (atspi_accessible_get_role(list, nullptr) != ATSPI_ROLE_LIST) continue;
        ListSeen seen;
        seen.description = accessibleDescription(list);
        Accessibles rows;
        childrenByRole(list, ATSPI_ROLE_LIST_ITEM, rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            seen.rows.push_back(accessibleName(rows[i]));
            if (hasState(rows[i], ATSPI_STATE_SELECTED)) seen.selected.push_back(static_cast<int>(i));
        }
        return seen;
    }
    return std::nullopt;
}

/// The whole text of an object with a text interface; empty without one.
inline std::string accessibleText(AtspiAccessible* object) {
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text) return {};
    gchar* content = atspi_text_get_text(text, 0, -1, nullptr);
    std::string out = content ? content : "";
    g_free(content);
    g_object_unref(text);
    return out;
}

/// Runs the first action of an object (a button's or a row's press); false when it has none or
/// the call failed.
inline bool press(AtspiAccessible* object, std::string* failure = nullptr) {
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    if (!action) {
        if (failure) *failure = "no action interface";
        return false;
    }
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    if (error) {
        if (failure) *failure = error->message;
        g_error_free(error);
    }
    g_object_unref(action);
    return done;
}

/// The bar's and the sub-bar's drawn buttons, a reference each (the caller drops them).
inline std::vector<AtspiAccessible*> barButtons() {
    Accessibles bars;
    findByRole(ATSPI_ROLE_TOOL_BAR, bars, 10);
    std::vector<AtspiAccessible*> buttons;
    for (auto* bar : bars.items()) {
        collectAccessibles(bar, 1, [](AtspiAccessible* object) {
            return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PUSH_BUTTON;
        }, buttons);
    }
    return buttons;
}

/// The names of the bars' buttons as they stand.
inline std::vector<std::string> barButtonNames() {
    std::vector<std::string> names;
    for (auto* button : barButtons()) {
        names.push_back(accessibleName(button));
        g_object_unref(button);
    }
    return names;
}

/// One application's accessibility tree, as a screen reader sees it: its showing elements found
/// by name.
class AccessibleTree {
public:
    explicit AccessibleTree(std::string application = "Velloq")
        : application_(std::move(application)), ready_(atspi_init() >= 0) {}

    bool ready() const { return ready_; }

    /// The first showing element named `name` (with `role` when given, a label only when asked
    /// for: a control's caption is a label of the same name, and the control is wanted), a
    /// reference the caller drops; null when none shows.
    AtspiAccessible* find(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        AtspiAccessible* found = nullptr;
        forApplication([&](AtspiAccessible* app) {
            if (!found) found = findUnder(app, name, role, 0);
        });
        return found;
    }

    /// The screen centre of that element, when it shows with a size.
    std::optional<std::pair<int, int>> centreOf(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        AtspiAccessible* node = find(name, role);
        if (!node) return std::nullopt;
        std::optional<std::pair<int, int>> centre;
        if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (box->width > 0 && box->height > 0) centre.emplace(box->x + box->width / 2, box->y + box->height / 2);
                g_free(box);
            }
            g_object_unref(component);
        }
        g_object_unref(node);
        return centre;
    }

    /// The applications on the bus with their counts of children, for a failure's message.
    std::string applications() {
        std::string names;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            names += " [" + accessibleName(app) + " " + std::to_string(atspi_accessible_get_child_count(app, nullptr)) + "]";
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return names;
    }

protected:
    /// Runs `body` with each application on the bus of this tree's name.
    void forApplication(const std::function<void(AtspiAccessible*)>& body) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (accessibleName(app) == application_) body(app);
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }

private:
    static AtspiAccessible* findUnder(AtspiAccessible* node, const std::string& name, std::optional<AtspiRole> role,
                                      int depth) {
        if (depth > 40) return nullptr;
        // The application and its windows are walked whether or not they say they show.
        if (depth > 1 && !hasState(node, ATSPI_STATE_SHOWING)) return nullptr;
        const AtspiRole nodeRole = atspi_accessible_get_role(node, nullptr);
        if (depth > 0 && accessibleName(node) == name && (role ? nodeRole == *role : nodeRole != ATSPI_ROLE_LABEL)) {
            return static_cast<AtspiAccessible*>(g_object_ref(node));
        }
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child) continue;
            AtspiAccessible* found = findUnder(child, name, role, depth + 1);
            g_object_unref(child);
            if (found) return found;
        }
        return nullptr;
    }

    std::string application_;
    bool ready_ = false;
};

}  // namespace popuptest
