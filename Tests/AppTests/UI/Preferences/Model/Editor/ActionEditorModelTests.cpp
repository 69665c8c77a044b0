// The action editor without widgets: loading the state from the stores, what a save writes
// (overrides, the custom action, a rewritten manifest), the autosave's timing over a manual
// clock, the manifest saver's queue and re-trust order, and the page's commands over fakes.
#include <gtest/gtest.h>

#include <deque>

#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/ManifestSaver.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionEditorController.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorSaving.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionEditorState.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/ManualClock.hpp"

namespace actioneditortest {

using namespace outlinetest;
using app::ActionEditorLoading;
using app::ActionEditorSaving;
using app::ActionEditorState;
using app::EditKind;
using Calls = std::vector<std::string>;

/// An action whose icon and recommended result the test chooses.
class IconAction final : public core::ConfigurableAction {
public:
    // The chrome arrives as plain fields so that a test can name only the one it cares about.
    IconAction(std::string id, core::ActionIcon icon, Chrome::Fields chrome, std::string preferenceIcon = "textformat")
        : id_(std::move(id)), icon_(std::move(icon)), chrome_(std::move(chrome)), preference_(std::move(preferenceIcon)) {}
    std::string id() const override { return id_; }
    // Made from the id so that a test can tell this title from typed text: "builtin.x" gives
    // "Title builtin.x".
    std::string title() const override { return "Title " + id_; }
    core::ActionIcon icon() const override { return icon_; }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }
    // The symbol used in icon mode by an action whose own icon is text. The text glyph case of the
    // appearance test expects the default "textformat".
    std::string preferenceIconName() const override { return preference_; }

private:
    std::string id_;
    core::ActionIcon icon_;
    Chrome chrome_;
    std::string preference_;
};

core::ActionPtr iconAction(const std::string& id, core::ActionIcon icon, Chrome::Fields chrome = {}) {
    return std::make_shared<IconAction>(id, std::move(icon), std::move(chrome));
}

// One runner for the whole process, so it outlives each custom action it is handed to.
testsupport::FakeProcessRunner& sharedRunner() {
    static testsupport::FakeProcessRunner runner;
    return runner;
}

// Builds a real custom action over the fake runner and a home folder that does not exist, so that
// no script runs and no user file is touched. The title "Mine" and the icon "star" are relied on
// by the tests below.
std::shared_ptr<const core::CustomAction> customAction(const std::string& id, core::CustomActionType type,
                                                       std::string icon = "star") {
    const auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{sharedRunner(), core::SystemPaths::under("/nonexistent/home")});
    return std::make_shared<core::CustomAction>(services, id, "Mine", std::move(icon), std::move(type));
}

// The index says which entry of the manifest the action stands for. It is not checked here, so a
// test can pass one beyond the list.
core::LocatedManifest located(const std::string& identifier, std::vector<core::ExtensionActionMetadata> entries,
                              std::int64_t index = 0) {
    return {"/nonexistent/extensions/pkg/velloq.json",
            core::ExtensionMetadata::make({.identifier = identifier, .name = "Package", .actions = std::move(entries)}), index};
}

// Always an entry with the id "run". Together with the package "com.custom.run" this gives the
// action id "com.custom.run.run" used below.
core::ExtensionActionMetadata entry(std::optional<std::string> type, std::optional<std::string> url = std::nullopt,
                                    std::optional<std::string> code = std::nullopt) {
    return core::ExtensionActionMetadata::make(
        {.id = "run", .title = "Run", .icon = "bolt", .url = std::move(url), .type = std::move(type), .scriptCode = std::move(code)});
}

// The neutral start for a load: nothing overridden, no alias, no manifest, and the action's own
// icon in the popup. A test changes only the fields it is about. Without an action the icon is the
// bolt.
ActionEditorLoading::Sources sources(core::ActionPtr action = nullptr) {
    return {.override = std::nullopt,
            .alias = std::nullopt,
            .popupIcon = action ? action->icon() : core::ActionIcon::symbol("bolt"),
            .located = std::nullopt,
            .actions = {},
            .customIconsDirectory = "/nonexistent/custom_icons"};
}

// Each case pairs an action with an override and the icon shown in the popup, then checks the
// loaded state. Display mode 1 is text and 0 is icon. The star cases show why two symbols are
// kept: both display "star", but it counts as stored only where the action's own icon is the star.
TEST(ActionEditorLoadingTest, LoadingTakesTheOverridesTheIconAndTheDelivery) {
    const auto symbolAction = iconAction("builtin.x", core::ActionIcon::symbol("bolt"));
    struct Case {
        const char* name;
        core::ActionPtr action;
        std::optional<core::ActionOverride> override;
        core::ActionIcon popupIcon;
        int displayMode;
        std::string iconSymbol;
        std::optional<std::string> storedSymbol;
        std::string delivery;
    };
    const Case cases[] = {
        {"an icon text makes text mode, even over a symbol", symbolAction, core::ActionOverride{.customIconText = "Ab"},
         core::ActionIcon::symbol("bolt"), 1, "bolt", std::nullopt, "paste"},
        {"a symbol alone makes icon mode, even for a text icon", iconAction("builtin.t", core::ActionIcon::text("Ab")),
         core::ActionOverride{.customIconSymbol = "sun.max"}, core::ActionIcon::symbol("sun.max"), 0, "sun.max", "sun.max",
         "paste"},
        {"a stored star on an action without the star", symbolAction, core::ActionOverride{.customIconSymbol = "star"},
         core::ActionIcon::symbol("star"), 0, "star", std::nullopt, "paste"},
        {"a stored star on the star action", iconAction("builtin.s", core::ActionIcon::symbol("star")),
         core::ActionOverride{.customIconSymbol = "star"}, core::ActionIcon::symbol("star"), 0, "star", "star", "paste"},
        {"a file of the icons folder", symbolAction, std::nullopt, core::ActionIcon::local("/nonexistent/custom_icons/cat.png"), 0,
         "custom:cat.png", std::nullopt, "paste"},
        {"the same file elsewhere is a base icon", symbolAction, std::nullopt, core::ActionIcon::local("/elsewhere/cat.png"), 0, "",
         std::nullopt, "paste"},
        {"recommended paste or copy", iconAction("a", core::ActionIcon::symbol("bolt"), {.recommendedResult = core::ExtensionResultDelivery::pasteOrCopy}),
         std::nullopt, core::ActionIcon::symbol("bolt"), 0, "bolt", std::nullopt, "paste"},
        {"recommended copy", iconAction("b", core::ActionIcon::symbol("bolt"), {.recommendedResult = core::ExtensionResultDelivery::copy}),
         std::nullopt, core::ActionIcon::symbol("bolt"), 0, "bolt", std::nullopt, "copy"},
        {"a stored delivery", symbolAction, core::ActionOverride{.deliveryPreference = core::ResultDeliveryPreference::preview},
         core::ActionIcon::symbol("bolt"), 0, "bolt", std::nullopt, "preview"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto from = sources(c.action);
        // The override and the popup icon are separate inputs. The loader does not work out one
        // from the other, so a case has to give a pair that fits.
        from.override = c.override;
        from.popupIcon = c.popupIcon;
        const auto state = ActionEditorLoading::load(c.action, from);
        EXPECT_EQ(state.displayMode, c.displayMode);
        EXPECT_EQ(state.iconSymbol, c.iconSymbol);
        // The initial value has to equal the displayed one right after loading, since a later save
        // finds out what was picked by comparing the two.
        EXPECT_EQ(state.initialIconSymbol, c.iconSymbol);
        // An icon that no symbol name can express is kept as the base icon. "/elsewhere/cat.png"
        // gives an empty symbol and a base icon, while the same file in the icons folder becomes
        // "custom:cat.png" and needs none.
        EXPECT_EQ(state.baseIconState.has_value(), c.iconSymbol.empty());
        EXPECT_EQ(state.initialStoredSymbol, c.storedSymbol);
        EXPECT_EQ(state.deliveryPrefString, c.delivery);
        EXPECT_FALSE(state.logicEditable);
        EXPECT_FALSE(state.manifestMissing);
    }
}

// Covers both sources of editable logic: a custom action, which carries its own, and a package
// entry, which needs a located manifest. For packages, only an own package with a valid index and
// a supported type is editable.
TEST(ActionEditorLoadingTest, TheLogicLoadsForCustomActionsAndTheUsersOwnPackagesOnly) {
    const auto js = customAction("custom.js000001", core::CustomActionType::javaScript("return 1", true, false));
    const auto loaded = ActionEditorLoading::load(js, sources(js));
    EXPECT_TRUE(loaded.logicEditable);
    EXPECT_EQ(loaded.editKind, EditKind::javaScript);
    EXPECT_EQ(loaded.customJavaScript, "return 1");
    EXPECT_TRUE(loaded.customJSIsAsync);
    EXPECT_FALSE(loaded.replaceSelection);
    // Compared with a default state and not with a literal, so the check holds when the default
    // script changes.
    EXPECT_EQ(loaded.customShellScript, ActionEditorState{}.customShellScript) << "the other kinds keep their defaults";

    const auto packaged = action("com.custom.run.run", "Run", outlinetest::packaged("com.custom.run"));
    struct Case {
        const char* name;
        std::optional<core::LocatedManifest> manifest;
        bool editable;
        bool missing;
        EditKind kind;
        std::string url;
    };
    // The cases that are not editable end with the kind textSnippet, where the state stands when
    // no logic was loaded. Only the absent manifest sets manifestMissing; an index of 4 with a
    // single entry is refused but does not count as missing.
    const Case cases[] = {
        {"no type is a URL entry", located("com.custom.run", {entry(std::nullopt, "https://e.com/?q={text}")}), true, false,
         EditKind::openURL, "https://e.com/?q={text}"},
        {"an unknown type is a URL entry", located("com.custom.run", {entry("weird", "https://u.com")}), true, false,
         EditKind::openURL, "https://u.com"},
        {"AppleScript is not editable", located("com.custom.run", {entry("applescript")}), false, false, EditKind::textSnippet, ""},
        {"another package never is", located("com.example.run", {entry("shell", {}, "ls")}), false, false, EditKind::textSnippet, ""},
        {"an index past the entries", located("com.custom.run", {entry("shell", {}, "ls")}, 4), false, false,
         EditKind::textSnippet, ""},
        {"no manifest found", std::nullopt, false, true, EditKind::textSnippet, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto from = sources(packaged);
        from.located = c.manifest;
        const auto state = ActionEditorLoading::load(packaged, from);
        EXPECT_EQ(state.logicEditable, c.editable);
        EXPECT_EQ(state.manifestMissing, c.missing);
        EXPECT_EQ(state.editKind, c.kind);
        // An empty URL in the table means that the case says nothing about the template, which may
        // hold a default.
        if (!c.url.empty()) {
            EXPECT_EQ(state.customURLTemplate, c.url);
        }
    }
}

// The description comes from the first source that has one: the manifest's text, then the
// package's name, and for actions without a package a fixed sentence by kind. The banner has a
// similar order, with the reason first and a general sentence when only option ids are missing.
TEST(ActionEditorLoadingTest, TheDescriptionAndTheBannerFollowTheirRules) {
    const auto packaged = action("com.example.p.run", "Run", outlinetest::packaged("com.example.p", "Example Tools"));
    auto manifest = core::ExtensionMetadata::make({.identifier = "com.example.p", .name = "Example Tools", .description = "   "});
    EXPECT_EQ(ActionEditorLoading::actionDescription(*packaged, manifest, {packaged}), "Example Tools")
        << "a blank description falls through to the package's name";
    manifest.description = "Tools for examples.";
    EXPECT_EQ(ActionEditorLoading::actionDescription(*packaged, manifest, {packaged}), "Tools for examples.");
    EXPECT_EQ(ActionEditorLoading::actionDescription(*action("builtin.copy"), std::nullopt, {}), "Copy the selected text.");
    EXPECT_EQ(ActionEditorLoading::actionDescription(*action("custom.x", "X", {.source = Chrome::Source::custom()}), std::nullopt, {}),
              "A custom action you wrote.");
    EXPECT_EQ(ActionEditorLoading::actionDescription(*aiTools(), std::nullopt, {}), "Run the selected text through AI.");

    EXPECT_EQ(ActionEditorLoading::configurationBannerText(std::nullopt), std::nullopt);
    EXPECT_EQ(ActionEditorLoading::configurationBannerText(core::ConfigurationRequest{.actionID = "a", .reason = ""}), std::nullopt);
    // The reason is displayed as it came, with its spaces. Only an empty reason without missing
    // options gives no banner.
    EXPECT_EQ(ActionEditorLoading::configurationBannerText(core::ConfigurationRequest{.actionID = "a", .reason = " Key? "}), " Key? ");
    EXPECT_EQ(ActionEditorLoading::configurationBannerText(core::ConfigurationRequest{.actionID = "a", .missingOptionIDs = {"k"}}),
              "This action needs configuration before it can run.");
}

// Each case loads a fresh state, makes one edit and compares the whole write. An empty field means
// that nothing is stored for it, so a case also fails when the save writes more than it should.
TEST(ActionEditorSavingTest, TheAppearanceWritesOnlyWhatDiffersFromTheAction) {
    const auto symbolAction = iconAction("builtin.x", core::ActionIcon::symbol("bolt"));
    const auto glyph = iconAction("builtin.g", core::ActionIcon::text("Ab"));
    // Loads without any override, so what a case writes comes from its edit and the action alone.
    const auto base = [](const core::ActionPtr& a) { return ActionEditorLoading::load(a, sources(a)); };
    struct Case {
        const char* name;
        core::ActionPtr action;
        std::function<void(ActionEditorState&)> edit;
        app::AppearanceWrite expected;
    };
    // In text mode the typed title goes to both title and text, "Shown" twice. With an empty title
    // only the text is written, filled from the action's own "Title builtin.x". Choosing "paste"
    // writes nothing because that is already what these actions do by default.
    const Case cases[] = {
        {"nothing changed", symbolAction, [](auto&) {}, {}},
        {"a new title", symbolAction, [](auto& s) { s.customTitle = " New "; }, {.title = " New "}},
        {"Text mode stores the title as icon text", symbolAction,
         [](auto& s) {
             s.customTitle = "Shown";
             s.displayMode = 1;
         },
         {.title = "Shown", .text = "Shown"}},
        {"Text mode with no title uses the action's", symbolAction,
         [](auto& s) {
             s.customTitle = "";
             s.displayMode = 1;
         },
         {.text = "Title builtin.x"}},
        {"a picked symbol", symbolAction, [](auto& s) { s.iconSymbol = "sun.max"; }, {.symbol = "sun.max"}},
        {"a text glyph built-in in icon mode gets its symbol", glyph, [](auto& s) { s.displayMode = 0; }, {.symbol = "textformat"}},
        {"the default delivery removes the preference", symbolAction, [](auto& s) { s.deliveryPrefString = "paste"; }, {}},
        {"another delivery is stored", symbolAction, [](auto& s) { s.deliveryPrefString = "copy"; },
         {.delivery = core::ResultDeliveryPreference::copy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = base(c.action);
        c.edit(state);
        EXPECT_EQ(ActionEditorSaving::appearance(state, *c.action), c.expected);
    }
}

// Turns a URL action into a shell action through the editor state. The title, icon and type come
// from the state, while the chrome is carried over from the original.
TEST(ActionEditorSavingTest, ACustomActionIsRebuiltWithItsChromeAndRules) {
    const auto original = customAction("custom.url00001", core::CustomActionType::openURL("https://e.com/{text}"));
    auto state = ActionEditorLoading::load(original, sources(original));
    state.customTitle = "  Loud  ";
    state.editKind = EditKind::shellScript;
    state.customShellScript = "tr a-z A-Z";
    const auto rebuilt = ActionEditorSaving::rebuiltCustomAction(state, *original);
    // The title is trimmed here, from "  Loud  " to "Loud". The override in the appearance test
    // keeps the spaces of " New ".
    EXPECT_EQ(rebuilt.title(), "Loud");
    EXPECT_EQ(rebuilt.iconName(), "star") << "the icon kept while none was picked";
    EXPECT_EQ(rebuilt.type(), core::CustomActionType::shellScript("tr a-z A-Z", true));
    EXPECT_EQ(rebuilt.chrome(), original->chrome()) << "the former chrome stays";
}

TEST(ActionEditorSavingTest, AManifestIsRewrittenOnlyForARealChangeOfTheUsersOwnEntry) {
    const std::string id = "com.custom.run.run";
    // Takes the package from the manifest it is given, so own and foreign packages are loaded by
    // the same steps.
    const auto load = [&](core::LocatedManifest manifest) {
        const auto packaged = action(id, "Run", outlinetest::packaged(manifest.manifest.identifier));
        auto from = sources(packaged);
        from.located = std::move(manifest);
        return ActionEditorLoading::load(packaged, from);
    };

    auto state = load(located("com.custom.run", {entry("url", "https://e.com/?q={text}")}));
    EXPECT_EQ(ActionEditorSaving::rewrittenManifest(state, id), std::nullopt) << "no change: nothing to write";
    // Changes the kind as well as the text. The result has to be a complete JavaScript entry,
    // which is why the former URL is expected to be gone.
    state.editKind = EditKind::javaScript;
    state.customJavaScript = "function action(t) { return t; }";
    state.customJSIsAsync = true;
    auto written = ActionEditorSaving::rewrittenManifest(state, id);
    ASSERT_TRUE(written);
    const auto& js = written->actions.at(0);
    EXPECT_EQ(js.type, "javascript");
    EXPECT_EQ(js.scriptCode, "function action(t) { return t; }");
    EXPECT_EQ(js.url, std::nullopt);
    EXPECT_EQ(js.isAsync, true);

    // Logic that cannot be edited has to survive a rename. The type, URL and script are copied
    // through unchanged, and a rebuild from the editor's defaults would lose them.
    auto fixed = load(located("com.custom.run", {entry("applescript", "https://keep", "tell app")}));
    fixed.customTitle = "Renamed";
    fixed.iconSymbol = "sun.max";
    written = ActionEditorSaving::rewrittenManifest(fixed, id);
    ASSERT_TRUE(written) << "a non-editable entry still takes its title and icon";
    EXPECT_EQ(written->actions.at(0).title, "Renamed");
    EXPECT_EQ(written->actions.at(0).icon, "sun.max");
    EXPECT_EQ(written->actions.at(0).type, "applescript");
    EXPECT_EQ(written->actions.at(0).url, "https://keep");
    EXPECT_EQ(written->actions.at(0).scriptCode, "tell app");

    auto foreign = load(located("com.example.run", {entry("url", "https://e.com")}));
    foreign.customTitle = "Renamed";
    EXPECT_EQ(ActionEditorSaving::rewrittenManifest(foreign, "com.example.run.run"), std::nullopt)
        << "another's package keeps its file; the title lives in the override";

    auto sub = load(located("com.custom.run", {entry("url", "https://e.com")}));
    sub.customTitle = "Renamed";
    // The extra ".child" makes the id longer than package plus entry, which is how it is told from
    // the entry's own action.
    EXPECT_EQ(ActionEditorSaving::rewrittenManifest(sub, "com.custom.run.run.child"), std::nullopt)
        << "a sub-action's located entry is its parent's: nothing is written";
}

TEST(ActionEditorSavingTest, ALocalizedTitleStaysOnlyForItsOwnText) {
    auto localized = entry("url", "https://e.com");
    localized.localizedTitle = core::LocalizedStringValue::fromJson(core::json::Json{{"default", "Run"}, {"en", "Go"}});
    const auto packaged = action("com.custom.run.run", "Run", outlinetest::packaged("com.custom.run"));
    auto from = sources(packaged);
    from.located = located("com.custom.run", {localized});
    auto state = ActionEditorLoading::load(packaged, from);
    // Resolved for the locale the test runs in, so the expected text is right on each machine: it
    // can be "Go" under an English locale and "Run" elsewhere.
    const auto current = localized.localizedTitle->resolve(core::currentLocaleIdentifier());
    state.customTitle = current;
    // If the localized text is also "Run", it equals the entry's plain title. Nothing has changed
    // then and no manifest is written, so there would be nothing to check.
    if (current != "Run") {
        const auto written = ActionEditorSaving::rewrittenManifest(state, "com.custom.run.run");
        ASSERT_TRUE(written);
        EXPECT_EQ(written->actions.at(0).localizedTitle, localized.localizedTitle) << "typing the localized text keeps it";
    }
    state.customTitle = "Something Else";
    const auto written = ActionEditorSaving::rewrittenManifest(state, "com.custom.run.run");
    ASSERT_TRUE(written);
    // The translations belong to the old title, so they are removed along with it when a different
    // text is typed.
    EXPECT_EQ(written->actions.at(0).localizedTitle, std::nullopt);
}

/// Records every write; re-trusts wait until the test lets them finish.
class RecordingFiles final : public app::ManifestFilesPort {
public:
    Calls calls;
    std::deque<std::function<void()>> retrusts;
    std::string currentDigest = "d0";
    bool failWrites = false;

    std::optional<std::string> digest(const std::string& id) override {
        // Logged like the writes, because the order of digest, write and re-trust is what the
        // saver tests compare.
        calls.push_back("digest " + id);
        return currentDigest;
    }
    void write(const core::ExtensionMetadata& manifest, const std::filesystem::path&) override {
        calls.push_back("write " + manifest.actions.at(0).title.value_or(""));
        // Thrown after the call is logged and before the digest changes, so a failed write leaves
        // its attempt in the log and the old digest in place.
        if (failWrites) throw core::Error("test", 1, "disk full");
        // Gives the file a new digest on each write. With one digest call logged before it, the
        // first write is call 2 and makes "d2".
        currentDigest = "d" + std::to_string(calls.size());
    }
    void retrust(const std::string& id, const std::optional<std::string>& before, std::function<void()> done) override {
        calls.push_back("retrust " + id + " " + before.value_or("none"));
        // Holding the completion keeps the saver in its waiting state until the test calls
        // finishRetrust().
        retrusts.push_back(std::move(done));
    }
    // Expects a waiting re-trust, since front() on an empty queue is undefined. The entry is
    // removed before it is called because the completion can start the next save, which adds to
    // the same queue.
    void finishRetrust() {
        auto done = std::move(retrusts.front());
        retrusts.pop_front();
        done();
    }
};

// The package is the same each time and only the title differs, so the log shows which save was
// written.
core::ExtensionMetadata titled(const std::string& title) {
    auto run = entry("url");
    run.title = title;
    return core::ExtensionMetadata::make({.identifier = "com.custom.p", .name = "P", .actions = {run}});
}

// A is written at once. B has to wait, and C then takes its place, so B never reaches the disk.
// One waiting save per file is enough because each carries the whole manifest.
TEST(ManifestSaverTest, SavesOfOnePackageWaitForTheLastReTrustAndTheDigestIsTakenBeforeTheWrite) {
    auto files = std::make_shared<RecordingFiles>();
    auto saver = std::make_shared<app::ManifestSaver>(files);
    saver->save(titled("A"), "/p/velloq.json");
    saver->save(titled("B"), "/p/velloq.json");
    saver->save(titled("C"), "/p/velloq.json");
    EXPECT_EQ(files->calls, (Calls{"digest com.custom.p", "write A", "retrust com.custom.p d0"}))
        << "the next save waits for the re-trust";
    files->finishRetrust();
    // The second digest is "d2", the state A left behind. It has to be read just before C is
    // written; one taken when C was queued could be out of date.
    EXPECT_EQ(files->calls, (Calls{"digest com.custom.p", "write A", "retrust com.custom.p d0", "digest com.custom.p", "write C",
                                   "retrust com.custom.p d2"}))
        << "a waiting save is replaced by the newer one of the same file";
    files->finishRetrust();
    // With the second re-trust done and nothing waiting, the package is free again.
    EXPECT_FALSE(saver->isBusy("com.custom.p"));
}

// The error arrives before save() returns, as no event or queue is run in between. No re-trust
// follows the failed write, and the package is released so that a later save can go ahead.
TEST(ManifestSaverTest, AFailedWriteIsReportedAndNothingIsTrusted) {
    auto files = std::make_shared<RecordingFiles>();
    files->failWrites = true;
    auto saver = std::make_shared<app::ManifestSaver>(files);
    std::optional<std::string> error;
    saver->save(titled("A"), "/p/velloq.json", [&](std::optional<std::string> e) { error = e; });
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(files->calls, (Calls{"digest com.custom.p", "write A"}));
    EXPECT_FALSE(saver->isBusy("com.custom.p"));
}

/// The stores over plain values, recording what is written.
class FakeStores final : public app::ActionEditorStores {
public:
    core::ActionList list;
    std::map<std::string, core::ActionOverride> overrides;
    std::map<std::string, std::string> aliases;
    std::optional<core::LocatedManifest> manifest;
    Calls calls;
    std::vector<core::CustomAction> savedCustom;

    core::ActionList actions() const override { return list; }
    std::optional<core::ActionOverride> override(const std::string& id) const override {
        const auto it = overrides.find(id);
        return it == overrides.end() ? std::nullopt : std::optional(it->second);
    }
    void setOverride(const std::string& id, const std::optional<std::string>& title, const std::optional<std::string>& symbol,
                     const std::optional<std::string>& text) override {
        // An absent field is logged as "-", so a call that removes a value differs from one that
        // sets it to an empty string.
        calls.push_back("override " + id + " " + title.value_or("-") + " " + symbol.value_or("-") + " " + text.value_or("-"));
    }
    void setDeliveryPreference(std::optional<core::ResultDeliveryPreference> preference, const std::string& id) override {
        calls.push_back("delivery " + id + " " + (preference ? std::string(core::toRaw(*preference)) : "-"));
    }
    void resetOverride(const std::string& id) override { calls.push_back("resetOverride " + id); }
    core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
    std::optional<std::string> alias(const std::string& id) const override {
        const auto it = aliases.find(id);
        return it == aliases.end() ? std::nullopt : std::optional(it->second);
    }
    core::AliasSetResult setAlias(const std::optional<std::string>& alias, const std::string& id) override {
        calls.push_back("alias " + id + " " + alias.value_or("-"));
        // An alias containing a space is refused, which gives tests a way to reach the invalid
        // result. The call is logged in either case.
        if (alias && alias->find(' ') != std::string::npos) return core::AliasSetResult::invalid();
        return core::AliasSetResult::accepted();
    }
    void saveCustomAction(const core::CustomAction& a) override {
        // Keeps a copy besides the log line, so that a test can check the type and script. The
        // action list stays as it was.
        calls.push_back("saveCustom " + a.id() + " " + a.title());
        savedCustom.push_back(a);
    }
    std::optional<core::LocatedManifest> locateManifest(const core::Action&) const override { return manifest; }

    // Matches the start of a line, so "override" counts the title and icon writes without also
    // counting "resetOverride".
    std::size_t count(const std::string& prefix) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.starts_with(prefix); }));
    }
};

/// The deletion and duplication port, recording; package work waits for the test.
class EditorCommands final : public app::ActionCommandsPort {
public:
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;
    Calls calls;
    std::vector<UninstallCompletion> uninstalls;
    std::vector<DuplicateCompletion> duplicates;

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    void ungroup(const std::string& id) override { calls.push_back("ungroup " + id); }
    void deleteCustomAction(const std::string& id) override { calls.push_back("delete " + id); }
    // Answers at once with the id plus ".copy". No action of that name is created, so a test that
    // follows the copy has to add it to the lists.
    std::optional<std::string> duplicateCustomAction(const std::string& id) override {
        calls.push_back("duplicateCustom " + id);
        return id + ".copy";
    }
    void insertActionOrderAfter(const std::string& n, const std::string& o) override { calls.push_back("orderAfter " + n + " " + o); }
    void addToGroup(const std::string&, const std::string&, std::optional<std::ptrdiff_t>) override {}
    void resetOverride(const std::string& id) override { calls.push_back("resetOverride " + id); }
    void resetHotkey(const std::string& name) override { calls.push_back("resetHotkey " + name); }
    void clearConfigurationRequest(const std::string& id) override { calls.push_back("clearRequest " + id); }
    std::filesystem::path extensionsDirectory() const override { return "/nonexistent/extensions"; }
    void uninstallExtension(const std::string& id, UninstallCompletion completion) override {
        // The call is logged now and its completion is kept, so a test can look at the time in
        // between and choose success or failure.
        calls.push_back("uninstall " + id);
        uninstalls.push_back(std::move(completion));
    }
    void duplicateExtension(const std::string& id, DuplicateCompletion completion) override {
        calls.push_back("duplicateExtension " + id);
        duplicates.push_back(std::move(completion));
    }
    void extensionsDidChange() override { calls.push_back("extensionsDidChange"); }
    void notifyError(const std::string& title, const std::string& message) override {
        calls.push_back("notice " + title + ": " + message);
    }
};

class ActionEditorControllerTest : public testing::Test {
protected:
    void TearDown() override {
        // A waiting re-trust holds the saver, which holds the files.
        files->retrusts.clear();
        commands->uninstalls.clear();
        commands->duplicates.clear();
    }

    // The first member, so it is destroyed last, after everything that may have posted to it.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<FakeStores> stores = std::make_shared<FakeStores>();
    std::shared_ptr<RecordingFiles> files = std::make_shared<RecordingFiles>();
    std::shared_ptr<EditorCommands> commands = std::make_shared<EditorCommands>();
    // Reads the stores' list at the time of each call, so an action that a test adds or removes
    // later is seen by the router too.
    app::SettingsRouter router{std::nullopt, {.actions = [this] { return stores->list; }, .presetID = {}}};
    std::vector<std::function<void()>> later;

    // Adds the action to the stores and copies the list to the commands. That copy is made only
    // here, so an action added later has to go into both lists. Each editor gets its own manifest
    // saver over the same recorded files.
    std::unique_ptr<app::ActionEditorController> make(const core::ActionPtr& action) {
        stores->list.push_back(action);
        commands->list = stores->list;
        return std::make_unique<app::ActionEditorController>(
            action, app::ActionEditorController::Collaborators{
                        .stores = stores,
                        .router = router,
                        .commands = commands,
                        .manifests = std::make_shared<app::ManifestSaver>(files),
                        .clock = clock,
                        .later = [this](std::function<void()> task) { later.push_back(std::move(task)); },
                        .customIconsDirectory = "/nonexistent/custom_icons",
                    });
    }
    // Runs what the editor put off, which includes its loading. The tasks are taken out first, so
    // one that posts another adds to the next round and does not change the vector being walked.
    void runLater() {
        auto tasks = std::move(later);
        later.clear();
        for (auto& task : tasks) task();
    }
};

// First edits the editor between appear() and loading, then follows the pause before a save. The
// changes made while typing end in one save that holds them all.
TEST_F(ActionEditorControllerTest, NothingSavesBeforeLoadingAndTypingSavesOnceAfterThePause) {
    const auto custom = customAction("custom.sh000001", core::CustomActionType::shellScript("echo", true));
    auto editor = make(custom);
    editor->appear();
    editor->setTitle("Early");
    editor->setDisplayMode(1);
    EXPECT_TRUE(stores->calls.empty()) << "changes made while loading save nothing";
    // Both values are put back to those of the action before loading runs, so the early edits
    // leave no difference for the second half.
    editor->setDisplayMode(0);
    editor->setTitle("Mine");
    runLater();
    ASSERT_TRUE(editor->isLoaded());

    // The edits come at 0, 0.2 and 0.4 seconds. At 0.7 only 0.3 have passed since the last one, so
    // nothing is written; at 0.8 it is 0.4, beyond the pause of 0.35, and title and script are
    // saved together.
    editor->setTitle("L");
    clock->advance(0.2);
    editor->setTitle("Lo");
    clock->advance(0.2);
    editor->setLogicText(EditKind::shellScript, "tr a-z A-Z");
    clock->advance(0.3);
    EXPECT_TRUE(stores->calls.empty()) << "each keystroke within 0.35 s restarts the wait";
    clock->advance(0.1);
    EXPECT_EQ(stores->count("saveCustom"), 1u);
    EXPECT_EQ(stores->savedCustom.back().title(), "Lo");
    EXPECT_EQ(stores->savedCustom.back().type(), core::CustomActionType::shellScript("tr a-z A-Z", true));

    stores->calls.clear();
    editor->setTitle("Loud");
    // Choosing a delivery does not wait for the clock. The title typed just before is still
    // pending and has to be part of this save.
    editor->setDelivery("copy");
    EXPECT_EQ(stores->count("override custom.sh000001 Loud"), 1u) << "a pick saves at once, the typing with it";
    // One second is well past the pause, so a timer left running from the title would show up here
    // as a second override.
    clock->advance(1);
    EXPECT_EQ(stores->count("override"), 1u) << "nothing was left waiting";
}

// Both halves type a title and leave before the pause is over. What differs is whether the action
// is still in the stores' list when the editor goes away.
TEST_F(ActionEditorControllerTest, LeavingSavesUnlessTheActionIsGoneOrBeingDeleted) {
    const auto custom = customAction("custom.url00001", core::CustomActionType::openURL("https://e.com/{text}"));
    {
        auto editor = make(custom);
        editor->appear();
        runLater();
        editor->setTitle("Typed");
        editor->disappear();
        // The clock has not moved, so this save comes from disappear() and not from the timer.
        EXPECT_EQ(stores->count("saveCustom custom.url00001 Typed"), 1u) << "going away saves the pending typing";
    }
    stores->calls.clear();
    {
        auto editor = make(custom);
        editor->appear();
        runLater();
        editor->setTitle("Again");
        // Removes the action between the typing and the leaving, as when it is deleted somewhere
        // else. Saving now would bring it back.
        stores->list.clear();
        editor->disappear();
        EXPECT_TRUE(stores->calls.empty()) << "an action that left the catalogue is not written back";
    }
}

// Shows what the next save is compared with. After a successful write it is the text just written;
// after a failed one it stays at the last text that was written, so the change is tried again.
TEST_F(ActionEditorControllerTest, APackageSaveWithoutChangeWritesNothingAndAFailureKeepsTheText) {
    const auto packaged = action("com.custom.run.run", "Run", outlinetest::packaged("com.custom.run"));
    stores->manifest = located("com.custom.run", {entry("shell", std::nullopt, "ls")});
    auto editor = make(packaged);
    editor->appear();
    runLater();
    // The delivery is kept in the override and not in the manifest, so this save must leave the
    // file alone.
    editor->setDelivery("copy");
    EXPECT_TRUE(files->calls.empty()) << "no manifest field changed: no write, no re-trust";

    editor->setLogicText(EditKind::shellScript, "tr a-z A-Z");
    // Exactly the length of the pause: the save is due when 0.35 seconds are reached, not only
    // after them.
    clock->advance(0.35);
    // The log names the entry's title, which is still "Run"; the change that caused this write is
    // in the script.
    EXPECT_EQ(files->calls, (Calls{"digest com.custom.run", "write Run", "retrust com.custom.run d0"}));
    // Releases the package. Otherwise a later save would wait behind this re-trust and the empty
    // log below would prove nothing.
    files->finishRetrust();
    files->calls.clear();
    editor->setDelivery("preview");
    EXPECT_TRUE(files->calls.empty()) << "the written text is what the next save compares with";

    files->failWrites = true;
    editor->setTitle("Renamed");
    // Saves at once without the clock, so the failure can be checked on the next line.
    editor->flush();
    EXPECT_EQ(editor->saveError(), "Failed to save the action manifest: disk full");
    EXPECT_EQ(editor->state().customTitle, "Renamed") << "the user's text stays";
    files->failWrites = false;
    files->calls.clear();
    editor->setDelivery("paste");
    // Three calls are a full round of digest, write and re-trust. The delivery alone causes none
    // of them, so they come from the title that failed before.
    EXPECT_EQ(files->calls.size(), 3u) << "the failed text is written by the next save";
}

// Goes from the page command through the question to the removal, with an unsaved title pending
// all the while.
TEST_F(ActionEditorControllerTest, DeletingAsksFirstThenRemovesEverythingAndLeavesWithoutSaving) {
    const auto custom = customAction("custom.del00001", core::CustomActionType::openURL("https://e.com/{text}"));
    // The editor's page has to be on top for its commands to count, and the page below it is where
    // the deletion leads back to.
    router.show({app::SettingsPage::customActions(), app::SettingsPage::action(custom->id())}, false);
    auto editor = make(custom);
    editor->appear();
    runLater();
    editor->setTitle("Pending");
    router.sendPageCommand("action.delete");
    ASSERT_TRUE(router.notice().get()) << "Delete? is asked first";
    EXPECT_TRUE(commands->calls.empty());
    router.confirmNotice();
    // The order is part of the check: the hotkey is freed first, then the action goes, then its
    // override and its open configuration request. The hotkey's name is "actionHotkey." followed
    // by the action's id.
    EXPECT_EQ(commands->calls, (Calls{"resetHotkey actionHotkey.custom.del00001", "delete custom.del00001",
                                      "resetOverride custom.del00001", "clearRequest custom.del00001"}));
    EXPECT_EQ(router.currentPage(), app::SettingsPage::customActions());
    // Tries both ways in which pending typing gets saved, leaving the page and letting the pause
    // run out. Either one would write the deleted action again.
    editor->disappear();
    clock->advance(1);
    EXPECT_TRUE(stores->calls.empty()) << "the pending typing of a deleted action is dropped";
}

// Sends the same command before and after the action's page is shown. The first has no effect, and
// the second duplicates the action and moves on to the copy.
TEST_F(ActionEditorControllerTest, DuplicateOpensTheCopyAndPageCommandsCountOnlyWhileCurrent) {
    const auto custom = customAction("custom.dup00001", core::CustomActionType::openURL("https://e.com/{text}"));
    auto editor = make(custom);
    // The fake only returns the id with ".copy" added. The action of that id is put into both
    // lists here so that its page can be opened.
    const auto copy = customAction("custom.dup00001.copy", core::CustomActionType::openURL("https://e.com/{text}"));
    commands->list.push_back(copy);
    stores->list.push_back(copy);
    editor->appear();
    runLater();
    router.sendPageCommand("action.duplicate");
    EXPECT_TRUE(commands->calls.empty()) << "another page is current";

    router.show({app::SettingsPage::customActions(), app::SettingsPage::action(custom->id())}, false);
    router.sendPageCommand("action.rename");
    EXPECT_TRUE(commands->calls.empty()) << "other commands are ignored";
    router.sendPageCommand("action.duplicate");
    EXPECT_EQ(commands->calls.front(), "duplicateCustom custom.dup00001");
    EXPECT_EQ(router.currentPage(), app::SettingsPage::action(copy->id())) << "the copy's pages open";
    // A custom action is duplicated within the call, so nothing is pending afterwards; the fake
    // holds a completion only for packages.
    EXPECT_FALSE(editor->isDuplicating());
}

// Runs the uninstall twice on one editor, first failing and then succeeding. The second run also
// shows that a failure does not keep the user from trying again.
TEST_F(ActionEditorControllerTest, AFailedUninstallShowsTheErrorAndStays) {
    const auto packaged = action("com.example.p.run", "Run", outlinetest::packaged("com.example.p"));
    stores->manifest = located("com.example.p", {entry("url", "https://e.com")});
    router.show({app::SettingsPage::customize(), app::SettingsPage::action(packaged->id())}, false);
    auto editor = make(packaged);
    editor->appear();
    runLater();
    editor->confirmUninstall();
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Uninstall Run?");
    router.confirmNotice();
    // The command receives the action's id, "com.example.p.run", and not that of the package.
    ASSERT_EQ(commands->calls, (Calls{"uninstall com.example.p.run"}));
    // The completion reports failure through an exception pointer, and a null one means success.
    // The message "busy" has to come out in the notice.
    commands->uninstalls.at(0)(std::make_exception_ptr(core::Error("ExtensionManager", 500, "busy")));
    EXPECT_EQ(commands->calls.back(), "notice Uninstall Failed: busy");
    EXPECT_EQ(router.currentPage(), app::SettingsPage::action(packaged->id()));

    editor->confirmUninstall();
    router.confirmNotice();
    commands->uninstalls.at(1)(nullptr);
    EXPECT_EQ(commands->calls.back(), "extensionsDidChange");
    EXPECT_EQ(router.currentPage(), app::SettingsPage::customize()) << "a successful uninstall leaves the page";
    commands->uninstalls.clear();
}

}  // namespace actioneditortest
