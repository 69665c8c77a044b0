// Arranging the catalogue in the running application, as a new user does it: on a private X
// server with openbox, the accessibility bus and the text fixture, "Count" is dragged onto "Copy"
// with the pointer (a real drag through XTest) to make a group, the group is renamed "Tools" in
// its editor and dragged to the top; a custom action made on the Custom Actions page is
// duplicated from the context menu and the copy deleted after the confirmation. The stored settings follow each
// step, and the next bar shows the group first, its members behind it. Pictures of the drags,
// the menus, the group editor and the bar, light and dark.
#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UserDefaults.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace arrangingdesktop {

using namespace popuptest;

std::optional<core::PropertyList> stored(const std::string& key) {
    return core::UserDefaults(core::UserDefaults::standardFile()).object(key);
}

std::vector<core::ActionGroupDef> storedGroups() {
    const auto value = stored("action.groups");
    const auto* data = value ? value->getIf<core::Data>() : nullptr;
    return data ? core::ActionGroupDef::decode(data->bytes) : std::vector<core::ActionGroupDef>{};
}

std::vector<std::string> storedCustomActionIDs() {
    const auto value = stored("customActions");
    const auto* data = value ? value->getIf<core::Data>() : nullptr;
    std::vector<std::string> ids;
    if (!data) return ids;
    try {
        const auto document = core::json::parseOrThrow(data->bytes);
        const auto& list = document.contains("payload") ? document.at("payload") : document;
        for (const auto& entry : list) ids.push_back(entry.at("id").get<std::string>());
    } catch (const std::exception&) {
    }
    return ids;
}

std::vector<std::string> storedOrder() {
    const auto value = stored("action.order");
    std::vector<std::string> ids;
    if (const auto* array = value ? value->getIf<core::PropertyList::Array>() : nullptr) {
        for (const auto& item : *array) {
            if (const auto* text = item.getIf<std::string>()) ids.push_back(*text);
        }
    }
    return ids;
}

/// The screen's pixels under `g`, the part of it on the screen.
QImage screenPart(Display* display, Geometry g) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const int left = std::clamp(g.x, 0, width - 1), top = std::clamp(g.y, 0, height - 1);
    g.width = std::min(g.x + g.width, width) - left;
    g.height = std::min(g.y + g.height, height) - top;
    g.x = left;
    g.y = top;
    if (g.width <= 0 || g.height <= 0) return {};
    return screenshot(display, g);
}

/// A showing object of the application, found as a screen reader finds it.
struct Found {
    QRect box;
    std::string name;
};

class ArrangingDesktopTest : public TextFixtureDesktopTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        TextFixtureDesktopTest::SetUp();
        ASSERT_GE(atspi_init(), 0);
    }

    /// Every showing object of Velloq whose name passes `named` (and of `role` when given), in
    /// the order of the accessible tree.
    std::vector<Found> findAll(const std::function<bool(const std::string&)>& named,
                               std::optional<AtspiRole> role = std::nullopt) {
        std::vector<Found> result;
        Accessibles objects;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!application) continue;
            const auto appName = accessibleName(application);
            if (appName == "Velloq" || appName == "velloq") {
                collectAccessibles(application, 30, [&](AtspiAccessible* object) {
                    const AtspiRole r = atspi_accessible_get_role(object, nullptr);
                    if (role ? r != *role : r == ATSPI_ROLE_LABEL) return false;
                    return named(accessibleName(object)) && hasState(object, ATSPI_STATE_SHOWING);
                }, objects.items());
            }
            g_object_unref(application);
        }
        g_object_unref(desktop);
        for (auto* object : objects.items()) {
            AtspiComponent* component = atspi_accessible_get_component_iface(object);
            if (!component) continue;
            if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (r->width > 0 && r->height > 0) result.push_back({QRect(r->x, r->y, r->width, r->height), accessibleName(object)});
                g_free(r);
            }
            g_object_unref(component);
        }
        return result;
    }

    std::optional<QRect> waitForBox(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        std::optional<QRect> box;
        DesktopSession::waitFor([&] {
            const auto found = findAll([&](const std::string& n) { return n == name; }, role);
            if (!found.empty()) box = found.front().box;
            return box.has_value();
        }, 30s);
        return box;
    }

    /// The outline's row of this name: the rightmost object of the name (the sidebar lists the
    /// same titles on the left).
    std::optional<QRect> rowBox(const std::string& name) {
        std::optional<QRect> box;
        DesktopSession::waitFor([&] {
            for (const auto& f : findAll([&](const std::string& n) { return n == name; })) {
                if (f.box.height() < 60 && (!box || f.box.left() > box->left())) box = f.box;
            }
            return box.has_value();
        }, 30s);
        return box;
    }

    /// Moves the pointer and waits until the server has it there, so a press lands where meant.
    void pointerTo(QPoint at) {
        input.moveTo(at.x(), at.y());
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            Window root = 0, child = 0;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(input.display(), DefaultRootWindow(input.display()), &root, &child, &x, &y, &wx, &wy, &mask);
            return x == at.x() && y == at.y();
        }, 10s));
    }

    void clickAt(QPoint at, unsigned button = 1) {
        ASSERT_NO_FATAL_FAILURE(pointerTo(at));
        XTestFakeButtonEvent(input.display(), button, True, CurrentTime);
        XTestFakeButtonEvent(input.display(), button, False, CurrentTime);
        XSync(input.display(), False);
    }

    void click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) {
        const auto box = waitForBox(name, role);
        ASSERT_TRUE(box) << "no " << name << " shows";
        ASSERT_NO_FATAL_FAILURE(clickAt(box->center()));
    }

    /// The accent's blue drawn in `area` of the screen (the drop's landing; the rows' switches
    /// lie outside the areas asked about).
    bool accentIn(const QRect& area) {
        const QImage image = screenPart(input.display(), Geometry{0, area.x(), area.y(), area.width(), area.height()});
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 170 && c.red() < 110 && c.blue() - c.green() > 50) ++count;
            }
        }
        return count >= 12;
    }

    /// Presses at `from`, moves there in steps as a hand does, waits until the landing shows in
    /// `landing`, pictures it as `picture`, and releases.
    void realDrag(QPoint from, QPoint to, const QRect& landing, const std::string& picture) {
        ASSERT_NO_FATAL_FAILURE(pointerTo(from));
        input.button(true);
        constexpr int steps = 24;
        for (int step = 1; step <= steps; ++step) {
            input.moveTo(from.x() + (to.x() - from.x()) * step / steps, from.y() + (to.y() - from.y()) * step / steps);
        }
        // A hand never holds perfectly still: small moves keep the drag's position fresh.
        int wiggle = 0;
        const bool shown = DesktopSession::waitFor([&] {
            input.moveTo(to.x() + (++wiggle % 2), to.y());
            return accentIn(landing);
        }, 20s);
        ASSERT_NO_FATAL_FAILURE(pointerTo(to));
        const auto window = findWindow(session, "^(Actions|Settings)$");
        if (window) {
            EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), *window), picture));
        }
        input.button(false);
        ASSERT_TRUE(shown) << "the landing never showed at " << landing.x() << "," << landing.y();
    }

    /// The names that show, for a failure's message.
    std::string shownNames() {
        std::string names;
        for (const auto& f : findAll([](const std::string& n) { return !n.empty(); })) names += "[" + f.name + "] ";
        return names;
    }

    /// Chooses the item `name` of the open context menu: pressed where the accessibility bus
    /// shows it, else with the keyboard (`downs` times Down from the top, then Return), as a
    /// keyboard user does. `picture` names a picture of the screen around `near` with the menu.
    void chooseFromMenu(const std::string& name, int downs, QPoint near, const std::string& picture = {}) {
        std::optional<QRect> item;
        DesktopSession::waitFor([&] {
            const auto found = findAll([&](const std::string& n) { return n == name; });
            if (!found.empty()) item = found.front().box;
            return item.has_value();
        }, 8s);
        if (!picture.empty()) {
            const auto window = findWindow(session, "^Actions$");
            const QRect around = window ? QRect(window->x, window->y, window->width, window->height)
                                        : QRect(near.x() - 300, near.y() - 200, 600, 400);
            pictureScreenPart(around.united(QRect(near, QSize(320, 200))), picture);
        }
        if (item) {
            ASSERT_NO_FATAL_FAILURE(clickAt(item->center()));
            return;
        }
        for (int i = 0; i < downs; ++i) input.chord({XK_Down});
        input.chord({XK_Return});
    }

    /// Whether a showing field named `name` holds `text`.
    bool fieldHolds(const std::string& name, const std::string& text) {
        bool holds = false;
        Accessibles objects;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        collectAccessibles(desktop, 32, [&](AtspiAccessible* object) {
            return accessibleName(object) == name && hasState(object, ATSPI_STATE_SHOWING);
        }, objects.items());
        g_object_unref(desktop);
        for (auto* object : objects.items()) holds = holds || accessibleText(object) == text;
        return holds;
    }

    /// Types `text` into the field named `name` in place of what it held, again when the page
    /// was still moving in and the keys went elsewhere.
    void typeInto(const std::string& name, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(click(name));
            input.chord({XK_Control_L, XK_a});
            ASSERT_EQ(session.run({"xdotool", "type", "--delay", "15", text}), 0);
            if (DesktopSession::waitFor([&] { return fieldHolds(name, text); }, 5s)) return;
        }
        FAIL() << "the field " << name << " never held " << text;
    }

    /// The outline's box on screen.
    std::optional<QRect> outlineBox() {
        for (const auto role : {ATSPI_ROLE_TREE_TABLE, ATSPI_ROLE_TREE, ATSPI_ROLE_TABLE}) {
            const auto found = findAll([](const std::string& n) { return n == "Actions"; }, role);
            if (!found.empty()) return found.front().box;
        }
        return std::nullopt;
    }

    void openSettings() {
        std::string output;
        ASSERT_EQ(session.run({VELLOQ_EXECUTABLE, "quorinaction://command/open-settings"}, &output, 60s), 0);
        std::optional<Geometry> window;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (window = findWindow(session, "^Actions$")).has_value(); }, 30s))
            << readFile(logFile());
        ASSERT_EQ(session.run({"xdotool", "windowmove", "--sync", std::to_string(window->id), "400", "40"}), 0);
        ASSERT_EQ(session.run({"xdotool", "windowsize", "--sync", std::to_string(window->id), "760", "900"}), 0);
    }

    void closeSettings() {
        ASSERT_TRUE(popuptest::closeWindow(session, input.display(), "Actions"));
    }

    /// The window and any menu over it, as one picture.
    void pictureScreenPart(const QRect& area, const std::string& name) {
        EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), Geometry{0, area.x(), area.y(), area.width(), area.height()}), name));
    }
};

TEST_P(ArrangingDesktopTest, DragsMakeAGroupTheEditorRenamesItTheMenuDuplicatesAndDeletesAndTheBarFollows) {
    const std::string scheme = GetParam();
    {
        core::UserDefaults defaults(core::UserDefaults::standardFile());
        defaults.set(core::PropertyList("customize"), "quorin.settings.lastPane");
        defaults.set(core::PropertyList(scheme), "quorin.appearance");
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
    // The custom actions join the catalogue once the start-up task has loaded it.
    ASSERT_TRUE(logHas("Start-up task finished")) << readFile(logFile());
    ASSERT_NO_FATAL_FAILURE(openSettings());

    // A custom action, made as a new user makes one: Custom Actions, Text Snippet, a name, Add Action.
    ASSERT_NO_FATAL_FAILURE(click("Custom Actions"));
    ASSERT_NO_FATAL_FAILURE(click("Text Snippet"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Action Name", "Note Snippet"));
    ASSERT_NO_FATAL_FAILURE(click("Add Action"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedCustomActionIDs().size() == 1; }, 20s)) << "the action is stored";
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^Custom Actions$").has_value(); }, 20s));
    // Back to Actions from the sidebar: its entry is the leftmost row of that name.
    std::optional<QRect> entry;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto& f : findAll([](const std::string& n) { return n == "Actions"; })) {
            if (f.box.height() < 60 && (!entry || f.box.left() < entry->left())) entry = f.box;
        }
        return entry.has_value();
    }, 20s)) << shownNames();
    ASSERT_NO_FATAL_FAILURE(clickAt(entry->center()));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return findWindow(session, "^Actions$").has_value(); }, 20s)) << shownNames();

    // "Count" onto "Copy": a new group of the two.
    const auto copy = rowBox("Copy");
    const auto count = rowBox("Count");
    if (const auto window = findWindow(session, "^Actions$")) {
        EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), *window), "arranging-opened-" + scheme));
    }
    ASSERT_TRUE(copy && count) << "the catalogue's rows show; shown: " << shownNames();
    ASSERT_NO_FATAL_FAILURE(realDrag(count->center(), copy->center(), QRect(copy->left() - 24, copy->top() - 3, 64, copy->height() + 6),
                                     "arranging-drag-onto-" + scheme));
    std::string groupID;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto& g : storedGroups()) {
            if (g.title == "New Group") groupID = g.id;
        }
        return !groupID.empty();
    }, 20s)) << "the new group is stored";
    for (const auto& g : storedGroups()) {
        if (g.id == groupID) {
            EXPECT_EQ(g.memberActionIDs.size(), 2u) << "the target and the dragged action";
        }
    }

    // Its editor, from the row's context menu: renamed "Tools".
    const auto groupRow = rowBox("New Group");
    ASSERT_TRUE(groupRow) << shownNames();
    ASSERT_NO_FATAL_FAILURE(clickAt(groupRow->center(), 3));
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu("Configure Group\u2026", 1, groupRow->center(), "arranging-group-menu-" + scheme));
    ASSERT_NO_FATAL_FAILURE(typeInto("Group Name", "Tools"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !findAll([](const std::string& n) { return n == "Remove from Group Copy"; }).empty(); }, 20s))
        << "the editor lists the members";
    {
        std::optional<Geometry> editor;
        DesktopSession::waitFor([&] { return (editor = findWindow(session, "^(New Group|Tools|Edit Group)$")).has_value(); }, 10s);
        const auto window = editor ? editor : findWindow(session, "^Actions$");
        if (window) {
            EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), *window), "arranging-group-editor-" + scheme));
        }
    }
    input.chord({XK_Return});
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto& g : storedGroups()) {
            if (g.id == groupID) return g.title == "Tools";
        }
        return false;
    }, 20s)) << "Save stores the name";

    // "Tools" dragged above the first row: the top of the catalogue.
    auto outline = outlineBox();
    if (!outline) outline = rowBox("Search");
    const auto caseRow = rowBox("Tools");
    ASSERT_TRUE(outline && caseRow) << shownNames();
    const QPoint top(caseRow->center().x(), outline->top() + 3);
    ASSERT_NO_FATAL_FAILURE(realDrag(caseRow->center(), top, QRect(outline->left(), outline->top() - 4, 80, 14),
                                     "arranging-drag-line-" + scheme));
    // The stored order lists the catalogue's actions; the group stands where its first member does.
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto order = storedOrder();
        for (const auto& g : storedGroups()) {
            if (g.id == groupID && !order.empty() && !g.memberActionIDs.empty()) return order.front() == g.memberActionIDs.front();
        }
        return false;
    }, 20s)) << "the group leads the stored order: " << core::text::join(storedOrder(), ", ");

    // A custom action duplicated from its menu (Ctrl+D shown), then the copy deleted after "Delete?".
    const auto original = storedCustomActionIDs();
    const auto note = rowBox("Note Snippet");
    ASSERT_TRUE(note) << shownNames();
    ASSERT_NO_FATAL_FAILURE(clickAt(note->center(), 3));
    // "Add to Group" (a group exists), then "Duplicate".
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu("Duplicate", 2, note->center(), "arranging-action-menu-" + scheme));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedCustomActionIDs().size() == 2; }, 20s)) << "the copy is stored";
    for (const auto& id : storedCustomActionIDs()) EXPECT_TRUE(id.starts_with("custom.")) << id;
    // Core names the copy after its source.
    const auto copyRow = rowBox("Note Snippet Copy");
    ASSERT_TRUE(copyRow) << "the copy shows: " << shownNames();
    ASSERT_NO_FATAL_FAILURE(clickAt(copyRow->center(), 3));
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu("Delete", 3, copyRow->center()));
    // The notice slides in: a click that came while it moved is given again where it stands.
    bool deleted = false;
    for (int attempt = 0; attempt < 4 && !deleted; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("Delete", ATSPI_ROLE_PUSH_BUTTON));
        deleted = DesktopSession::waitFor([&] { return storedCustomActionIDs() == original; }, 5s);
    }
    if (const auto window = findWindow(session, "^Actions$")) {
        EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), *window), "arranging-after-" + scheme));
    }
    ASSERT_TRUE(deleted) << "the copy is deleted, the original stays; shown: " << shownNames();
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // The next bar: the group first; its members open behind it.
    ASSERT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    std::vector<Found> buttons;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        buttons = findAll([](const std::string& n) { return !n.empty(); }, ATSPI_ROLE_PUSH_BUTTON);
        return !buttons.empty();
    }, 20s)) << "the bar's buttons show";
    std::sort(buttons.begin(), buttons.end(), [](const Found& a, const Found& b) { return a.box.left() < b.box.left(); });
    EXPECT_EQ(buttons.front().name, "Tools") << "the group leads the bar";
    ASSERT_NO_FATAL_FAILURE(clickAt(buttons.front().box.center()));
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        return !findAll([](const std::string& n) { return n == "Copy"; }).empty() &&
               !findAll([](const std::string& n) { return n == "Count"; }).empty();
    }, 20s)) << "the members open behind the group: " << shownNames();
    if (const auto bar = findWindow(session, "^Velloq Popup$")) {
        EXPECT_TRUE(bartest::saveArtifact(screenPart(input.display(), Geometry{0, bar->x, bar->y, bar->width, bar->height * 2 + 20}),
                                          "arranging-bar-" + scheme));
    }
}

std::string schemeName(const ::testing::TestParamInfo<const char*>& scheme) { return scheme.param; }

INSTANTIATE_TEST_SUITE_P(Schemes, ArrangingDesktopTest, ::testing::Values("light", "dark"), schemeName);

}  // namespace arrangingdesktop
