#pragma once

// The popup as a screen reader walks it over AT-SPI, in the desktop session's accessibility bus.
#include <atspi/atspi.h>

#include <functional>
#include <string>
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

}  // namespace popuptest
