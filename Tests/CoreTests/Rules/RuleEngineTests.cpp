/*
 * Drives the rule engine against real files below the test home and checks memory and disk
 * separately: edits and loads go through the engine, then the file is read back and decoded, or
 * parsed as plain JSON, without it. The fixture installs a main queue that moves only when a test
 * drains it, which lets a test act between the start of a load and its completion. A log sink
 * records messages for exact comparison. Each test works in a folder named after itself, so the
 * files of one test do not reach another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Core/Log.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Rules/RuleEngineConfig.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"
#include "CoreTests/Extensions/ProcessTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// Keeps log records in memory so that tests can ask for them afterwards. All access to records_
// goes through mutex_, because a record may arrive from a thread other than the one running the
// test.
class RuleEngineLogSink final : public LogSink {
  public:
    void record(std::chrono::system_clock::time_point, const std::string& category, LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex_);
        records_.push_back({category, level, message});
    }
    // Matches the whole message and only the "settings" category, so a changed word or the same
    // text logged elsewhere counts as absent.
    bool contains(LogLevel level, const std::string& message) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) {
            if (r.category == "settings" && r.level == level && r.message == message) return true;
        }
        return false;
    }
    // Ignores the category, which makes it the stricter check for absence: an error logged under
    // any category is found.
    bool containsLevel(LogLevel level) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) {
            if (r.level == level) return true;
        }
        return false;
    }
    // Called between the cases of a table, so that a message from an earlier case cannot satisfy
    // the check of a later one.
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

  private:
    struct Record {
        std::string category;
        LogLevel level;
        std::string message;
    };
    // Mutable because the const queries have to lock it too.
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Builds a rule with just these two members set. Leaving out disabled is not the same as passing
// false: an absent value is saved without a "disabled" key, while false is written out.
AppRule rule(std::vector<std::string> patterns, std::optional<bool> disabled = std::nullopt) {
    AppRule r;
    r.bundleIdentifiers = std::move(patterns);
    r.disabled = disabled;
    return r;
}

// Returns the permission bits alone, without the file type: a regular file with st_mode 0100600
// gives 0600. The struct starts zeroed, so a path that does not exist gives 0, which equals none
// of the modes expected here.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class RuleEngineTest : public testing::Test {
  protected:
    // Creates root_ but not the folder of file_, so the first save has to make that folder itself.
    // Tests that write file_ directly must create its parent first.
    void SetUp() override {
        queue_ = std::make_shared<ManualMainQueue>();
        MainQueue::install(queue_);
        sink_ = std::make_shared<RuleEngineLogSink>();
        Log::addSink(sink_);
        root_ = testsupport::home() / testing::UnitTest::GetInstance()->current_test_info()->name();
        file_ = root_ / ".quorinaction" / "rules.json";
        fs::create_directories(root_);
    }
    // The sink and the queue are registered process-wide; without this step the next test would
    // still log into this test's sink and post to its queue.
    void TearDown() override {
        Log::removeAllSinks();
        MainQueue::install(nullptr);
    }

    // Starts a load and drains the main queue until its completion has run.
    void load(RuleEngine& engine, const fs::path& file) {
        bool done = false;
        engine.loadRules(file, [&] { done = true; });
        // The limit turns a load that never completes into a failure instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            queue_->drain();
            std::this_thread::yield();
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run after it.
        ASSERT_TRUE(done) << "the load did not complete";
    }

    std::shared_ptr<ManualMainQueue> queue_;
    std::shared_ptr<RuleEngineLogSink> sink_;
    fs::path root_;
    fs::path file_;
};

// Follows one list through adding, replacing, removing and resetting, comparing the engine's
// rules, the file and the published sizes.
TEST_F(RuleEngineTest, EditsSaveTheWholeListAndPublish) {
    RuleEngine engine;
    std::vector<std::size_t> published;
    auto subscription =
        engine.userRulesPublisher().subscribe([&](const auto& rules) { published.push_back(rules.size()); });

    EXPECT_TRUE(engine.addOrUpdateRule(rule({"a"}), file_));
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"b", "c"}), file_));
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"x"}), file_));
    // Same first pattern as the second rule: replaced at its position.
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"b"}, true), file_));
    // No pattern: appended, even twice.
    EXPECT_TRUE(engine.addOrUpdateRule(rule({}), file_));
    EXPECT_TRUE(engine.addOrUpdateRule(rule({}), file_));
    const std::vector<AppRule> expected{rule({"a"}), rule({"b"}, true), rule({"x"}), rule({}), rule({})};
    EXPECT_EQ(engine.userRules(), expected);
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, expected);

    EXPECT_TRUE(engine.removeRule("b", file_));
    // Removing a pattern that no rule has still succeeds, and it publishes the unchanged list once
    // more.
    EXPECT_TRUE(engine.removeRule("missing", file_));
    const std::vector<AppRule> afterRemoval{rule({"a"}), rule({"x"}), rule({}), rule({})};
    EXPECT_EQ(engine.userRules(), afterRemoval);
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, afterRemoval);
    // One size per edit, and none for subscribing: three additions give 1, 2, 3, replacing "b"
    // stays at 3, the two rules without patterns give 4 and 5, removing "b" gives 4, and the
    // removal that finds nothing repeats 4.
    EXPECT_EQ(published, (std::vector<std::size_t>{1, 2, 3, 3, 4, 5, 4, 4}));

    // A reset empties the list in memory only; the file keeps its four rules.
    engine.reset();
    EXPECT_TRUE(engine.userRules().empty());
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, afterRemoval);
    EXPECT_TRUE(sink_->contains(LogLevel::info, "Successfully saved <private> rules to rules.json"));
}

TEST_F(RuleEngineTest, SaveCreatesAPrivateFolderAndFile) {
    RuleEngine engine;
    // Makes sure that the modes checked below are those given by the save and not left from an
    // earlier folder.
    ASSERT_FALSE(fs::exists(file_.parent_path()));
    EXPECT_TRUE(engine.saveRules(file_));
    EXPECT_EQ(modeOf(file_.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(*files::readFile(file_), R"({"rules":[]})");

    // A folder that exists already is made private too.
    fs::permissions(file_.parent_path(), fs::perms::all);
    EXPECT_TRUE(engine.saveRules(file_));
    EXPECT_EQ(modeOf(file_.parent_path()), 0700u);
}

// A regular file stands where the parent folder should be, so the save fails whatever rights the
// user running the tests has. The edit returns false but stays in memory, from where a later save
// can still write it.
TEST_F(RuleEngineTest, FailedSaveIsReportedAndKeepsTheEdit) {
    RuleEngine engine;
    const auto blocked = root_ / "not-a-folder";
    files::atomicWrite(blocked, "x");
    const auto file = blocked / "rules.json";
    EXPECT_FALSE(engine.addOrUpdateRule(rule({"a"}), file));
    EXPECT_EQ(engine.userRules(), std::vector<AppRule>{rule({"a"})});
    EXPECT_TRUE(sink_->contains(LogLevel::error, "Failed to save rules to rules.json: <private>"));
}

// Regression: a hand-edited rules file with a typo was silently replaced by the next save.
TEST_F(RuleEngineTest, UndecodableFileIsKeptBesideBeforeTheFirstOverwrite) {
    files::createDirectories(file_.parent_path());
    // Valid JSON whose only rule has a string where a boolean belongs, so the load yields no
    // rules.
    const std::string broken = R"({"rules": [{"bundle-identifiers": ["a"], "disabled": "yes"}]})";
    files::atomicWrite(file_, broken);
    RuleEngine engine;
    load(engine, file_);
    EXPECT_TRUE(engine.userRules().empty());

    EXPECT_TRUE(engine.addOrUpdateRule(rule({"b"}), file_));
    const auto backup = fs::path(file_).concat(".bak");
    EXPECT_EQ(files::readFile(backup), broken);
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, std::vector<AppRule>{rule({"b"})});

    // The file decodes now; later saves leave the copy alone.
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"c"}), file_));
    // Still the original bytes: a copy made on every save would by now hold the list with "b".
    EXPECT_EQ(files::readFile(backup), broken);
    EXPECT_TRUE(
        sink_->contains(LogLevel::warning, "Kept a copy of the undecodable rules file as rules.json.bak"));

    // A later undecodable file gets a copy of its own; the first one stays.
    const std::string brokenAgain = "{\"rules\": ";
    // Cut off in the middle, so this time it is not even JSON. No load follows, which means that
    // the save itself has to notice the state of the file.
    files::atomicWrite(file_, brokenAgain);
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"d"}), file_));
    EXPECT_EQ(files::readFile(backup), broken);
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        const auto name = entry.path().filename().string();
        // The trailing dash keeps rules.json.bak itself out of the list, so only the additional
        // copies are collected.
        if (name.starts_with("rules.json.bak-")) copies.push_back(*files::readFile(entry.path()));
    }
    EXPECT_EQ(copies, std::vector<std::string>{brokenAgain});
    // The in-memory rules are kept when the file gave none.
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules,
              (std::vector<AppRule>{rule({"b"}), rule({"c"}), rule({"d"})}));
}

TEST_F(RuleEngineTest, LoadReplacesTheListOnlyWhenTheFileDecodes) {
    files::createDirectories(file_.parent_path());
    RuleEngine engine;
    // Saved to another path, so the rule is in memory while file_ does not exist yet. Its survival
    // shows that a failed load leaves the list alone.
    engine.addOrUpdateRule(rule({"kept"}), root_ / "elsewhere.json");

    const struct {
        const char* name;
        std::optional<std::string> content;  // none: a folder stands in the file's place
    } failures[] = {
        {"unreadable file", std::nullopt},
        {"no rules key", R"({"other": []})"},
        {"not JSON", "rules"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // The first case leaves a folder at this path, which has to go before the next case can
        // put a regular file there.
        fs::remove_all(file_);
        if (c.content) {
            files::atomicWrite(file_, *c.content);
        } else {
            fs::create_directory(file_);
        }
        sink_->clear();
        load(engine, file_);
        EXPECT_EQ(engine.userRules(), std::vector<AppRule>{rule({"kept"})});
        EXPECT_TRUE(sink_->contains(LogLevel::error, "Failed to load rules from rules.json: <private>"));
    }
    fs::remove_all(file_);

    files::atomicWrite(
        file_,
        R"({"rules": [{"bundle-identifiers": ["a", "b"], "hotkey-only": true}, {"bundle-identifiers": []}]})");
    // A file that decodes replaces the list instead of adding to it: "kept" is gone. An empty
    // pattern list is a valid rule and is loaded as one.
    load(engine, file_);
    auto expected = rule({"a", "b"});
    expected.hotkeyOnly = true;
    EXPECT_EQ(engine.userRules(), (std::vector<AppRule>{expected, rule({})}));
    EXPECT_TRUE(sink_->contains(LogLevel::info, "Successfully loaded <private> rules from rules.json"));
}

// Every start logged an error for a user who never made a rule and so has no rules file.
TEST_F(RuleEngineTest, AMissingFileIsAnEmptyRuleSetAndNoError) {
    RuleEngine engine;
    // Starts with a rule in memory, so the empty list after the first load proves that a missing
    // file clears the rules, unlike a file that fails to load.
    engine.addOrUpdateRule(rule({"gone"}), root_ / "elsewhere.json");
    for (const auto& file : {file_, root_ / "no-folder" / "rules.json"}) {
        SCOPED_TRACE(file.string());
        load(engine, file);
        EXPECT_EQ(engine.userRules(), std::vector<AppRule>{});
        EXPECT_FALSE(sink_->containsLevel(LogLevel::error));
        EXPECT_TRUE(sink_->contains(LogLevel::info, "No rules file rules.json: no user rules"));
    }
}

// One bad rule used to drop every rule, and the next save replaced the file.
TEST_F(RuleEngineTest, RulesThatDoNotDecodeAreSkippedAndKept) {
    files::createDirectories(file_.parent_path());
    // Five entries, of which the first and the last decode. The three between them lack their
    // patterns, name an unknown retrieval mode, and are null.
    const std::string stored = R"({"rules": [{"bundle-identifiers": ["a"]}, {"disabled": true},)"
                               R"( {"bundle-identifiers": ["b"], "retrieval-mode": "telepathy"}, null,)"
                               R"( {"bundle-identifiers": ["c"]}]})";
    files::atomicWrite(file_, stored);
    RuleEngine engine;
    load(engine, file_);
    EXPECT_EQ(engine.userRules(), (std::vector<AppRule>{rule({"a"}), rule({"c"})}));
    EXPECT_TRUE(sink_->contains(LogLevel::error, "Skipped a rule of rules.json that cannot be read: <private>"));

    EXPECT_TRUE(engine.addOrUpdateRule(rule({"d"}), file_));
    // The save writes only the rules that decoded, so the complete original is copied first;
    // otherwise the three skipped entries would be lost.
    EXPECT_EQ(files::readFile(fs::path(file_).concat(".bak")), stored);
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules,
              (std::vector<AppRule>{rule({"a"}), rule({"c"}), rule({"d"})}));
}

// A newer version's members survive this version's saves, also of the rule they belong to.
TEST_F(RuleEngineTest, UnknownRuleMembersAreKept) {
    files::createDirectories(file_.parent_path());
    files::atomicWrite(file_, R"({"rules": [{"bundle-identifiers": ["a"], "future": {"x": [1]}},)"
                              R"( {"bundle-identifiers": ["b"], "later": "y"}]})");
    RuleEngine engine;
    load(engine, file_);
    // The new rule knows nothing of "future", yet the saved rule must have it, so replacing a rule
    // by its first pattern has to carry over the unknown members stored for it.
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"a"}, true), file_));  // built afresh, as an editor would
    EXPECT_TRUE(engine.addOrUpdateRule(engine.userRules()[1].with({"b"}, false), file_));
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"c"}), file_));

    // Compares parsed JSON instead of decoded rules, which shows exactly the keys written: the
    // third rule has no "disabled" key at all.
    const auto saved = json::parseOrThrow(*files::readFile(file_));
    EXPECT_EQ(saved["rules"][0], json::parseOrThrow(R"({"bundle-identifiers": ["a"], "disabled": true,)"
                                                    R"( "future": {"x": [1]}})"));
    EXPECT_EQ(saved["rules"][1], json::parseOrThrow(R"({"bundle-identifiers": ["b"], "disabled": false,)"
                                                    R"( "later": "y"})"));
    EXPECT_EQ(saved["rules"][2], json::parseOrThrow(R"({"bundle-identifiers": ["c"]})"));
}

// The link is relative to its own folder and points to a file that does not exist yet, so the
// first save has to create the target and the second has to replace it, both without turning the
// link into a regular file.
TEST_F(RuleEngineTest, SavesGoThroughASymbolicLink) {
    const auto dotfiles = root_ / "dotfiles";
    fs::create_directories(dotfiles);
    files::createDirectories(file_.parent_path());
    fs::create_symlink("../dotfiles/rules.json", file_);
    RuleEngine engine;
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"a"}), file_));
    EXPECT_TRUE(engine.addOrUpdateRule(rule({"b"}), file_));
    EXPECT_TRUE(fs::is_symlink(file_));
    const auto saved = files::readFile(dotfiles / "rules.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(RuleEngineConfig::decode(*saved).rules, (std::vector<AppRule>{rule({"a"}), rule({"b"})}));
    // One entry means that no temporary file stayed behind in the folder of the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), {}), 1);
}

// Runs in a child process, so that giving up the right to override file modes does not affect the
// tests that follow. The child returns its number of failed checks, and 0 means that all of them
// held.
TEST_F(RuleEngineTest, AFileThatCannotBeReadIsNeverReplaced) {
    files::createDirectories(file_.parent_path());
    const std::string stored = R"({"rules": [{"bundle-identifiers": ["a"]}]})";
    files::atomicWrite(file_, stored);
    const int failures = testsupport::runInChild([&] {
        RuleEngine engine;
        ::chmod(file_.c_str(), 0);
        // Mode 0 alone does not stop a privileged process from reading the file.
        testsupport::dropFileAccessOverride();
        int failed = testsupport::childCheck(!engine.addOrUpdateRule(rule({"b"}), file_), "save refused");
        failed += testsupport::childCheck(engine.userRules() == std::vector<AppRule>{rule({"b"})}, "kept in memory");
        ::chmod(file_.c_str(), 0600);
        // The file is readable again, so this save can combine its rule "a", which this engine
        // never loaded, with "b" and "c" from memory.
        failed += testsupport::childCheck(engine.addOrUpdateRule(rule({"c"}), file_), "saved later");
        return failed;
    });
    EXPECT_EQ(failures, 0);
    // The edit refused earlier is saved with the later one, over the file's rules.
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules,
              (std::vector<AppRule>{rule({"a"}), rule({"b"}), rule({"c"})}));
    // The file decoded whenever it could be read, so there was no reason to keep a copy.
    EXPECT_FALSE(fs::exists(fs::path(file_).concat(".bak")));
}

// A rule added during the start-up load was either saved over the whole file, dropping the
// user's other rules, or dropped itself when the load finished.
TEST_F(RuleEngineTest, AnEditDuringTheLoadKeepsTheFileAndTheEdit) {
    files::createDirectories(file_.parent_path());
    const std::vector<AppRule> fromFile{rule({"one"}), rule({"two"}), rule({"three"})};
    for (bool loadHasRead : {false, true}) {
        SCOPED_TRACE(loadHasRead ? "the load has read the file" : "the load may still be reading");
        for (bool saveWorks : {true, false}) {
            SCOPED_TRACE(saveWorks ? "the save works" : "the save fails");
            // Written anew for each combination, because a save that worked in the one before has
            // left "added" in the file.
            files::atomicWrite(file_, RuleEngineConfig{fromFile}.encode());
            RuleEngine engine;
            bool done = false;
            engine.loadRules(file_, [&] { done = true; });
            if (loadHasRead) {
                // A pending entry means that the load has posted its result, which is not applied
                // before the queue is drained. The edit below therefore falls between reading and
                // applying.
                ASSERT_TRUE(testsupport::eventually([&] { return queue_->pending() > 0; }));
            }
            const auto saveURL = saveWorks ? file_ : root_ / "missing" / "folder" / "rules.json";
            // A regular file at the place of the first folder makes the save fail, as no folder
            // can be created below it.
            if (!saveWorks) files::atomicWrite(root_ / "missing", "a file in the way");
            EXPECT_EQ(engine.addOrUpdateRule(rule({"added"}), saveURL), saveWorks);
            ASSERT_TRUE(testsupport::eventually([&] {
                queue_->drain();
                return done;
            }));
            auto expected = fromFile;
            expected.push_back(rule({"added"}));
            EXPECT_EQ(engine.userRules(), expected);
            if (saveWorks) {
                EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, expected);
            }
            // Clears the obstacle for the next pass; when the save worked there is nothing to
            // remove, and fs::remove then just returns false.
            fs::remove(root_ / "missing");
        }
    }
}

// The engine is destroyed before the queue is drained for the first time, so the result arrives
// without an engine to take it. The completion must run all the same, and done is declared outside
// the inner scope because the callback refers to it until then.
TEST_F(RuleEngineTest, LoadFinishingAfterTheEngineIsGoneIsDropped) {
    files::createDirectories(file_.parent_path());
    files::atomicWrite(file_, R"({"rules": []})");
    bool done = false;
    {
        RuleEngine engine;
        engine.loadRules(file_, [&] { done = true; });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        queue_->drain();
        std::this_thread::yield();
    }
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace core
