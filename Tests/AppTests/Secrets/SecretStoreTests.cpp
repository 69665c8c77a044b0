// The secret store over the in-memory backend and real files: migration of the old secrets
// file, its damaged forms, and the refusal to keep any value in clear text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsActionOptionStore.hpp"
#include "Core/System/Files.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Secrets/InMemorySecretKeychain.hpp"
#include "QuorinAction/Secrets/SecretOptionStore.hpp"
#include "QuorinAction/Secrets/SecretStore.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::InMemorySecretKeychain;
using app::SecretStore;
using core::LogLevel;
using Entries = std::map<std::string, std::string>;

// Keeps just the permission bits. The struct starts zeroed, so a path that cannot be examined
// gives 0, which matches none of the expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Each test prepares the old file, the keychain and the log first. The store is created at the
// first store() call, so it meets that prepared state.
class SecretStoreTest : public testing::Test {
  protected:
    // Removes what an earlier test left in the shared home folder. Tests that loop over cases call
    // this again to start each case with an empty folder.
    void SetUp() override {
        folder = testsupport::home() / ".quorinaction";
        fs::remove_all(folder);
        file = folder / "secrets.json";
    }

    // The store is built once from the current file, keychain and clock. After replacing one of
    // them, reset store_, or the old store goes on being used.
    SecretStore& store() {
        if (!store_) store_ = std::make_unique<SecretStore>(file, keychain, clock);
        return *store_;
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store looks for it.
    void writeLegacy(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // The file must exist and hold an object of strings; anything else throws and fails the test.
    Entries legacyEntries() const {
        Entries entries;
        const auto object = core::json::parseOrThrow(*core::files::readFile(file));
        for (const auto& [key, value] : object.items()) {
            entries[key] = value.get<std::string>();
        }
        return entries;
    }

    // Counts entries whose category, level and full message all match, so a changed wording gives
    // 0.
    std::size_t count(LogLevel level, const std::string& message) const {
        std::size_t n = 0;
        for (const auto& entry : log->entries()) n += entry.category == "settings" && entry.level == level && entry.message == message;
        return n;
    }

    testsupport::ScopedLogRecording log;
    fs::path folder;
    fs::path file;
    // Shared with the store, so tests can look at the stored values or make the backend fail while
    // the store is in use.
    std::shared_ptr<InMemorySecretKeychain> keychain = std::make_shared<InMemorySecretKeychain>();
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::unique_ptr<SecretStore> store_;
};

// A working keyring takes new values directly, so saving one does not bring the old file into
// being.
TEST_F(SecretStoreTest, WithoutAnOldFileNothingIsMigratedOrLogged) {
    EXPECT_EQ(store().get("action.a.option.key"), std::nullopt);
    EXPECT_TRUE(keychain->snapshot().empty());
    EXPECT_TRUE(log->entries().empty());
    ASSERT_TRUE(store().set("s3cret", "action.a.option.key"));
    EXPECT_EQ(store().get("action.a.option.key"), "s3cret");
    EXPECT_FALSE(fs::exists(file));
}

// An empty object has nothing to move, but its file is deleted all the same, without a log line.
TEST_F(SecretStoreTest, MovesTheOldFileIntoTheKeyringAndDeletesIt) {
    struct Case {
        std::string file;
        Entries moved;
        std::size_t infoLines;
    };
    for (const auto& c : std::vector<Case>{{"{}", {}, 0}, {R"({"a":"1","b":"2"})", {{"a", "1"}, {"b", "2"}}, 1}}) {
        SCOPED_TRACE(c.file);
        // Each case needs a new folder, log, store and keychain; entries moved by one case would
        // otherwise appear in the next snapshot.
        SetUp();
        log->clear();
        store_.reset();
        keychain = std::make_shared<InMemorySecretKeychain>();
        writeLegacy(c.file);
        EXPECT_EQ(store().get("b"), c.moved.empty() ? std::nullopt : std::optional<std::string>("2"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(keychain->snapshot(), c.moved);
        EXPECT_EQ(count(LogLevel::info, "Moved 2 extension secret(s) from secrets.json to the Keychain"), c.infoLines);
        // The total shows that the move logs nothing besides the one info line.
        EXPECT_EQ(log->entries().size(), c.infoLines);
    }
}

// The file is deleted only once the moved values read back correctly. A failed attempt is repeated
// no sooner than 600 seconds later: nothing happens at 599, and one second more lets the move
// finish.
TEST_F(SecretStoreTest, AnUnverifiedMoveKeepsTheFileAndRetriesOnlyAfterTheInterval) {
    writeLegacy(R"({"a":"1","b":"2"})");
    // Reads of "b" now come back wrong, so checking the moved copy fails.
    keychain->setCorruptReadsFor({"b"});
    const std::string incomplete = "Secrets migration to the Keychain incomplete; keeping secrets.json and retrying later";

    EXPECT_EQ(store().get("b"), "2");  // the file still wins
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(count(LogLevel::warning, incomplete), 1u);
    clock->advance(std::chrono::seconds(599));
    // Both reads are answered from entries of the old file, and the warning count of 1 shows that
    // no second attempt was made.
    EXPECT_EQ(store().get("a"), "1");
    EXPECT_EQ(count(LogLevel::warning, incomplete), 1u);

    keychain->setCorruptReadsFor({});
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(store().get("b"), "2");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(count(LogLevel::info, "Moved 2 extension secret(s) from secrets.json to the Keychain"), 1u);
}

// Covers text that is not JSON, JSON that is not an object, and an object with one value that is
// not a string. In the last case the valid entry "a" is dropped too: the file is accepted as a
// whole or not at all.
TEST_F(SecretStoreTest, ADamagedOldFileIsSetAsidePrivatelyAndTreatedAsEmpty) {
    struct Case {
        std::string text;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"not json at all", "Failed to read secrets file at <private>: <private>"},
             {R"(["a"])", "Secrets file at <private> is not a valid JSON dictionary of strings"},
             {R"({"a":"1","b":2})", "Secrets file at <private> is not a valid JSON dictionary of strings"}}) {
        SCOPED_TRACE(c.text);
        SetUp();
        log->clear();
        store_.reset();
        writeLegacy(c.text);
        // Starts with a file others may read, so the 0600 found later must have been set while
        // backing it up.
        fs::permissions(file, fs::perms(0644));
        // The backup name ends in a time in whole seconds. Taking the time before and after gives
        // the range it has to fall in.
        const auto before = std::time(nullptr);

        EXPECT_EQ(store().get("a"), std::nullopt);

        EXPECT_FALSE(fs::exists(file));
        std::vector<fs::path> backups;
        for (const auto& item : fs::directory_iterator(folder)) backups.push_back(item.path());
        // The backup is the only thing left in the folder. The count is asserted because the code
        // below uses the first element.
        ASSERT_EQ(backups.size(), 1u);
        const auto name = backups[0].filename().string();
        ASSERT_TRUE(name.starts_with("secrets.json.corrupt.")) << name;
        const auto stamp = std::stoll(name.substr(std::string("secrets.json.corrupt.").size()));
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, std::time(nullptr));
        EXPECT_EQ(modeOf(backups[0]), 0600u);
        // The damaged text is kept byte for byte, so the user can still recover values from it.
        EXPECT_EQ(*core::files::readFile(backups[0]), c.text);
        EXPECT_EQ(count(LogLevel::error, c.error), 1u);
        EXPECT_EQ(count(LogLevel::warning, "Backed up corrupted secrets file to " + name + " (<private>)"), 1u);
    }
}

// With the keyring out of reach, saving and removing return false and reading finds nothing. Each
// failure logs its own error, and the secret itself appears in no log line.
TEST_F(SecretStoreTest, AnUnavailableKeyringRefusesToStoreAndWritesNothing) {
    keychain->setAvailable(false);
    EXPECT_FALSE(store().set("hunter2", "action.a.option.token"));
    // Not even the folder is created, so there is no fallback to a file in clear text.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(count(LogLevel::error, "Secret storage unavailable; value not saved"), 1u);
    EXPECT_EQ(store().get("action.a.option.token"), std::nullopt);
    EXPECT_EQ(count(LogLevel::error, "Keychain read failed for an extension secret (status -25291)"), 1u);
    EXPECT_FALSE(store().remove("action.a.option.token"));
    EXPECT_EQ(count(LogLevel::error, "Keychain delete failed for an extension secret; nothing was removed"), 1u);
    for (const auto& entry : log->entries()) EXPECT_EQ(entry.message.find("hunter2"), std::string::npos);
}

// While the old file exists its entries win over the keyring. A new value or a removal must
// therefore take the account out of the file as well, or the old value would come back.
TEST_F(SecretStoreTest, SettingOrRemovingTakesTheAccountOutOfTheOldFile) {
    writeLegacy(R"({"a":"old","b":"2","c":"3"})");
    keychain->setCorruptReadsFor({"b"});  // keeps the file in place

    ASSERT_TRUE(store().set("new", "a"));
    EXPECT_EQ(legacyEntries(), (Entries{{"b", "2"}, {"c", "3"}}));
    // writeLegacy() sets no mode, so the private mode comes from the rewrite.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(store().get("a"), "new");

    EXPECT_TRUE(store().remove("c"));
    EXPECT_EQ(legacyEntries(), (Entries{{"b", "2"}}));
    EXPECT_FALSE(keychain->snapshot().contains("c"));
    // Removing an account that exists in neither place counts as success.
    EXPECT_TRUE(store().remove("nowhere"));

    keychain->setCorruptReadsFor({});
    EXPECT_TRUE(store().remove("b"));  // the last entry: the file goes
    EXPECT_FALSE(fs::exists(file));
    // An empty folder shows that the staged copy used for rewriting was not left behind.
    for (const auto& item : fs::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << item.path();
}

// A removal touches both the keyring and the file. If the file cannot be rewritten, the keyring
// value is put back and the call returns false, so the secret is either gone from both or still in
// both.
TEST_F(SecretStoreTest, ARemovalThatCannotRewriteTheFileRestoresTheKeyringValue) {
    // A name so long that the staged file beside it cannot be created.
    file = folder / (std::string(220, 's') + ".json");
    writeLegacy(R"({"a":"1","b":"2"})");
    // Keeps the move incomplete, so there is still a file that has to be rewritten.
    keychain->setCorruptReadsFor({"b"});

    EXPECT_FALSE(store().remove("a"));
    EXPECT_EQ(keychain->snapshot().at("a"), "1");
    EXPECT_EQ(count(LogLevel::error,
                    "Could not rewrite secrets.json while deleting an extension secret; nothing was removed"),
              1u);
    EXPECT_EQ(count(LogLevel::error, "Failed to open staged secrets file at <private>: <private>"), 1u);
    EXPECT_EQ(legacyEntries(), (Entries{{"a", "1"}, {"b", "2"}}));
}

// Members are built in the order they are declared. The settings come before the plain store, and
// both stores before the option store that is made from them.
class SecretOptionStoreTest : public testing::Test {
  protected:
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    core::SettingsActionOptionStore plain{settings};
    std::shared_ptr<InMemorySecretKeychain> keychain = std::make_shared<InMemorySecretKeychain>();
    SecretStore secrets{testsupport::home() / ".quorinaction" / "secrets.json", keychain};
    app::SecretOptionStore options{plain, plain, secrets};
    // The last value is the default, returned while nothing is stored for the option.
    core::ExtensionOption token{"token", "Token", core::ExtensionOptionType::secret, "fallback"};
    core::ExtensionOption city{"city", "City", core::ExtensionOptionType::string, "Lisbon"};
};

// The option's type decides where it goes: the secret lands in the keyring under an account made
// of the action and option names, while the plain string goes to the settings.
TEST_F(SecretOptionStoreTest, SecretsGoToTheKeyringAndNeverToTheSettings) {
    const auto settingsKey = core::SettingKeys::actionOption("ext.act", "token", "");
    EXPECT_EQ(options.stringValue("ext.act", token), "fallback");
    options.setStringValue("abc", "ext.act", token);
    EXPECT_EQ(keychain->snapshot(), (Entries{{"action.ext.act.option.token", "abc"}}));
    EXPECT_EQ(options.stringValue("ext.act", token), "abc");
    // Looks at the raw settings entry, so a copy of the secret stored there in whatever form would
    // be noticed.
    EXPECT_FALSE(settings.rawObject(settingsKey.name).has_value());

    options.setStringValue("", "ext.act", token);  // saved empty: removed
    EXPECT_TRUE(keychain->snapshot().empty());
    EXPECT_EQ(options.stringValue("ext.act", token), "fallback");

    options.setStringValue("Porto", "ext.act", city);
    EXPECT_EQ(settings.get(core::SettingKeys::actionOption("ext.act", "city", "")), "Porto");
    EXPECT_EQ(options.stringValue("ext.act", city), "Porto");
    EXPECT_TRUE(keychain->snapshot().empty());
}

// SecretStore reports a failed save by returning false. The option store turns that into a
// core::Error whose description can be shown to the user.
TEST_F(SecretOptionStoreTest, AFailedSaveThrowsTheMessageToShow) {
    keychain->setAvailable(false);
    try {
        options.setStringValue("abc", "ext.act", token);
        FAIL() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.description(), "Secret storage unavailable; value not saved");
    }
    // After the failure the value is in neither the settings nor a file.
    EXPECT_FALSE(settings.rawObject(core::SettingKeys::actionOption("ext.act", "token", "").name).has_value());
    EXPECT_FALSE(fs::exists(testsupport::home() / ".quorinaction" / "secrets.json"));
    // Clearing needs the keyring too, so it throws as well and does not pass in silence.
    EXPECT_THROW(options.clearValue("ext.act", token), core::Error);
}

}  // namespace
