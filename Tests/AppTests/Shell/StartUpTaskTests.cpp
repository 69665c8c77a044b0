// The start-up task over Core's real registry, coordinator and extension manager, with a real
// gnome-keyring on a private session bus behind the catalogue's secret options. No display is
// used; the private desktop only supplies the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Core/Settings/ActionOptionKey.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/System/Files.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"
#include "QuorinAction/Shell/StartUpTask.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

using testsupport::anyFileHolds;

// Runs the start-up task with hooks that write their names into a list, so a test can compare the
// order they ran in with the order it expects. SetUp needs the bus first, then the keyring daemon
// on it, because the catalogue built in steps() stores its secrets there. The test calls run(),
// checks what is in place at once, then drains the main queue until the completion callback fires
// and checks the rest. TearDown withdraws the shared catalogue while the members handed to it
// still exist.
class StartUpTaskTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        // An unlocked login keyring: the password unlocks (and first creates) it.
        ASSERT_GT(session.spawn({"sh", "-c",
                                 "printf %s 'start-up' | exec gnome-keyring-daemon --foreground --unlock "
                                 "--components=secrets"}),
                  0);
        // spawn does not wait for the daemon to be ready, so the default alias is polled for up to
        // 30 seconds. Without a default collection the service answers with the path "/", so only
        // a path below collection/ counts as ready.
        ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] {
            std::string out;
            session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                         "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "string:default"},
                        &out);
            return out.find("object path \"/org/freedesktop/secrets/collection/") != std::string::npos;
        }, std::chrono::seconds(30)));
    }

    // Runs before the fixture's members are destroyed, and also after a fatal assertion has ended
    // the test early.
    void TearDown() override { app::ActionCatalogue::installShared(nullptr); }

    // The hooks hold `order` by reference, so the list must outlive the task; declare it first.
    app::StartUpTask::Steps steps(std::vector<std::string>& order) {
        return {
            .extensions = extensions,
            .makeCatalogue =
                [this] {
                    // The raw pointer is kept before ownership passes to the unique_ptr. `made`
                    // owns nothing and must not be used once the catalogue is gone.
                    made = new app::ActionCatalogue(app::ActionCatalogue::Collaborators{
                        environment.store, paths, registry, rules, extensions, customizations, bindings, runner,
                        std::make_shared<app::LoginKeychainSecretStorage>(keyringService)});
                    return std::unique_ptr<app::ActionCatalogue>(made);
                },
            .ai = ai,
            .notifications = {},
            .installActionFactory = [&order](app::ActionCatalogue&) { order.push_back("action factory"); },
            .installJavaScriptRunner = [&order] { order.push_back("JavaScript runner"); },
            .registerBuiltinActions = [&order](core::ActionCoordinator&) { order.push_back("built-ins"); },
            .startExtensionsWatcher = [&order] { order.push_back("watcher"); },
        };
    }

    // The catalogue's storage and the test's own reader must use this same name, or the final read
    // would look in the wrong place.
    static constexpr const char* keyringService = "com.example.velloq.start-up-test";
    testsupport::DesktopSession session{{.windowManager = false}};
    testsupport::CatalogEnvironment environment;
    testsupport::TempTree home;
    // Members are initialised in declaration order: paths needs home, the registry needs
    // environment and paths, and extensions needs integrity. Keep that order when adding one.
    core::SystemPaths paths = core::SystemPaths::under(home.root());
    core::ActionRegistry registry{environment.store, paths.customIconsDirectory,
                                  core::ContextualActionClassifier::isContextual};
    core::RuleEngine rules;
    core::ExtensionIntegrity integrity;
    core::ExtensionManager extensions{integrity};
    core::ActionCustomizationManager customizations{environment.store, paths.customIconsDirectory};
    core::ActionBindingStore bindings{environment.store};
    testsupport::FakeProcessRunner runner;
    app::AIServiceManager ai{environment.store};
    app::ActionCatalogue* made = nullptr;
};

TEST_F(StartUpTaskTest, InstallsTheKeyringCatalogueAndRegistersTheAIPresetsInOrder) {
    std::vector<std::string> order;
    app::StartUpTask task(steps(order));
    bool done = false;
    task.run([&] { done = true; });
    // Nothing has been drained yet, so these checks cover what run() does before it returns.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&app::ActionCatalogue::shared(), made) << "the keyring-backed catalogue is the process's one";
    EXPECT_EQ(order, (Ids{"action factory", "JavaScript runner"})) << "both are in place before the load";
    EXPECT_FALSE(task.aiActionSync());

    testsupport::drainUntil(environment.installed, [&] { return done; });
    EXPECT_EQ(order, (Ids{"action factory", "JavaScript runner", "built-ins", "watcher"}));
    ASSERT_TRUE(task.aiActionSync());
    const auto ids = testsupport::idsOf(made->actions().get());
    const auto has = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // An empty preset list would let the loop below pass without checking anything.
    ASSERT_FALSE(ai.presets().empty());
    for (const auto& preset : ai.presets()) {
        SCOPED_TRACE(preset.id);
        EXPECT_TRUE(has("ai.preset." + preset.id));
    }
    EXPECT_TRUE(has("builtin.aiTools"));
    EXPECT_TRUE(has("builtin.copy")) << "Core's built-ins came first";

    // Secret options go to the keyring through the option store the load installed.
    const core::ExtensionOption secret{"apiKey", "API key", core::ExtensionOptionType::secret, ""};
    const std::string value = "sk-start-up-4f1c9e";
    // Taken after the load, so keys written during start-up do not count. The later comparison
    // covers key names, not their values.
    const auto keysBefore = environment.backend->allKeys();
    ASSERT_TRUE(extensions.optionWriter());
    extensions.optionWriter()->setStringValue(value, "com.example.pkg", secret);
    EXPECT_EQ(extensions.optionReader()->stringValue("com.example.pkg", secret), value);
    EXPECT_EQ(environment.backend->allKeys(), keysBefore) << "nothing of it lands in the settings";
    // A second storage object reads the value back, so the check does not rest on the reader that
    // the catalogue's load installed.
    app::LoginKeychainSecretStorage keyring(keyringService);
    EXPECT_EQ(keyring.read(core::ActionOptionKey::keychainAccount("com.example.pkg", "apiKey")),
              app::SecretKeychainRead::value(value))
        << "the value is in gnome-keyring";
    EXPECT_FALSE(anyFileHolds(home.root(), value));
    EXPECT_FALSE(anyFileHolds(testsupport::home(), value)) << "the keyring's file keeps it encrypted";
}

// Notification bodies may be read as markup, so a name's special characters must become entities.
// "A & <B>" turns into "A &amp; &lt;B&gt;"; escaping the ampersand after the brackets would give
// "&amp;lt;" instead.
TEST(StartUpTaskNoticeTest, TheExtensionTurnedOffNoticeEscapesTheName) {
    const auto [title, body] = app::StartUpTask::extensionTurnedOffText("A & <B>");
    EXPECT_EQ(title, "Extension turned off");
    EXPECT_EQ(body,
              "“A &amp; &lt;B&gt;” was turned off because its files changed after you turned it on. Review it in "
              "Settings › Extensions.");
}

}  // namespace
