// The login item: the autostart entry file itself, and the manager over a recording service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::LaunchAtLoginManager;
using app::LoginItemStatus;
using app::XdgAutostartLoginItem;

TEST(XdgAutostartLoginItemTest, EnabledMeansTheEntryExistsAndIsNotSwitchedOff) {
    const auto file = testsupport::home() / ".config/autostart/velloq.desktop";
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryFile(), file);
    // With the whole folder gone, registerItem() has to create it as well as the entry file.
    fs::remove_all(file.parent_path());
    XdgAutostartLoginItem item(file, "/opt/Velloq App/bin/velloq");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const auto entry = app::DesktopEntry::read(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Type"), "Application");
    // The program path contains a space, so it must be quoted to stay one argument in the Exec
    // value.
    EXPECT_EQ(entry->value("Exec"), "\"/opt/Velloq App/bin/velloq\"");
    EXPECT_EQ(entry->value("X-GNOME-Autostart-enabled"), "true");

    struct Case {
        std::string body;
        LoginItemStatus status;
    };
    // Either key can switch the entry off by itself, and an entry with neither key counts as
    // enabled.
    for (const auto& c : std::vector<Case>{{"Hidden=true", LoginItemStatus::notRegistered},
                                           {"X-GNOME-Autostart-enabled=false", LoginItemStatus::notRegistered},
                                           {"Hidden=false\nX-GNOME-Autostart-enabled=true", LoginItemStatus::enabled},
                                           {"Exec=velloq", LoginItemStatus::enabled}}) {
        SCOPED_TRACE(c.body);
        // The temporary stream truncates the file and closes it at the end of this statement, so
        // the text is on disk before status() reads it.
        std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << c.body << "\n";
        EXPECT_EQ(item.status(), c.status);
    }
    std::ofstream(file) << "[Desktop Entry]\nHidden=true\n";
    item.registerItem();  // switched back on by writing the entry anew
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.unregisterItem();
    EXPECT_FALSE(fs::exists(file));
    // Removing an entry that is already gone must be harmless; an exception here would fail the
    // test.
    item.unregisterItem();
}

TEST(XdgAutostartLoginItemTest, QuotesTheProgramAsTheEntryFormatAsks) {
    EXPECT_EQ(app::DesktopEntry::execProgram("/usr/bin/velloq"), "/usr/bin/velloq");
    // The space forces quotes around the path. Inside them the dollar sign, backquote, double
    // quote and backslash each get a backslash, while the percent sign is doubled because a single
    // one starts a field code in Exec.
    EXPECT_EQ(app::DesktopEntry::execProgram("/a b/$x`y\"z\\w%"), "\"/a b/\\$x\\`y\\\"z\\\\w%%\"");
}

// Stands in for the system service. A call is recorded before the failure check, so refused
// attempts show up in the list too, and a refusal leaves the status as it was.
class RecordingLoginItem final : public app::LoginItemService {
  public:
    LoginItemStatus status() const override { return current; }
    void registerItem() override {
        calls.push_back("register");
        if (fail) throw core::Error("test", 1, "refused");
        current = LoginItemStatus::enabled;
    }
    void unregisterItem() override {
        calls.push_back("unregister");
        if (fail) throw core::Error("test", 1, "refused");
        current = LoginItemStatus::notRegistered;
    }

    // Tests also set this directly, to imitate a change made outside the manager.
    LoginItemStatus current = LoginItemStatus::notRegistered;
    bool fail = false;
    std::vector<std::string> calls;
};

class LaunchAtLoginManagerTest : public testing::Test {
  protected:
    // Looks for the raw object first, because get() returns a plain bool and could not tell a
    // switch that was never stored from one stored as false.
    std::optional<bool> stored() const {
        const auto object = settings.rawObject(core::SettingKeys::startAtLogin().name);
        if (!object) return std::nullopt;
        return settings.get(core::SettingKeys::startAtLogin());
    }

    // Declared first, so it is built before the settings and the service and destroyed after them.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    RecordingLoginItem service;
};

TEST_F(LaunchAtLoginManagerTest, AppliesOnlyWhatTheStatusNeedsAndStoresTheSwitch) {
    struct Case {
        LoginItemStatus status;
        bool enable;
        std::vector<std::string> calls;
    };
    // Switching on registers unless the item is already enabled. Switching off unregisters in the
    // enabled and requiresApproval states, and makes no call when there is nothing registered.
    for (const auto& c : std::vector<Case>{{LoginItemStatus::enabled, true, {}},
                                           {LoginItemStatus::notRegistered, true, {"register"}},
                                           {LoginItemStatus::requiresApproval, true, {"register"}},
                                           {LoginItemStatus::notRegistered, false, {}},
                                           {LoginItemStatus::notFound, false, {}},
                                           {LoginItemStatus::requiresApproval, false, {"unregister"}},
                                           {LoginItemStatus::enabled, false, {"unregister"}}}) {
        // Packs the row into one number: the last digit is the switch, the digits before it the
        // status.
        SCOPED_TRACE(static_cast<int>(c.status) * 10 + c.enable);
        // Set before the manager is created, because it takes its first state from the service:
        // requiresApproval() is checked before any change is made.
        service.current = c.status;
        service.calls.clear();
        LaunchAtLoginManager manager(service, settings);
        EXPECT_TRUE(service.calls.empty());  // creating it changes nothing
        EXPECT_EQ(manager.requiresApproval().get(), c.status == LoginItemStatus::requiresApproval);
        manager.setEnabled(c.enable);
        EXPECT_EQ(service.calls, c.calls);
        EXPECT_EQ(stored(), c.enable);
        EXPECT_EQ(manager.isEnabled().get(), c.enable);
    }
}

// A refused registration leaves the switch showing the wanted value while nothing is stored, so
// the two disagree until the next sync.
TEST_F(LaunchAtLoginManagerTest, AFailedChangeIsLoggedAndStoresNothing) {
    testsupport::ScopedLogRecording log;
    service.fail = true;
    LaunchAtLoginManager manager(service, settings);
    manager.setEnabled(true);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(manager.isEnabled().get());
    EXPECT_TRUE(log->contains("settings", core::LogLevel::error,
                              "SMAppService failed to update launch at login status: <private>"));
    service.fail = false;
    manager.syncStatus();  // back to the real state, applied once more
    EXPECT_FALSE(manager.isEnabled().get());
    // The service reports notRegistered, so the sync turns the switch from true to false and
    // applies that. Switching off an unregistered item needs no call, which leaves the one refused
    // "register" in the list, but false is now stored.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"register"}));
    EXPECT_EQ(stored(), false);
}

TEST_F(LaunchAtLoginManagerTest, SyncAssignsOnlyWhatChangedAndSameValueStillApplies) {
    LaunchAtLoginManager manager(service, settings);
    std::vector<bool> seen;
    int applied = 0;
    // Replaces the step that would call the service, so the status changes only where the test
    // sets it.
    manager.apply = [&](bool) { ++applied; };
    auto subscription = manager.isEnabled().subscribe([&](const bool& value) { seen.push_back(value); });
    manager.syncStatus();
    // Neither subscribing nor a sync without a change may deliver a value.
    EXPECT_TRUE(seen.empty());
    service.current = LoginItemStatus::requiresApproval;
    manager.syncStatus();
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    EXPECT_TRUE(manager.requiresApproval().get());
    manager.setEnabled(true);
    // One application comes from the sync that turned the switch on, the other from
    // setEnabled(true), although the value was already true.
    EXPECT_EQ(applied, 2);
}

}  // namespace
