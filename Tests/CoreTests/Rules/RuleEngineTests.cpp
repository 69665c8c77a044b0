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
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

class RecordingSink final : public LogSink {
  public:
    void record(std::chrono::system_clock::time_point, const std::string& category, LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex_);
        records_.push_back({category, level, message});
    }
    bool contains(LogLevel level, const std::string& message) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) {
            if (r.category == "settings" && r.level == level && r.message == message) return true;
        }
        return false;
    }

  private:
    struct Record {
        std::string category;
        LogLevel level;
        std::string message;
    };
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

AppRule rule(std::vector<std::string> patterns, std::optional<bool> disabled = std::nullopt) {
    AppRule r;
    r.bundleIdentifiers = std::move(patterns);
    r.disabled = disabled;
    return r;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class RuleEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        queue_ = std::make_shared<ManualMainQueue>();
        MainQueue::install(queue_);
        sink_ = std::make_shared<RecordingSink>();
        Log::addSink(sink_);
        root_ = testsupport::home() / testing::UnitTest::GetInstance()->current_test_info()->name();
        file_ = root_ / ".quorinaction" / "rules.json";
        fs::create_directories(root_);
    }
    void TearDown() override {
        Log::removeAllSinks();
        MainQueue::install(nullptr);
    }

    // Starts a load and drains the main queue until its completion has run.
    void load(RuleEngine& engine, const fs::path& file) {
        bool done = false;
        engine.loadRules(file, [&] { done = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            queue_->drain();
            std::this_thread::yield();
        }
        ASSERT_TRUE(done) << "the load did not complete";
    }

    std::shared_ptr<ManualMainQueue> queue_;
    std::shared_ptr<RecordingSink> sink_;
    fs::path root_;
    fs::path file_;
};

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
    EXPECT_TRUE(engine.removeRule("missing", file_));
    const std::vector<AppRule> afterRemoval{rule({"a"}), rule({"x"}), rule({}), rule({})};
    EXPECT_EQ(engine.userRules(), afterRemoval);
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, afterRemoval);
    EXPECT_EQ(published, (std::vector<std::size_t>{1, 2, 3, 3, 4, 5, 4, 4}));

    engine.reset();
    EXPECT_TRUE(engine.userRules().empty());
    EXPECT_EQ(RuleEngineConfig::decode(*files::readFile(file_)).rules, afterRemoval);
    EXPECT_TRUE(sink_->contains(LogLevel::info, "Successfully saved <private> rules to rules.json"));
}

TEST_F(RuleEngineTest, SaveCreatesAPrivateFolderAndFile) {
    RuleEngine engine;
    ASSERT_FALSE(fs::exists(file_.parent_path()));
    EXPECT_TRUE(engine.saveRules(file_));
    EXPECT_EQ(modeOf(file_.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(*files::readFile(file_), R"({"rules":[]})");
}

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
    EXPECT_EQ(files::readFile(backup), broken);
    EXPECT_TRUE(
        sink_->contains(LogLevel::warning, "Kept a copy of the undecodable rules file as rules.json.bak"));
}

TEST_F(RuleEngineTest, LoadReplacesTheListOnlyWhenTheFileDecodes) {
    files::createDirectories(file_.parent_path());
    RuleEngine engine;
    engine.addOrUpdateRule(rule({"kept"}), root_ / "elsewhere.json");

    const struct {
        const char* name;
        std::optional<std::string> content;
    } failures[] = {
        {"missing file", std::nullopt},
        {"no rules key", R"({"other": []})"},
        {"rule without patterns", R"({"rules": [{"disabled": true}]})"},
        {"not JSON", "rules"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        if (c.content) files::atomicWrite(file_, *c.content);
        load(engine, file_);
        EXPECT_EQ(engine.userRules(), std::vector<AppRule>{rule({"kept"})});
        EXPECT_TRUE(sink_->contains(LogLevel::error, "Failed to load rules from rules.json: <private>"));
    }

    files::atomicWrite(
        file_,
        R"({"rules": [{"bundle-identifiers": ["a", "b"], "hotkey-only": true}, {"bundle-identifiers": []}]})");
    load(engine, file_);
    auto expected = rule({"a", "b"});
    expected.hotkeyOnly = true;
    EXPECT_EQ(engine.userRules(), (std::vector<AppRule>{expected, rule({})}));
    EXPECT_TRUE(sink_->contains(LogLevel::info, "Successfully loaded <private> rules from rules.json"));
}

TEST_F(RuleEngineTest, LoadAppliesOnTheMainQueueAndOverwritesPendingEdits) {
    files::createDirectories(file_.parent_path());
    files::atomicWrite(file_, R"({"rules": [{"bundle-identifiers": ["from.file"]}]})");
    RuleEngine engine;
    bool done = false;
    engine.loadRules(file_, [&] { done = true; });
    // Nothing changes until the main queue runs the result.
    engine.addOrUpdateRule(rule({"edit"}), root_ / "elsewhere.json");
    EXPECT_EQ(engine.userRules(), std::vector<AppRule>{rule({"edit"})});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        queue_->drain();
        std::this_thread::yield();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(engine.userRules(), std::vector<AppRule>{rule({"from.file"})});
}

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
