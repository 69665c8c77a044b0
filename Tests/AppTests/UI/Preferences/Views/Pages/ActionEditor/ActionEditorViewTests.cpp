// The action editor page offscreen: which blocks each kind of action shows, typing in the name
// saving once after the pause, and pictures of a built-in, a custom script and an extension
// action, light and dark.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "AppTests/UI/Preferences/Support/EditorTestSupport.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ActionEditor/ActionEditorPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace actioneditorviewtest {

namespace fs = std::filesystem;
using namespace app;
using outlinetest::Chrome;

/// The stores over plain values; counts the saves of custom actions.
class PlainStores final : public ActionEditorStores {
public:
    core::ActionList list;
    std::optional<core::LocatedManifest> manifest;
    // One entry per save, in order, so the size counts the saves and the entries show which title
    // each save carried.
    std::vector<std::string> titles;
    std::map<std::string, core::ActionOverride> overrides;

    core::ActionList actions() const override { return list; }
    std::optional<core::ActionOverride> override(const std::string& id) const override {
        const auto it = overrides.find(id);
        return it == overrides.end() ? std::nullopt : std::optional(it->second);
    }
    // Replaces the whole entry. An argument of nullopt therefore clears a field that an earlier
    // call had set; it doesn't keep the old value.
    void setOverride(const std::string& id, const std::optional<std::string>& title, const std::optional<std::string>& symbol,
                     const std::optional<std::string>& text) override {
        overrides[id] = core::ActionOverride{.customTitle = title, .customIconSymbol = symbol, .customIconText = text};
    }
    void setDeliveryPreference(std::optional<core::ResultDeliveryPreference>, const std::string&) override {}
    void resetOverride(const std::string& id) override { overrides.erase(id); }
    core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
    std::optional<std::string> alias(const std::string&) const override { return std::nullopt; }
    core::AliasSetResult setAlias(const std::optional<std::string>&, const std::string&) override {
        return core::AliasSetResult::accepted();
    }
    // Only the title is kept. The saved action doesn't go back into `list`, so actions() goes on
    // returning what page() put there.
    void saveCustomAction(const core::CustomAction& a) override { titles.push_back(a.title()); }
    // Answers the same for whichever action is asked about, so a test sets `manifest` before it
    // builds the page.
    std::optional<core::LocatedManifest> locateManifest(const core::Action&) const override { return manifest; }
};

// Manifest files without a disk: no digest is found and writes are dropped. retrust() calls `done`
// before it returns, so whatever waits on it goes on at once, with no event loop to turn.
class NoFiles final : public ManifestFilesPort {
public:
    std::optional<std::string> digest(const std::string&) override { return std::nullopt; }
    void write(const core::ExtensionMetadata&, const fs::path&) override {}
    void retrust(const std::string&, const std::optional<std::string>&, std::function<void()> done) override { done(); }
};

testsupport::FakeProcessRunner& runner() {
    // A function static, so the one runner outlives each test's fixture and the actions built on
    // it.
    static testsupport::FakeProcessRunner fake;
    return fake;
}

core::ActionPtr shellAction() {
    const auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner(), core::SystemPaths::under("/nonexistent/home")});
    return std::make_shared<core::CustomAction>(services, "custom.shout001", "Shout", "megaphone",
                                                core::CustomActionType::shellScript("tr a-z A-Z", true));
}

core::ActionPtr builtinAction() {
    return outlinetest::action("builtin.copy", "Copy", {.outputKind = core::ExtensionOutputKind::text});
}

// The packaged action with two options, one secret and one left at the default type, which gives
// the page something to show under Options.
core::ActionPtr extensionAction() {
    return outlinetest::action("com.example.tools.count", "Count Words", outlinetest::packaged("com.example.tools", "Tools"), {},
                               {core::ExtensionOption{.identifier = "apiKey", .label = "API Key", .type = core::ExtensionOptionType::secret},
                                core::ExtensionOption{.identifier = "mode", .label = "Mode"}});
}

class ActionEditorViewTest : public testing::Test {
protected:
    void SetUp() override {
        appearance.apply(QuorinAppearance::light);
        root = testsupport::home() / "action-editor-views";
        // Clears what an earlier run left on disk, so custom icons from it can't reach this test.
        fs::remove_all(root);
        icons = std::make_unique<CustomIconManager>(root / "custom_icons", &QtImageProbe::decodesAsImage);
        // The launcher holds work until told to run it, and the catalogue received it when the
        // fixture was constructed. One job is run here by hand, and the drain below then runs
        // anything posted to the main queue, so both are done before a page is built.
        ASSERT_TRUE(launcher->runNext());
        mainQueue.drain();
    }
    // The appearance is reached by reference and outlives the fixture. The picture test ends on
    // dark, so without this reset a later test could start in it.
    void TearDown() override { appearance.apply(QuorinAppearance::light); }

    // Builds and shows a page for `action` as the only one in the stores. Set `stores->manifest`
    // first. The callbacks given to the page capture this fixture, so the page must not outlive
    // the test body.
    std::unique_ptr<ActionEditorPage> page(const core::ActionPtr& action) {
        stores->list = {action};
        auto controller = std::make_unique<ActionEditorController>(
            action, ActionEditorController::Collaborators{
                        .stores = stores,
                        .router = router,
                        .commands = nullptr,
                        .manifests = std::make_shared<ManifestSaver>(std::make_shared<NoFiles>()),
                        .clock = clock,
                        .later = [this](std::function<void()> task) { later.push_back(std::move(task)); },
                        .customIconsDirectory = root / "custom_icons",
                    });
        auto editor = std::make_unique<ActionEditorPage>(
            ActionEditorPage::Parts{
                .controller = std::move(controller),
                .enabled = {[this] { return enabled; }, [this](bool on) { enabled = on; }},
                .iconCatalogue = &catalogue,
                .customIcons = icons.get(),
                .hotkeys = [] { return nullptr; },
                .clock = clock,
                .optionReader = &options,
                .optionWriter = &options,
                .customIconsDirectory = root / "custom_icons",
            },
            appearance);
        editor->resize(600, 820);
        editor->show();
        // Runs the work the controller put off, now that the page is shown. exchange() empties
        // `later` first, so a task that queues another appends to the fresh vector and not to the
        // one being walked; such a task waits for the next call.
        for (auto& task : std::exchange(later, {})) task();
        return editor;
    }

    DesktopAppearance& appearance = kittest::kitAppearance();
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    // Takes `launcher` in its initializer, so it must stay declared after it: members are
    // constructed in the order of declaration.
    UnifiedIconProvider catalogue{{}, launcher};
    fs::path root;
    // A pointer because its directory lies under `root`, which is only known in SetUp().
    std::unique_ptr<CustomIconManager> icons;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<PlainStores> stores = std::make_shared<PlainStores>();
    SettingsRouter router;
    editortest::MemoryOptionStore options;
    std::vector<std::function<void()>> later;
    // What the page's enable switch reads and writes, through the two lambdas passed in page().
    bool enabled = true;
};

TEST_F(ActionEditorViewTest, EachKindOfActionShowsItsBlocks) {
    struct Case {
        const char* name;
        core::ActionPtr action;
        std::optional<core::LocatedManifest> manifest;
        // The expected block titles. The lists are compared as a whole, so the order counts as
        // well as the names.
        QStringList blocks;
    };
    const auto packageManifest = core::LocatedManifest{
        root / "tools/velloq.json",
        core::ExtensionMetadata::make({.identifier = "com.example.tools", .name = "Tools", .author = "Ann", .actions = {}, .version = "1.2"}),
        0};
    // The last two rows use the same extension action and differ only in the manifest; without
    // one, "Missing Manifest" appears before "Reset to Default".
    const Case cases[] = {
        {"built-in", builtinAction(), std::nullopt, {"Header", "Appearance", "Triggers & Output", "Reset to Default"}},
        {"custom script", shellAction(), std::nullopt, {"Header", "Appearance", "Triggers & Output", "Execution Logic"}},
        {"extension", extensionAction(), packageManifest, {"Header", "Appearance", "Triggers", "Options", "Reset to Default"}},
        {"missing manifest", extensionAction(), std::nullopt,
         {"Header", "Appearance", "Triggers", "Options", "Missing Manifest", "Reset to Default"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stores->manifest = c.manifest;
        const auto editor = page(c.action);
        EXPECT_EQ(editor->visibleBlocks(), c.blocks);
        for (QWidget* widget : editor->findChildren<QWidget*>()) {
            // Keeps the widgets that Tab can reach. The policy is a set of bits: StrongFocus
            // contains the TabFocus bit and stays, while ClickFocus lacks it and is skipped.
            // Widgets hidden within the page are skipped too.
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(editor.get())) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
        }
    }
    stores->manifest = std::nullopt;
    const auto missing = page(extensionAction());
    ASSERT_NE(missing->nameField(), nullptr);
    EXPECT_FALSE(missing->nameField()->isEnabled()) << "a missing manifest blocks the appearance";
    EXPECT_TRUE(missing->enableSwitch().isEnabled()) << "the switch stays usable";
}

TEST_F(ActionEditorViewTest, TypingInTheNameSavesOnceAfterThePause) {
    const auto editor = page(shellAction());
    ASSERT_NE(editor->nameField(), nullptr);
    editor->nameField()->setFocus();
    // The first key then replaces "Shout"; without the selection, the new letters would join the
    // old name.
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "Loud");
    EXPECT_EQ(editor->headerTitle().text(), "Loud") << "the header follows at once";
    // The clock moves only by hand. At 0.3 after the last key nothing is saved, and 0.05 more
    // brings the save, so the pause is longer than 0.3 and at most 0.35. Four keys give one entry,
    // not four.
    clock->advance(0.3);
    EXPECT_TRUE(stores->titles.empty());
    clock->advance(0.05);
    EXPECT_EQ(stores->titles, (std::vector<std::string>{"Loud"}));

    auto* script = editor->codeEditor(EditKind::shellScript);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->isVisibleTo(editor.get()));
    EXPECT_EQ(script->code(), "tr a-z A-Z");
    script->setFocus();
    // Keys go in at the cursor, so it has to stand after the existing script for the result to
    // read "tr a-z A-Z | rev".
    script->moveCursor(QTextCursor::End);
    QTest::keyClicks(script, " | rev");
    clock->advance(0.35);
    // A script edit is saved through the same call and adds a title as well, so the count is what
    // shows the second save.
    EXPECT_EQ(stores->titles.size(), 2u);
    EXPECT_EQ(editor->controller().state().customShellScript, "tr a-z A-Z | rev");

    // The window closing hides the page: what was typed last is written then, not later.
    QTest::keyClicks(script, "!");
    // The clock hasn't moved since the last key, so the third save can only come from hiding the
    // page. The full second that follows is well past the pause and would bring out a fourth if
    // one were still pending.
    editor->hide();
    EXPECT_EQ(stores->titles.size(), 3u);
    clock->advance(1);
    EXPECT_EQ(stores->titles.size(), 3u) << "nothing was left waiting";
}

TEST_F(ActionEditorViewTest, PicturesOfTheEditorLightAndDark) {
    const auto packageManifest = core::LocatedManifest{
        root / "tools/velloq.json",
        core::ExtensionMetadata::make(
            {.identifier = "com.example.tools", .name = "Tools", .description = "Counts words and characters.", .author = "Ann",
             .actions = {}, .version = "1.2"}),
        0};
    struct Case {
        const char* name;
        core::ActionPtr action;
        std::optional<core::LocatedManifest> manifest;
    };
    const Case cases[] = {{"builtin", builtinAction(), std::nullopt},
                          {"custom-script", shellAction(), std::nullopt},
                          {"extension", extensionAction(), packageManifest}};
    for (const auto& c : cases) {
        for (const auto scheme : {QuorinAppearance::light, QuorinAppearance::dark}) {
            // Applied before page(), so the editor is built in the scheme it is pictured in. Three
            // actions in two schemes give six pictures.
            appearance.apply(scheme);
            stores->manifest = c.manifest;
            const auto editor = page(c.action);
            QWidget sheet;
            sheet.setAutoFillBackground(true);
            sheet.setPalette(appearance.palette(appearance.effectiveScheme()));
            editor->setParent(&sheet);
            sheet.resize(620, 860);
            // Leaves a margin of 10 on each side: 10 + 600 + 10 is the sheet's 620, and 10 + 840 +
            // 10 its 860.
            editor->setGeometry(10, 10, 600, 840);
            sheet.show();
            // Lets pending layout and paint events through before the picture is taken.
            QCoreApplication::processEvents();
            EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(sheet),
                                              std::string("action-editor-") + c.name + "-" + std::string(toRaw(scheme))));
            // The sheet is declared after the editor, so it is destroyed first, and a QWidget
            // deletes its children. Detaching the editor leaves it to its unique_ptr alone;
            // otherwise it would be deleted twice.
            editor->setParent(nullptr);
        }
    }
}

}  // namespace actioneditorviewtest
