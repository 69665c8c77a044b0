// The kit's tabbed settings window logic against a recording tab view.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "QuorinAction/UI/Preferences/Controllers/QuorinSettingsTabsController.hpp"

namespace {

using app::QuorinSettingsPane;

// Stores what the controller asks for and answers its queries from public fields, so a test can
// hide the window or read back the last title between two calls.
class RecordingTabs final : public app::QuorinSettingsTabsPort {
public:
    std::vector<std::string> tabs;
    std::optional<std::size_t> selected;
    bool inWindow = true;
    bool visible = true;
    std::string title;
    core::Rect rect{{100, 50}, {400, 300}};
    std::vector<bool> animations;

    void addTab(const QuorinSettingsPane& pane) override { tabs.push_back(pane.id); }
    void selectTab(std::size_t index) override { selected = index; }
    bool isInWindow() const override { return inWindow; }
    bool isWindowVisible() const override { return visible; }
    void setTitle(const std::string& text) override { title = text; }
    core::Rect contentRect() const override { return rect; }
    // Keeps the rect as well as the flag, so a later contentRect() call answers with the new size.
    void setContentRect(const core::Rect& next, bool animated) override {
        rect = next;
        animations.push_back(animated);
    }
};

const std::vector<QuorinSettingsPane> panes = {
    {"general", "General", "gearshape", {400, 300}},
    {"look", "Look", "paintbrush", {500, 350}},
    {"about", "About", "info.circle", {300, 200}},
};

TEST(QuorinSettingsTabsTest, RemembersThePaneAndFollowsItWithTitleAndSize) {
    preferencestest::MemoryStore memory;
    const app::QuorinPaneMemory pane(memory.store);
    RecordingTabs tabs;
    {
        // The inner scope ends this controller before the next one is made, so only the store can
        // carry the chosen pane over.
        app::QuorinSettingsTabsController controller("Velloq", panes, pane, tabs);
        controller.load();
        EXPECT_EQ(tabs.tabs, (std::vector<std::string>{"general", "look", "about"}));
        EXPECT_EQ(tabs.selected, 0u);
        // The expected id differs from the "-" passed in, so a match cannot be that argument
        // handed back.
        EXPECT_EQ(pane.restoreIdentifier({"general"}, "-"), "general") << "stored at once";
        EXPECT_TRUE(tabs.animations.empty()) << "building the tabs neither resizes nor retitles";

        std::vector<std::string> chosen;
        controller.setOnSelect([&](const std::string& id) { chosen.push_back(id); });
        controller.select("about");
        // No pane has this id, so the selection stays on "about" and the callback gets no second
        // call.
        controller.select("missing");
        EXPECT_EQ(controller.selectedPaneID(), "about");
        EXPECT_EQ(chosen, std::vector<std::string>{"about"});
        EXPECT_EQ(tabs.title, "About");
        EXPECT_EQ(tabs.rect, (core::Rect{{100, 50}, {300, 200}})) << "the top-left corner stays";
        tabs.visible = false;
        // Selects by index: 1 is "look", which is also the pane the next controller finds in the
        // store.
        controller.tabSelected(1);
        EXPECT_EQ(tabs.animations, (std::vector<bool>{true, false})) << "no animation while hidden";
    }
    RecordingTabs reopened;
    // The last argument reports reduced motion. With it true, the resize is not animated although
    // the window is visible.
    app::QuorinSettingsTabsController again("Velloq", panes, pane, reopened, [] { return true; });
    again.load();
    EXPECT_EQ(reopened.selected, 1u) << "the last pane, in a new window";
    again.tabSelected(2);
    EXPECT_EQ(reopened.animations, std::vector<bool>{false}) << "reduced motion";

    // This id matches none of the panes, so load() falls back to index 0 and overwrites the stored
    // value.
    pane.saveIdentifier("gone");
    RecordingTabs fresh;
    app::QuorinSettingsTabsController third("Velloq", panes, pane, fresh);
    third.load();
    EXPECT_EQ(fresh.selected, 0u);
    EXPECT_EQ(pane.restoreIdentifier({"general"}, "-"), "general") << "the first pane replaces a stale one";

    const QuorinSettingsPane only{"one", "One", "x", {1, 1}};
    // Only a third argument of 1 gives the title with the application's name; 0 and 2 give the
    // pane's own title.
    EXPECT_EQ(app::QuorinSettingsTabsController::windowTitle("Velloq", only, 1, app::QuorinLanguage::en),
              "Velloq Settings");
    EXPECT_EQ(app::QuorinSettingsTabsController::windowTitle("Velloq", only, 0, app::QuorinLanguage::en), "One");
    EXPECT_EQ(app::QuorinSettingsTabsController::windowTitle("Velloq", only, 2, app::QuorinLanguage::pt), "One");
}

}  // namespace
