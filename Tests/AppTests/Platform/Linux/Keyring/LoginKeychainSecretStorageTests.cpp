// The keyring backend against a real gnome-keyring on a private session bus: without a keyring,
// unlocked, and locked; and without any session bus. GLib keeps one session-bus connection per
// process, so the keyring cases share one bus and replace the keyring daemon between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingsActionOptionStore.hpp"
#include "Core/System/Files.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"
#include "QuorinAction/Secrets/SecretOptionStore.hpp"
#include "QuorinAction/Secrets/SecretStore.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/OptionRowModel.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::LoginKeychainSecretStorage;
using app::SecretKeychainRead;
using app::SecretStatus;
using core::LogLevel;

using testsupport::anyFileHolds;

// Runs each test against a keyring daemon on the session bus that the fixture holds. A test picks
// the state it needs: startKeyring with or without a password, then lockDefaultCollection once
// something is stored.
class KeyringTest : public testing::Test {
  protected:
    void SetUp() override {
        // Keyrings on disk and the old secrets file outlast a single test, so both go before any
        // daemon starts; a leftover login keyring would spoil the case that needs none.
        ASSERT_TRUE(session.ready()) << session.error();
        fs::remove_all(testsupport::home() / ".local/share/keyrings");
        fs::remove_all(legacyFile.parent_path());
    }

    /// Starts gnome-keyring's secret service; with `password` it creates and unlocks the login
    /// keyring, without it there is no keyring at all.
    void startKeyring(const std::optional<std::string>& password) {
        // The password reaches the daemon on standard input, and printf %s adds no newline that
        // could become part of it. It stands between single quotes in the shell command, so it
        // must not contain one. With exec the daemon replaces the shell, so the pid kept here is
        // the daemon's own and stopping it ends the daemon.
        if (password) {
            daemon = session.spawn({"sh", "-c",
                           "printf %s '" + *password +
                               "' | exec gnome-keyring-daemon --foreground --unlock --components=secrets"});
        } else {
            daemon = session.spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"});
        }
        // Spawning returns before the daemon has claimed its bus name. The question goes to the
        // bus itself, not to the secrets service, so asking cannot start another instance through
        // bus activation.
        ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] {
            std::string out;
            session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                        &out);
            return out.find("boolean true") != std::string::npos;
        }));
        // Owning the name does not yet mean the login keyring is in place, so this waits for the
        // default alias to point at a collection. Without a password "/" is the final answer and
        // there is nothing to wait for.
        if (password) {
            ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] { return defaultCollection() != "/"; }));
        }
    }

    // Returns the object path behind the "default" alias. "/" stands for no default collection,
    // and also for a call that gave no object path, so a caller that polls simply tries again.
    std::string defaultCollection() {
        std::string out;
        session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                     "org.freedesktop.Secret.Service.ReadAlias", "string:default"},
                    &out);
        const auto at = out.find("object path \"");
        if (at == std::string::npos) return "/";
        // 13 is the length of the searched text, object path and its opening quote included; the
        // result runs from there up to the closing quote.
        const auto start = at + 13;
        return out.substr(start, out.find('"', start) - start);
    }

    // Locks through the service, not through the backend under test, so the lock takes effect in
    // the daemon and a backend object created earlier meets it too.
    void lockDefaultCollection() {
        ASSERT_EQ(session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                               "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                               "array:objpath:" + defaultCollection()}),
                  0);
    }

    // Counts entries whose level and whole message match; each comparison adds 0 or 1. Entries
    // pile up over a test, so an expected count is a total up to that point, and the same text
    // with another status number is not included.
    std::size_t count(LogLevel level, const std::string& message) const {
        std::size_t n = 0;
        for (const auto& entry : log->entries()) n += entry.level == level && entry.message == message;
        return n;
    }

    testsupport::DesktopSession session{{.windowManager = false}};
    pid_t daemon = -1;
    testsupport::ScopedLogRecording log;
    fs::path legacyFile = testsupport::home() / ".quorinaction" / "secrets.json";
};

// The order of the stages matters: the one without a keyring must come first, because the unlocked
// stage creates the login keyring that the locked stage then locks.
TEST_F(KeyringTest, RefusesWithoutAKeyringWorksUnlockedAndRefusesLocked) {
    {
        SCOPED_TRACE("a service without a keyring refuses instead of prompting");
        startKeyring(std::nullopt);
        ASSERT_EQ(defaultCollection(), "/");
        LoginKeychainSecretStorage backend;
        // With no keyring a read reports a missing value, not a failure, while the write below is
        // refused.
        EXPECT_EQ(backend.read("action.a.option.key"), SecretKeychainRead::notFound());
        EXPECT_FALSE(backend.write("plain-text-must-not-leak", "action.a.option.key"));
        EXPECT_EQ(count(LogLevel::error, "Keychain add failed for an extension secret (status -25307)"), 1u);
        EXPECT_FALSE(anyFileHolds(testsupport::home(), "plain-text-must-not-leak"));
        // The old daemon must be gone before the next start: it would still own the bus name, so
        // the wait for the name would succeed at once, and the new start overwrites the stored
        // pid.
        session.stop(daemon);
    }
    startKeyring("test-password");
    auto backend = std::make_shared<LoginKeychainSecretStorage>();
    {
        SCOPED_TRACE("unlocked");
        // Same key under another service name: it must stay unfound while the first backend holds
        // a value, which shows that entries are kept apart by service.
        LoginKeychainSecretStorage otherService("com.example.other");
        EXPECT_EQ(backend->read("action.a.option.key"), SecretKeychainRead::notFound());
        ASSERT_TRUE(backend->write("first value", "action.a.option.key"));
        // A second write to the same key replaces the value, and the text beyond ASCII must come
        // back unchanged.
        ASSERT_TRUE(backend->write("ünïcødé ✓", "action.a.option.key"));
        EXPECT_EQ(backend->read("action.a.option.key"), SecretKeychainRead::value("ünïcødé ✓"));
        EXPECT_EQ(otherService.read("action.a.option.key"), SecretKeychainRead::notFound());
        EXPECT_TRUE(backend->remove("action.a.option.key"));
        EXPECT_EQ(backend->read("action.a.option.key"), SecretKeychainRead::notFound());
        // Removing a key that is already gone still counts as success.
        EXPECT_TRUE(backend->remove("action.a.option.key"));

        // The old file moves into the keyring on the first use of the store.
        fs::create_directories(legacyFile.parent_path());
        std::ofstream(legacyFile) << R"({"action.x.option.a":"one","action.x.option.b":"two"})";
        app::SecretStore store(legacyFile, backend);
        EXPECT_EQ(store.get("action.x.option.b"), "two");
        EXPECT_FALSE(fs::exists(legacyFile));
        // Only option.b was asked for, yet option.a has moved as well: the first use carries over
        // the whole file, hence the count of 2 in the log.
        EXPECT_EQ(backend->read("action.x.option.a"), SecretKeychainRead::value("one"));
        EXPECT_EQ(count(LogLevel::info, "Moved 2 extension secret(s) from secrets.json to the Keychain"), 1u);
        for (const auto& entry : log->entries()) EXPECT_EQ(entry.message.find("two"), std::string::npos);
    }
    {
        SCOPED_TRACE("locked");
        fs::remove_all(legacyFile.parent_path());
        // Stored while still unlocked, so that after the lock one key exists and the other does
        // not. Setting action.a then fails as an update and action.b as an add, one log line each,
        // and the store adds its own line for both, which makes 2.
        ASSERT_TRUE(backend->write("kept", "action.a.option.key"));
        lockDefaultCollection();
        // A locked keyring must be told apart from a missing value, since the entry is there but
        // cannot be read.
        EXPECT_EQ(backend->read("action.a.option.key"), SecretKeychainRead::failure(SecretStatus::locked));
        app::SecretStore store(legacyFile, backend);
        EXPECT_FALSE(store.set("plain-text-must-not-leak", "action.a.option.key"));
        EXPECT_FALSE(store.set("plain-text-must-not-leak", "action.b.option.key"));
        EXPECT_EQ(count(LogLevel::error, "Keychain update failed for an extension secret (status -25308)"), 1u);
        EXPECT_EQ(count(LogLevel::error, "Keychain add failed for an extension secret (status -25308)"), 1u);
        EXPECT_EQ(count(LogLevel::error, "Secret storage unavailable; value not saved"), 2u);
        EXPECT_FALSE(store.remove("action.a.option.key"));
        // The directory was removed at the start of this stage, so its absence shows that the
        // refused writes left no file behind as a substitute.
        EXPECT_FALSE(fs::exists(legacyFile.parent_path()));
        EXPECT_FALSE(anyFileHolds(testsupport::home(), "plain-text-must-not-leak"));
    }
}

TEST_F(KeyringTest, AnOptionRowsSecretLivesOnlyInTheKeyringAndOutlivesARestart) {
    startKeyring("test-password");
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    core::SettingsActionOptionStore plain(settings);
    const core::ExtensionOption key{"apiKey", "API Key", core::ExtensionOptionType::secret};
    const std::string secret = "sk-row-secret-7f3a";
    {
        app::SecretStore secrets(legacyFile, std::make_shared<LoginKeychainSecretStorage>());
        app::SecretOptionStore options(plain, plain, secrets);
        app::OptionRowModel row("com.example.translate.run", key, options, options);
        // The pasted text has spaces before and a newline after it; the stored value is the bare
        // secret.
        row.paste("  " + secret + "\n");
        EXPECT_EQ(row.storedValue(), secret);
        EXPECT_FALSE(row.secretError());
    }
    // As after a restart: a new store over a new connection to the keyring.
    app::SecretStore secrets(legacyFile, std::make_shared<LoginKeychainSecretStorage>());
    app::SecretOptionStore options(plain, plain, secrets);
    app::OptionRowModel row("com.example.translate.run", key, options, options);
    EXPECT_EQ(row.storedValue(), secret);
    EXPECT_FALSE(anyFileHolds(testsupport::home(), secret)) << "only the keyring holds it";
    // This is the name the plain settings would use, built from the action id and the option key;
    // nothing may be stored under it.
    EXPECT_FALSE(settings.rawObject("action.com.example.translate.run.option.apiKey"));
    for (const auto& entry : log->entries()) EXPECT_EQ(entry.message.find(secret), std::string::npos);

    // A locked keyring refuses the change: the row keeps the value and says why.
    lockDefaultCollection();
    row.write("sk-other");
    // The backend cannot read while locked, so this value comes from memory, not from a fresh read
    // of the keyring.
    EXPECT_EQ(row.storedValue(), secret);
    EXPECT_EQ(row.secretError(), "The secret couldn't be saved.");
    EXPECT_FALSE(anyFileHolds(testsupport::home(), "sk-other"));
}

TEST(KeyringAbsentTest, NoSessionBusIsNotAvailable) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied into a string because changing the variable can invalidate the pointer from getenv.
    // An empty optional records that the variable was unset, which differs from set but empty.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (testsupport::home() / "no-bus").string()).c_str(), 1);
    // Created only after the address points at a socket path in the test home, so that its calls
    // find no bus.
    LoginKeychainSecretStorage backend;
    EXPECT_EQ(backend.read("action.a.option.key"), SecretKeychainRead::failure(SecretStatus::notAvailable));
    EXPECT_FALSE(backend.write("value", "action.a.option.key"));
    // Unlike removing an absent key from a working keyring, this reports failure.
    EXPECT_FALSE(backend.remove("action.a.option.key"));
    // The checks above are EXPECTs, which carry on after a failure; an ASSERT would return early
    // and leave the changed address to later tests in this process.
    if (previous) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous->c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
