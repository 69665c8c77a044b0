// The rules file saved by several processes, and killed in the middle of saves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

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

AppRule processRule(std::vector<std::string> patterns) {
    AppRule r;
    r.bundleIdentifiers = std::move(patterns);
    return r;
}

class RuleEngineProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        queue_ = std::make_shared<ManualMainQueue>();
        MainQueue::install(queue_);
        file_ = testsupport::home() / testing::UnitTest::GetInstance()->current_test_info()->name() /
                ".quorinaction" / "rules.json";
    }
    void TearDown() override { MainQueue::install(nullptr); }

    std::shared_ptr<ManualMainQueue> queue_;
    fs::path file_;
};

TEST_F(RuleEngineProcessTest, TwoProcessesSavingKeepEachOthersRules) {
    constexpr int kRules = 30;
    const auto statuses = testsupport::runInChildrenAtOnce(2, [&](int writer) {
        RuleEngine engine;
        int failed = 0;
        for (int index = 0; index < kRules; ++index) {
            const auto id = "w" + std::to_string(writer) + ".r" + std::to_string(index);
            failed += testsupport::childCheck(engine.addOrUpdateRule(processRule({id}), file_), "saved");
        }
        return failed;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    const auto saved = RuleEngineConfig::decode(*files::readFile(file_)).rules;
    EXPECT_EQ(saved.size(), std::size_t(2 * kRules));
}

// Each round a child keeps replacing one counting rule beside a rule it never touches, and is
// killed at a random moment: the file must always decode with both, the counter no older than
// the last save the child saw succeed, and the next load must leave no temporary files.
TEST_F(RuleEngineProcessTest, KilledSaversLeaveADecodableFileAndNoTemporaries) {
    {
        RuleEngine engine;
        ASSERT_TRUE(engine.addOrUpdateRule(processRule({"keep"}), file_));
    }
    std::mt19937 random(1216);
    constexpr int kRounds = 80;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long committed = testsupport::killWhileWriting(
            [&](const std::function<void(long)>& report) {
                RuleEngine engine;
                for (long step = round * 100000L;; ++step) {
                    if (engine.addOrUpdateRule(processRule({"counter", std::to_string(step)}), file_)) report(step);
                }
            },
            random);
        ASSERT_GE(committed, 0);
        const auto saved = RuleEngineConfig::decode(*files::readFile(file_)).rules;
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0], processRule({"keep"}));
        const long stored = std::stol(saved[1].bundleIdentifiers.at(1));
        ASSERT_TRUE(stored == committed || stored == committed + 1) << stored << " after " << committed;
    }

    RuleEngine engine;
    bool done = false;
    engine.loadRules(file_, [&] { done = true; });
    ASSERT_TRUE(testsupport::eventually([&] {
        queue_->drain();
        return done;
    }));
    EXPECT_EQ(engine.userRules().size(), 2u);
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".rules.json.tmp-")) << entry.path();
    }
}

}  // namespace
}  // namespace core
