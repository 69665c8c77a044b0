#pragma once

// The running application's Settings window as a screen reader sees it over AT-SPI: the desktop
// tests of the pages find their controls by accessible name and operate them as a user would.
#include <atspi/atspi.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace preferencestest {

/// The running application's accessibility tree, as a screen reader sees it.
class SettingsAccessibleTree {
public:
    SettingsAccessibleTree() { ready_ = atspi_init() >= 0; }
    bool ready() const { return ready_; }

    /// The screen centre of the first showing element named `name` (with `role`, when given; a
    /// label only when asked for) in
    /// the application "Velloq".
    std::optional<std::pair<int, int>> centreOf(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<std::pair<int, int>> found;
        forApplication([&](AtspiAccessible* app) {
            AtspiAccessible* node = find(app, name, role, 0);
            if (!node) return;
            if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
                if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                    if (box->width > 0 && box->height > 0) found.emplace(box->x + box->width / 2, box->y + box->height / 2);
                    g_free(box);
                }
                g_object_unref(component);
            }
            g_object_unref(node);
        });
        return found;
    }

    /// The names of the applications on the bus, for a failure's message.
    std::string applications() {
        std::string names;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            names += " [" + textOf(atspi_accessible_get_name(app, nullptr)) + " " +
                     std::to_string(atspi_accessible_get_child_count(app, nullptr)) + "]";
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return names;
    }

private:
    static std::string textOf(gchar* text) {
        std::string copy = text ? text : "";
        g_free(text);
        return copy;
    }

    void forApplication(const std::function<void(AtspiAccessible*)>& body) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (textOf(atspi_accessible_get_name(app, nullptr)) == "Velloq") body(app);
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }

    /// The first showing element of that name and role under `node` (a reference the caller
    /// drops), or null.
    AtspiAccessible* find(AtspiAccessible* node, const std::string& name, std::optional<AtspiRole> role, int depth) {
        if (depth > 40) return nullptr;
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) g_object_unref(states);
        if (depth > 1 && !showing) return nullptr;
        // A control's caption is a label of the same name: the control is wanted.
        const AtspiRole nodeRole = atspi_accessible_get_role(node, nullptr);
        if (depth > 0 && textOf(atspi_accessible_get_name(node, nullptr)) == name &&
            (role ? nodeRole == *role : nodeRole != ATSPI_ROLE_LABEL)) {
            g_object_ref(node);
            return node;
        }
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child) continue;
            AtspiAccessible* found = find(child, name, role, depth + 1);
            g_object_unref(child);
            if (found) return found;
        }
        return nullptr;
    }

    bool ready_ = false;
};

}  // namespace preferencestest
