/*
 * Checks the logging front end through a sink that stores what it receives: redaction and
 * formatting of arguments, delivery to several sinks, and the order and names of the levels. The
 * sink list is global, so LogTest clears it before and after each test and registers one
 * RecordingSink. A test logs through a category logger and then reads that sink's records.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Core/Log.hpp"

namespace {

struct Record {
    std::string category;
    core::LogLevel level;
    std::string message;
};

// Appends under a lock, so that concurrent calls cannot corrupt the vector. The tests read records
// without the lock, which relies on delivery being finished when the log call returns.
class RecordingSink final : public core::LogSink {
public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex);
        records.push_back({category, level, message});
    }
    std::mutex mutex;
    std::vector<Record> records;
};

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        core::Log::removeAllSinks();
        core::Log::addSink(sink);
    }
    void TearDown() override { core::Log::removeAllSinks(); }
    // The fixture keeps its own share, so the records stay readable after removeAllSinks.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

// Offers no stream operator, only description(), which the logger has to use to render it.
struct Point3 {
    std::string description() const { return "(1, 2, 3)"; }
};

}  // namespace

TEST_F(LogTest, ValuesAreRedactedUnlessMarkedPublic) {
    const int count = 3;
    const std::string path = "/home/u/.quorinaction/rules.json";
    // Neither argument is marked, so even the plain count turns into <private>. The next call
    // wraps both in pub and shows them.
    core::Log::settings().info("Successfully loaded {} rules from {}", count, path);
    core::Log::settings().info("Successfully loaded {} rules from {}", core::pub(count), core::pub(path));
    core::Log::settings().notice("plain literal");
    core::Log::settings().debug("{} and {}", core::pub(Point3{}), core::pub(core::LogLevel::warning));

    // Stops the test on a wrong count, since the lines below index up to records[3].
    ASSERT_EQ(sink->records.size(), 4u);
    EXPECT_EQ(sink->records[0].message, "Successfully loaded <private> rules from <private>");
    EXPECT_EQ(sink->records[1].message, "Successfully loaded 3 rules from /home/u/.quorinaction/rules.json");
    EXPECT_EQ(sink->records[2].message, "plain literal");
    EXPECT_EQ(sink->records[3].message, "(1, 2, 3) and warning");
    EXPECT_EQ(sink->records[0].category, "settings");
    EXPECT_EQ(sink->records[3].level, core::LogLevel::debug);  // no level filter
}

TEST_F(LogTest, InterpolationBuilderHonoursPrivacy) {
    core::LogMessage::StringInterpolation builder(10, 3);
    builder.appendLiteral("a=");
    // Without a privacy argument the value is redacted, as it is with automatic and privateValue;
    // only publicValue shows it. Two interpolations in a row give two markers with nothing between
    // them.
    builder.appendInterpolation(42);
    builder.appendLiteral(" b=");
    builder.appendInterpolation(42, core::LogPrivacy::publicValue);
    builder.appendLiteral(" c=");
    builder.appendInterpolation(std::string("secret"), core::LogPrivacy::automatic);
    builder.appendInterpolation(std::string("secret"), core::LogPrivacy::privateValue);
    EXPECT_EQ(core::LogMessage(std::move(builder)).stringValue(), "a=<private> b=42 c=<private><private>");
}

TEST_F(LogTest, SinksReceiveInRegistrationOrderUntilRemoved) {
    auto second = std::make_shared<RecordingSink>();
    core::Log::addSink(second);
    core::Log::resultHandler().error("one");
    // Takes a finished category and message instead of going through a category logger, and
    // reaches the same sinks.
    core::Log::record(std::chrono::system_clock::now(), "forwarded", core::LogLevel::fault, "two");
    core::Log::removeAllSinks();
    // Logged after the removal, so both counts below must stay at two.
    core::Log::shell().warning("three");

    ASSERT_EQ(sink->records.size(), 2u);
    ASSERT_EQ(second->records.size(), 2u);
    EXPECT_EQ(second->records[0].category, "result-handler");
    EXPECT_EQ(second->records[1].category, "forwarded");
    EXPECT_EQ(second->records[1].message, "two");
}

TEST(LogLevelTest, OrderRawValuesAndOSTypes) {
    EXPECT_LT(core::LogLevel::warning, core::LogLevel::error);
    EXPECT_LT(core::LogLevel::debug, core::LogLevel::fault);
    EXPECT_EQ(core::fromRaw<core::LogLevel>("notice"), core::LogLevel::notice);
    // Raw names are case-sensitive, and an unknown one gives nullopt rather than a fallback level.
    EXPECT_EQ(core::fromRaw<core::LogLevel>("Warning"), std::nullopt);
    EXPECT_EQ(core::displayName(core::LogLevel::fault), "fault");
    // warning and notice share one OS type, so a level cannot be recovered from its OS type.
    EXPECT_EQ(core::osLogType(core::LogLevel::warning), core::OSLogType::defaultType);
    EXPECT_EQ(core::osLogType(core::LogLevel::notice), core::OSLogType::defaultType);
    EXPECT_EQ(core::osLogType(core::LogLevel::fault), core::OSLogType::fault);
}

TEST(LogTestNoSinks, LoggingWithoutSinksDoesNothingElse) {
    // There is no fixture here, so the test clears the sinks itself. It has no expectation: it
    // passes when the call returns with nobody to receive the record.
    core::Log::removeAllSinks();
    core::Log::ai().fault("nobody listens {}", 1);
}
