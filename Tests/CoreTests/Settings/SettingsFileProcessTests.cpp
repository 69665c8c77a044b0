// The settings file shared by processes, and killed in the middle of writes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string_view>
#include <mutex>
#include <random>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

class ErrorSink final : public LogSink {
  public:
    void record(std::chrono::system_clock::time_point, const std::string&, LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex);
        if (level == LogLevel::error) errors.push_back(message);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

class SettingsFileProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::home() / "QuorinAction";
        file = folder / "defaults.json";
        // Each test starts without the file, whatever an earlier test of the process left.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        Log::removeAllSinks();
        Log::addSink(sink);
    }
    void TearDown() override { Log::removeAllSinks(); }

    std::unique_ptr<DefaultSettingsStore> openStore() const {
        return std::make_unique<DefaultSettingsStore>(std::make_shared<UserDefaults>(file));
    }

    fs::path folder;
    fs::path file;
    std::shared_ptr<ErrorSink> sink = std::make_shared<ErrorSink>();
};

TEST_F(SettingsFileProcessTest, ATypedSetWritesTheFileOnce) {
    auto store = openStore();
    store->set(SettingKeys::popupScale(), 1);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Each write creates a temporary file of its own name (identical rename events would merge).
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    store->set(SettingKeys::popupScale(), 2);
    int written = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && std::string_view(event->name).starts_with(".defaults.json.tmp-")) ++written;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(store->get(SettingKeys::popupScale()), 2);
    EXPECT_TRUE(store->metadata(SettingKeys::popupScale()));
}

TEST_F(SettingsFileProcessTest, MetadataReadsFollowWhatOthersWriteToTheFile) {
    // Each change makes the file a different size, so the reader's check of the file sees it
    // whatever the clock's resolution.
    auto reader = openStore();
    auto writer = openStore();
    const SettingKey<std::int64_t> versioned("versioned", -1, 4);
    EXPECT_EQ(reader->metadata(SettingKeys::popupScale()), std::nullopt);
    writer->set(SettingKeys::popupScale(), 2);
    ASSERT_TRUE(reader->metadata(SettingKeys::popupScale()));
    EXPECT_EQ(reader->metadata(versioned), std::nullopt);
    writer->set(versioned, 1);
    ASSERT_TRUE(reader->metadata(versioned));
    EXPECT_EQ(reader->metadata(versioned)->version, 4);
    writer->setRawObject(std::nullopt, SettingMetadata::storageKey);
    EXPECT_EQ(reader->metadata(SettingKeys::popupScale()), std::nullopt);
    EXPECT_EQ(reader->metadata(versioned), std::nullopt);
}

TEST_F(SettingsFileProcessTest, TwoWritersKeepEachOthersValuesAndMetadata) {
    constexpr int kKeys = 30;
    auto name = [](int writer, int index) { return "w" + std::to_string(writer) + "-" + std::to_string(index); };
    const auto statuses = testsupport::runInChildrenAtOnce(2, [&](int writer) {
        auto store = openStore();
        for (int index = 0; index < kKeys; ++index) store->set(SettingKey<std::int64_t>(name(writer, index), -1), index);
        return 0;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));

    auto store = openStore();
    int missingValues = 0;
    int missingMetadata = 0;
    for (int writer = 0; writer < 2; ++writer) {
        for (int index = 0; index < kKeys; ++index) {
            const SettingKey<std::int64_t> key(name(writer, index), -1);
            if (store->get(key) != index) ++missingValues;
            if (!store->metadata(key)) ++missingMetadata;
        }
    }
    EXPECT_EQ(missingValues, 0);
    EXPECT_EQ(missingMetadata, 0);
}

// Each round a child writes one new key over and over and is killed at a random moment: the
// file must always parse, hold at least the last value the child saw committed, hold that
// key's metadata with it, and the next start must find no temporary files.
TEST_F(SettingsFileProcessTest, KilledWritersLoseNothingAndLeaveNoTemporaries) {
    std::mt19937 random(20261216);
    constexpr int kRounds = 80;
    int temporariesSeen = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const SettingKey<std::int64_t> key("round" + std::to_string(round), -1);
        const long committed = testsupport::killWhileWriting(
            [&](const std::function<void(long)>& report) {
                auto store = openStore();
                for (long step = 0;; ++step) {
                    store->set(key, step);
                    report(step);
                }
            },
            random);
        ASSERT_GE(committed, 0);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(".defaults.json.tmp-")) ++temporariesSeen;
        }
        auto store = openStore();  // a start: removes what the kill left
        const auto stored = store->get(key);
        ASSERT_TRUE(stored == committed || stored == committed + 1) << stored << " after " << committed;
        ASSERT_TRUE(store->metadata(key)) << "a value without its metadata";
    }
    EXPECT_TRUE(sink->errors.empty()) << sink->errors.front();
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".defaults.json.tmp-")) << entry.path();
    }
    // Not a requirement, only a sign that the kills did land inside writes.
    std::printf("temporary files left by %d kills: %d\n", kRounds, temporariesSeen);
}

}  // namespace
}  // namespace core
