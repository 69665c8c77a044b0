// Deleting and duplicating one action by id over a recording port: the order of the steps, the
// whole package going for one of its commands, the application's own package folder of a
// custom action (and never a stranger's), the failures' notices, and one command at a time.
#include <gtest/gtest.h>

#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"

namespace deletiontest {

using namespace outlinetest;
using Calls = std::vector<std::string>;

/// Records every call; package work waits until the test finishes it.
class RecordingCommands final : public app::ActionCommandsPort {
  public:
    // Tests fill this before running a command. Recording never changes it: a logged "delete"
    // leaves the action in the list, so the same id can be removed again.
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;
    // Tests that need real package folders on disk point this at the root of a ScratchFolder.
    std::filesystem::path folder = "/nonexistent/extensions";
    // One flat log shared by all the recorded methods, so a comparison with it checks the order of
    // the steps and the absence of extra ones. The plain getters leave no entry.
    Calls calls;
    // Completions are kept in call order, so at(0) answers the first removal. They stay here after
    // being called, and clearing the log does not clear them.
    std::vector<UninstallCompletion> uninstalls;
    std::vector<DuplicateCompletion> duplicates;
    std::optional<std::string> customCopy = "custom.copy0001";

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    void ungroup(const std::string& id) override { calls.push_back("ungroup " + id); }
    void deleteCustomAction(const std::string& id) override { calls.push_back("delete " + id); }
    // Answers at once with customCopy, unlike duplicateExtension, whose result arrives through a
    // completion the test calls later.
    std::optional<std::string> duplicateCustomAction(const std::string& id) override {
        calls.push_back("duplicateCustom " + id);
        return customCopy;
    }
    void insertActionOrderAfter(const std::string& n, const std::string& o) override {
        calls.push_back("orderAfter " + n + " " + o);
    }
    // A missing index is logged as "end", which keeps it distinct from a real position such as 0.
    void addToGroup(const std::string& a, const std::string& g, std::optional<std::ptrdiff_t> index) override {
        calls.push_back("add " + a + " " + g + " " + (index ? std::to_string(*index) : "end"));
    }
    void resetOverride(const std::string& id) override { calls.push_back("resetOverride " + id); }
    void resetHotkey(const std::string& name) override { calls.push_back("resetHotkey " + name); }
    void clearConfigurationRequest(const std::string& id) override { calls.push_back("clearRequest " + id); }
    std::filesystem::path extensionsDirectory() const override { return folder; }
    // Only parks the completion, so the command stays unfinished until the test calls it, with
    // nullptr for success or an exception_ptr for failure.
    void uninstallExtension(const std::string& id, UninstallCompletion completion) override {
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

// The text reappears at the end of a notice, as in "Velloq could not remove extension: busy". The
// domain matters as well as the code, so the default is replaced where an error comes from
// elsewhere.
std::exception_ptr failure(std::int64_t code, const std::string& text, std::string domain = "ExtensionManager") {
    return std::make_exception_ptr(core::Error(std::move(domain), code, text));
}

core::ActionPtr custom(const std::string& id) { return action(id, id, {.source = Chrome::Source::custom()}); }

// Folder name and declared identifier are separate arguments so that tests can make them disagree.
// The identifier is pasted into the JSON without escaping, so it must hold no quotes or
// backslashes.
void writePackage(const std::filesystem::path& folder, const std::string& identifier) {
    core::files::createDirectories(folder);
    core::files::atomicWrite(folder / "velloq.json",
                             R"({"identifier":")" + identifier + R"(","name":"Made","actions":[)"
                             R"({"id":")" + identifier + R"(","title":"Made","url":"https://example.com/?q={text}"}]})");
}

class ActionCommandsTest : public testing::Test {
  protected:
    std::shared_ptr<RecordingCommands> port = std::make_shared<RecordingCommands>();
    // A count rather than a flag, so a completion that runs twice shows up as well as one that
    // never runs.
    int finished = 0;

    // The port owns these vectors and the completions in them share ownership of the port, a cycle
    // that would keep it alive after the fixture has gone.
    void TearDown() override {
        // The kept completions hold the port.
        port->uninstalls.clear();
        port->duplicates.clear();
    }

    void remove(const std::string& id) {
        // The callback captures the fixture, so a parked completion must not be called after the
        // test has ended.
        app::ActionDeletion::remove(port, id, [this] { ++finished; });
    }
};

TEST_F(ActionCommandsTest, ACustomActionGoesWithItsHotkeyOverridesRequestAndTheFolderTheApplicationWroteForIt) {
    preferencestest::ScratchFolder scratch;
    port->folder = scratch.root();
    writePackage(scratch.root() / "custom.ab12cd34", "custom.ab12cd34");
    port->list = {custom("custom.ab12cd34"), custom("custom.plain000")};

    remove("custom.ab12cd34");
    // The four steps that clear the application's own records run at once and in this order; the
    // package removal comes last and is the only one that waits.
    EXPECT_EQ(port->calls, (Calls{"resetHotkey actionHotkey.custom.ab12cd34", "delete custom.ab12cd34",
                                  "resetOverride custom.ab12cd34", "clearRequest custom.ab12cd34",
                                  "uninstall custom.ab12cd34"}));
    EXPECT_EQ(finished, 0) << "done only once the package removal has finished";
    // A null exception_ptr means success. Only then is the change announced and the caller told.
    port->uninstalls.at(0)(nullptr);
    EXPECT_EQ(port->calls.back(), "extensionsDidChange");
    EXPECT_EQ(finished, 1);

    port->calls.clear();
    remove("custom.plain000");
    EXPECT_EQ(port->calls, (Calls{"resetHotkey actionHotkey.custom.plain000", "delete custom.plain000",
                                  "resetOverride custom.plain000", "clearRequest custom.plain000"}))
        << "no package of its own: nothing on disk is asked for";
    // The count rises without any completion being called, since no package removal was started.
    EXPECT_EQ(finished, 2);
}

TEST_F(ActionCommandsTest, TheOwnPackageFolderIsNamedForTheIdDeclaresItAndIsTheOneCoreWouldRemove) {
    preferencestest::ScratchFolder scratch;
    const auto& root = scratch.root();
    const std::string id = "custom.ab12cd34";
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, id)) << "no folder";

    writePackage(root / "elsewhere", id);
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, id)) << "a folder of another name declaring the id";

    // Each case clears away what the one before it left, so that its own obstacle is the one being
    // tested.
    std::filesystem::remove_all(root / "elsewhere");
    writePackage(root / id, "custom.other");
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, id)) << "named for the id, declaring another";

    std::filesystem::remove_all(root / id);
    writePackage(root / "target", id);
    // The link has the right name and leads to a manifest with the right id, yet it is still
    // refused.
    std::filesystem::create_directory_symlink(root / "target", root / id);
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, id)) << "a link named for the id";

    // Removes just the link. The folder "target" stays and serves as the second package declaring
    // the id in the next case.
    std::filesystem::remove(root / id);
    writePackage(root / id, id);
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, id))
        << "a third-party package declares the same id: Core might pick either";

    std::filesystem::remove_all(root / "target");
    // With "target" gone, exactly one real folder has the id as its name and declares it, so its
    // path is returned.
    EXPECT_EQ(app::ActionDeletion::ownPackageFolder(root, id), root / id);
    // Joined to the root, ".." would mean the parent folder.
    EXPECT_FALSE(app::ActionDeletion::ownPackageFolder(root, "..")) << "never a way out of the folder";
}

TEST_F(ActionCommandsTest, ACustomActionsPackageThatIsGoneIsSilentAndAnyOtherFailureOnlyLogged) {
    preferencestest::ScratchFolder scratch;
    port->folder = scratch.root();
    writePackage(scratch.root() / "custom.ab12cd34", "custom.ab12cd34");
    port->list = {custom("custom.ab12cd34")};
    // The port only records, so the action and its folder are still there for the second round and
    // both errors meet the same starting state.
    for (const auto& error : {failure(core::ExtensionManager::notFoundCode, "gone"), failure(13, "denied", "POSIX")}) {
        port->calls.clear();
        remove("custom.ab12cd34");
        // The completions pile up across rounds, so back() is the one from this round.
        port->uninstalls.back()(error);
        EXPECT_EQ(port->calls.back(), "uninstall custom.ab12cd34") << "no notice, no change announced";
    }
    EXPECT_EQ(finished, 2);
}

TEST_F(ActionCommandsTest, OneCommandOfAPackageRemovesTheWholePackageAndAFailureShowsRemoveFailed) {
    // The id to uninstall comes from the action's package source, not from its own id:
    // "pkg.notes.look" leads to "com.example.notes".
    port->list = {action("pkg.notes.look", "Look", packaged("com.example.notes", "Notes")),
                  packageGroup("grouped", "com.example.grouped")};
    remove("pkg.notes.look");
    // The second removal starts while the first is still open, because remove itself does not
    // queue; taking turns is the job of ActionCommandQueue.
    remove("grouped");
    EXPECT_EQ(port->calls, (Calls{"uninstall com.example.notes", "uninstall com.example.grouped"}));
    port->uninstalls.at(0)(nullptr);
    port->uninstalls.at(1)(failure(1, "busy"));
    EXPECT_EQ(port->calls, (Calls{"uninstall com.example.notes", "uninstall com.example.grouped", "extensionsDidChange",
                                  "notice Remove Failed: Velloq could not remove extension: busy"}))
        << "one change notice for the package that went";
    EXPECT_EQ(finished, 2);
}

TEST_F(ActionCommandsTest, AUserGroupIsDissolvedAndBuiltInAIOrUnknownActionsStay) {
    port->list = {userGroup("vgroup.00000001", "Text"), action("builtin.copy"), aiPreset("sum", "Summarize")};
    // Refused and unknown ids must still report that they finished, hence four callbacks for one
    // recorded call. A caller waiting its turn would otherwise hang.
    for (const auto* id : {"vgroup.00000001", "builtin.copy", "ai.preset.sum", "missing"}) remove(id);
    EXPECT_EQ(port->calls, (Calls{"ungroup vgroup.00000001"}));
    EXPECT_EQ(finished, 4);
}

TEST(ActionDeletionTest, DeletionIsOfferedForGroupsCustomAndExtensionActionsOnly) {
    const struct {
        core::ActionPtr action;
        bool deletable;
    } cases[] = {
        {userGroup("vgroup.00000001", "Text"), true},
        {packageGroup("grouped", "grouped"), true},
        {custom("custom.a"), true},
        {action("pkg.x", "X", packaged("x")), true},
        {action("builtin.copy"), false},
        {aiPreset("sum", "Summarize"), false},
    };
    // The id is printed on failure to show which row of the table broke.
    for (const auto& c : cases) EXPECT_EQ(app::ActionDeletion::canDelete(*c.action), c.deletable) << c.action->id();
}

TEST(ActionDeletionTest, TheConfirmationNamesEveryPackageThatGoesAsAWhole) {
    // Two actions share one package, so the message below must name it once, not twice.
    const core::ActionList actions = {action("pkg.notes.look", "Look", packaged("com.example.notes", "Field Notes")),
                                      action("pkg.notes.file", "File", packaged("com.example.notes", "Field Notes")),
                                      custom("custom.a")};
    using C = app::ActionDeletion::Confirmation;
    // No package goes as a whole here, so the message is empty.
    EXPECT_EQ(app::ActionDeletion::confirmation({"custom.a"}, actions), (C{"Delete?", "", "Delete"}));
    EXPECT_EQ(app::ActionDeletion::confirmation({"pkg.notes.look", "pkg.notes.file", "custom.a"}, actions),
              (C{"Delete?", "This removes the whole extension “Field Notes” with all its actions.", "Delete"}));
}

TEST_F(ActionCommandsTest, AnExtensionCopyOfAGroupsThirdMemberLandsFourthRightAfterItsSource) {
    port->list = {action("a"), action("b"), action("pkg.x.run", "Run", packaged("x")), action("d")};
    // The source has index 2 in the group, so its copy goes in at index 3 and "d" moves to index
    // 4.
    port->groupDefs = {{"vgroup.00000001", "G", "folder", {"a", "b", "pkg.x.run", "d"}}};
    // The outer optional tells whether the callback has run, the inner one whether there is a
    // copy.
    std::optional<std::optional<std::string>> answer;
    app::ActionDuplicator::duplicate(port, "pkg.x.run", [&](auto id) { answer = id; });
    EXPECT_FALSE(answer) << "waits for the package copy";
    port->duplicates.at(0)("pkg.x.copy.abc123.run", nullptr);
    EXPECT_EQ(port->calls, (Calls{"duplicateExtension pkg.x.run", "orderAfter pkg.x.copy.abc123.run pkg.x.run",
                                  "add pkg.x.copy.abc123.run vgroup.00000001 3"}));
    EXPECT_EQ(answer, std::optional<std::string>("pkg.x.copy.abc123.run"));

    port->calls.clear();
    app::ActionDuplicator::duplicate(port, "pkg.x.run", [&](auto id) { answer = id; });
    // The answer still holds the id from the first round, so finding it empty below proves that
    // the failure reached the callback.
    port->duplicates.at(1)("", failure(1, "disk full"));
    EXPECT_EQ(port->calls, (Calls{"duplicateExtension pkg.x.run",
                                  "notice Duplicate Failed: Velloq could not duplicate extension: disk full"}));
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(ActionCommandsTest, CustomActionsAreCopiedByCoreAndBuiltInOrAIActionsNotAtAll) {
    port->list = {custom("custom.a"), action("builtin.copy"), aiPreset("sum", "Summarize")};
    std::vector<std::optional<std::string>> answers;
    for (const auto* id : {"custom.a", "builtin.copy", "ai.preset.sum", "missing"})
        app::ActionDuplicator::duplicate(port, id, [&](auto copy) { answers.push_back(copy); });
    EXPECT_EQ(port->calls, (Calls{"duplicateCustom custom.a"})) << "silently nothing for the rest";
    // Each request gets one answer, in order; the three without a copy answer with an empty
    // optional.
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"custom.copy0001", {}, {}, {}}));
}

TEST(ActionCommandQueueTest, ASecondCommandWaitsForTheFirstAndTheQueueSaysWhileItIsBusy) {
    std::vector<bool> busy;
    // The callback needs the queue before it exists, so it goes through this pointer, which is set
    // right after construction and before anything is enqueued.
    app::ActionCommandQueue* queueRef = nullptr;
    app::ActionCommandQueue queue([&] { busy.push_back(queueRef->isBusy()); });
    queueRef = &queue;
    Calls log;
    std::vector<std::function<void()>> pending;
    // Keeps the continuation instead of calling it, so the test decides when the queue may move
    // on.
    const auto step = [&](const std::string& id, std::function<void()> finished) {
        log.push_back(id);
        pending.push_back(std::move(finished));
    };
    queue.enqueueEach({"a", "b"}, step);
    queue.enqueueEach({"c"}, step);
    EXPECT_EQ(log, (Calls{"a"}));
    EXPECT_TRUE(queue.isBusy());
    pending.at(0)();
    EXPECT_EQ(log, (Calls{"a", "b"})) << "one id after another";
    pending.at(1)();
    EXPECT_EQ(log, (Calls{"a", "b", "c"})) << "the second command only after the first";
    pending.at(2)();
    EXPECT_FALSE(queue.isBusy());
    // Two notices for three steps: the queue stays busy while passing from "b" to "c", and only
    // the start and the final end are reported.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    queue.enqueueEach({"d", "e"}, [&](const std::string& id, std::function<void()> finished) {
        log.push_back(id);
        // Calls back into the queue while it is still inside the step, so "e" must start correctly
        // from within the handling of "d".
        finished();
    });
    EXPECT_EQ(log.back(), "e") << "steps that finish at once run through";
    EXPECT_FALSE(queue.isBusy());
}

}  // namespace deletiontest
