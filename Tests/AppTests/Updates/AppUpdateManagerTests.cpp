// The update state machine over a recording updater and notification centre, and the feed
// checker with a signing key pair made in the test.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>

#include "AppTests/Support/RecordingUpdater.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/MainQueue.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"
#include "QuorinAction/Updates/FeedUpdater.hpp"

namespace {

using testsupport::RecordingUpdater;

using app::AppcastItem;
using app::AppUpdateManager;
using app::UserNotificationCenter;
using core::LogLevel;
using core::SettingKeys;
using core::UpdateChannel;

/// An Ed25519 key pair made for one test; signs like the release process does.
class SigningKey {
  public:
    SigningKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        // key_ is still null here, so EVP_PKEY_keygen allocates the key itself. This object then
        // owns it until the destructor frees it, while the context is needed only during
        // generation.
        EVP_PKEY_keygen(context, &key_);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }

    // Returns the raw form of the key, which is 32 bytes for Ed25519. The length argument goes in
    // as the buffer size and comes back as the number of bytes written.
    // FeedUpdaterTest::makeUpdater gets this form, while the manager's configuration gets the
    // base64 one.
    std::string publicKey() const {
        std::string raw(32, '\0');
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    std::string publicKeyBase64() const { return core::json::base64Encode(publicKey()); }
    std::string sign(const std::string& message) const {
        // An Ed25519 signature is always 64 bytes, so the buffer can be sized before signing.
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest type has to be null. It also works only with
        // the one-shot EVP_DigestSign; feeding the message in pieces with update calls is not
        // supported for this key type.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(context);
        return core::json::base64Encode(signature);
    }

  private:
    EVP_PKEY* key_ = nullptr;
};

// Stands in for the system's notification service. Tests set status, grant and requestFails to
// choose how a permission request ends, then read requests and posted to see what the manager did.
class RecordingNotifications final : public UserNotificationCenter {
  public:
    Authorization authorizationStatus() override { return status; }
    bool requestAuthorization() override {
        ++requests;
        // Throws after counting the request but before touching status. A failed request therefore
        // leaves the permission undetermined, and the manager may ask again for a later version.
        if (requestFails) throw core::Error("test", 1, "no service");
        // Stores the answer as the system would, so a second look at authorizationStatus() sees
        // authorized or denied and no longer notDetermined.
        status = grant ? Authorization::authorized : Authorization::denied;
        return grant;
    }
    void add(const app::UserNotificationRequest& request) override { posted.push_back(request); }

    // Starts as authorized so that tests about the update state get their notices without a
    // permission request.
    Authorization status = Authorization::authorized;
    bool grant = true;
    bool requestFails = false;
    int requests = 0;
    std::vector<app::UserNotificationRequest> posted;
};

class AppUpdateManagerTest : public testing::Test {
  protected:
    // Builds a manager on the fixture's shared settings, updater and notifications. Delayed work
    // is put in scheduled and not run, so a test can check the delay and call the work itself
    // without waiting. The lambda captures the fixture, so the manager must not outlive it.
    std::unique_ptr<AppUpdateManager> make(AppUpdateManager::Configuration configuration = {}) {
        return std::make_unique<AppUpdateManager>(settings, updater, notifications, std::move(configuration),
                                                  [this](std::chrono::milliseconds delay, std::function<void()> work) {
                                                      scheduled.emplace_back(delay, std::move(work));
                                                  });
    }

    // Declared first, so it is destroyed after the other members. Tests call drain() on it to run
    // the work queued by the manager's callbacks before they look at the results.
    core::ScopedMainQueue mainQueue;
    testsupport::ScopedLogRecording log;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    RecordingUpdater updater;
    RecordingNotifications notifications;
    // Pairs of delay and work in the order the managers asked for them. An entry may refer to its
    // manager, so run it only while that manager is alive.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    SigningKey key;
};

// Walks the launch decision through its conditions. A missing or blank key, or running under
// tests, blocks everything; with automatic checks off the updater starts but no check is
// scheduled; with everything in place both happen.
TEST_F(AppUpdateManagerTest, StartsOnlyWithASigningKeyOutsideTestsAndChecksFiveSecondsLater) {
    struct Case {
        std::string signingKey;
        bool isRunningTests;
        bool autoChecks;
        AppUpdateManager::LaunchPlan plan;
    };
    // In each plan the first flag is startUpdater and the second scheduleBackgroundCheck. The key
    // of two spaces and a newline shows that whitespace alone counts as no key.
    for (const auto& c : std::vector<Case>{{"", false, true, {false, false}},
                                           {"  \n", false, true, {false, false}},
                                           {key.publicKeyBase64(), true, true, {false, false}},
                                           {key.publicKeyBase64(), false, false, {true, false}},
                                           {key.publicKeyBase64(), false, true, {true, true}}}) {
        SCOPED_TRACE(c.signingKey + (c.isRunningTests ? " tests" : "") + (c.autoChecks ? " auto" : ""));
        // The updater and the scheduled list are shared by all rows, so calls left by the previous
        // manager have to go before the next one is built.
        updater.calls.clear();
        scheduled.clear();
        settings.set(SettingKeys::automaticallyChecksForUpdates(), c.autoChecks);
        settings.set(SettingKeys::automaticallyDownloadsUpdates(), false);
        auto manager = make({c.signingKey, std::nullopt, c.isRunningTests});
        EXPECT_EQ(manager->plan(), c.plan);
        // The bool converts to 0 or 1, so this also fails if the updater is started twice.
        EXPECT_EQ(std::count(updater.calls.begin(), updater.calls.end(), "start"), c.plan.startUpdater);
        // An assertion and not an expectation, because the lines below index scheduled[0].
        ASSERT_EQ(scheduled.size(), c.plan.scheduleBackgroundCheck ? 1u : 0u);
        if (scheduled.empty()) continue;
        EXPECT_EQ(scheduled[0].first, std::chrono::seconds(5));
        scheduled[0].second();
        EXPECT_EQ(updater.calls.back(), "background");
        manager->setAutomaticallyChecksForUpdates(false);  // turned off before the delay ends
        updater.calls.clear();
        // Runs the same closure a second time, now with automatic checks off. It has to look at
        // the setting when it runs: a value captured at scheduling time would still be true and
        // would record another "background".
        scheduled[0].second();
        EXPECT_TRUE(updater.calls.empty() || updater.calls.back() != "background");
    }
}

// Covers the two-way link between the check and download switches, then the channel with its feed
// URL, allowed names and stored value.
TEST_F(AppUpdateManagerTest, SettingsAndUpdaterFlagsStayInStep) {
    settings.set(SettingKeys::updateChannel(), "Beta");
    auto manager = make();
    EXPECT_EQ(manager->updateChannel().get(), UpdateChannel::stable);  // only "beta" reads as beta
    EXPECT_TRUE(manager->automaticallyChecksForUpdates().get());
    // Drops what the constructor sent to the updater, so the list compared below holds just the
    // calls made by the setters.
    updater.calls.clear();

    // Downloads depend on checks, so switching checks off also switches downloads off, and
    // switching downloads on brings checks back. The expected calls show the order: the requested
    // flag goes first, the dependent one follows.
    manager->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(manager->automaticallyDownloadsUpdates().get());
    EXPECT_FALSE(settings.get(SettingKeys::automaticallyDownloadsUpdates()));
    manager->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(settings.get(SettingKeys::automaticallyChecksForUpdates()));
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"checks=0", "downloads=0", "downloads=1", "checks=1"}));

    updater.calls.clear();
    // The unreadable "Beta" was already taken as stable, so this is no change and the updater must
    // not be reset.
    manager->setUpdateChannel(UpdateChannel::stable);
    EXPECT_TRUE(updater.calls.empty());
    EXPECT_EQ(manager->currentFeedURL(), AppUpdateManager::defaultFeedURL);
    EXPECT_TRUE(manager->allowedChannelNames().empty());
    // A real change resets the updater once, stores the lower-case name and moves both the feed
    // URL and the allowed channel names.
    manager->setUpdateChannel(UpdateChannel::beta);
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(settings.get(SettingKeys::updateChannel()), "beta");
    EXPECT_EQ(manager->currentFeedURL(), AppUpdateManager::betaFeedURL);
    EXPECT_EQ(manager->allowedChannelNames(), (std::set<std::string>{"beta"}));
    EXPECT_TRUE(log->contains("updates", LogLevel::info, "Update channel changed to beta"));

    // The new manager reads beta from the shared settings, and the override in its configuration
    // does not apply to that channel. Once it is switched to stable, the override replaces the
    // default feed URL.
    auto overridden = make({"", std::string("https://mirror.example/feed.xml"), false});
    EXPECT_EQ(overridden->currentFeedURL(), AppUpdateManager::betaFeedURL);
    overridden->setUpdateChannel(UpdateChannel::stable);
    EXPECT_EQ(overridden->currentFeedURL(), "https://mirror.example/feed.xml");
}

// Follows one version from found to staged to gone. Found and staged each post their own notice
// for the same version, while a repeated find posts nothing more.
TEST_F(AppUpdateManagerTest, FoundStagedAndNoneMoveTheStateAndNoticeOncePerFoundVersion) {
    auto manager = make();
    const AppcastItem item{"2.0.0", "Faster <b>&</b> smaller", std::nullopt, std::nullopt};

    manager->didFindValidUpdate(item);
    // The repeat arrives before the queue is drained, so both calls are pending together and must
    // still give one notice.
    manager->didFindValidUpdate(item);
    mainQueue.drain();
    EXPECT_EQ(manager->availableUpdateVersion().get(), "2.0.0");
    EXPECT_EQ(manager->availableUpdateReleaseNotes().get(), item.description);
    EXPECT_FALSE(manager->isUpdateStagedForQuitInstall().get());
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.posted[0].identifier, "com.velloq.update.available.2.0.0");
    EXPECT_EQ(notifications.posted[0].title, "Velloq Update Available");
    EXPECT_EQ(notifications.posted[0].body, "Version 2.0.0 is available. Click to install the update.");
    EXPECT_EQ(notifications.posted[0].categoryIdentifier, "VELLOQ_UPDATE_CATEGORY");
    EXPECT_EQ(notifications.posted[0].userInfo,
              (std::map<std::string, std::string>{{"type", "app_update"}, {"version", "2.0.0"}}));
    EXPECT_TRUE(log->contains("updates", LogLevel::info, "Update checker found valid update: v2.0.0"));

    int installs = 0;
    // The callback is the install handle. The manager keeps it and installUpdateNow() calls it,
    // which the counter shows.
    manager->didStageUpdate(item, [&] { ++installs; });
    mainQueue.drain();
    EXPECT_TRUE(manager->isUpdateStagedForQuitInstall().get());
    ASSERT_EQ(notifications.posted.size(), 2u);
    EXPECT_EQ(notifications.posted[1].title, "Velloq Update Ready");
    EXPECT_EQ(notifications.posted[1].body, "Version 2.0.0 is ready to install on quit, or click to install now.");
    manager->installUpdateNow();
    EXPECT_EQ(installs, 1);

    // Clears the version, the staged flag and the install handle. There is no drain before the
    // checks, so this has to take effect before the call returns. The reason "offline" reaches the
    // log only as <private>.
    manager->didNotFindUpdate(std::string("offline"));
    EXPECT_EQ(manager->availableUpdateVersion().get(), std::nullopt);
    EXPECT_FALSE(manager->isUpdateStagedForQuitInstall().get());
    EXPECT_TRUE(log->contains("updates", LogLevel::info, "Update checker: no update found or up to date: <private>"));
    updater.calls.clear();
    manager->installUpdateNow();  // no handle left: an unguarded check
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"check"}));

    // A version from the feed is escaped in the markup body.
    manager->didFindValidUpdate({"3.0<b>", std::nullopt, std::nullopt, std::nullopt});
    mainQueue.drain();
    EXPECT_EQ(notifications.posted.back().body, "Version 3.0&lt;b&gt; is available. Click to install the update.");
}

// Each step uses a new version, because a version that has been noticed once is not handled again
// and would hide the effect of the changed switch or permission.
TEST_F(AppUpdateManagerTest, NoticesFollowTheSwitchAndThePermission) {
    auto manager = make();
    // The switch silences the notice alone; the available version is still published.
    manager->setNotifyOnUpdate(false);
    manager->didFindValidUpdate({"2.0.0", std::nullopt, std::nullopt, std::nullopt});
    mainQueue.drain();
    EXPECT_EQ(manager->availableUpdateVersion().get(), "2.0.0");
    EXPECT_TRUE(notifications.posted.empty());

    manager->setNotifyOnUpdate(true);
    notifications.status = UserNotificationCenter::Authorization::notDetermined;
    // The request throws, so it is logged as an error with its detail masked. It counts as request
    // one and leaves the status undetermined, which is why 2.1.0 and then 2.2.0 can both lead to a
    // request.
    notifications.requestFails = true;
    manager->didFindValidUpdate({"2.1.0", std::nullopt, std::nullopt, std::nullopt});
    mainQueue.drain();
    EXPECT_TRUE(log->contains("updates", LogLevel::error, "Failed to request notification permission for update: <private>"));
    notifications.requestFails = false;
    notifications.grant = false;
    // Request two is answered with a refusal, so the status becomes denied and nothing is posted.
    manager->didFindValidUpdate({"2.2.0", std::nullopt, std::nullopt, std::nullopt});
    mainQueue.drain();
    EXPECT_TRUE(notifications.posted.empty());
    EXPECT_EQ(notifications.requests, 2);
    // Counted as noticed although nothing was shown.
    notifications.status = UserNotificationCenter::Authorization::notDetermined;
    // The status is put back to undetermined so that another request would be possible; the count
    // staying at 2 shows that 2.2.0 is skipped before permission is considered.
    manager->didFindValidUpdate({"2.2.0", std::nullopt, std::nullopt, std::nullopt});
    mainQueue.drain();
    EXPECT_EQ(notifications.requests, 2);
}

TEST_F(AppUpdateManagerTest, AUserCheckWaitsForTheUpdaterAndInstallOnQuitIsRecorded) {
    auto manager = make();
    mainQueue.drain();
    manager->checkForUpdates();
    EXPECT_TRUE(log->contains("updates", LogLevel::info, "Update check ignored: the updater cannot check right now"));
    // The change is drained through the main queue before the next check, and the calls are
    // cleared so that just the user's check is compared.
    updater.canCheck.set(true);
    mainQueue.drain();
    updater.calls.clear();
    manager->checkForUpdates();
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"check"}));
    // Marks the update as staged even though didStageUpdate() was not called in this test.
    manager->installUpdateOnQuit();
    EXPECT_TRUE(manager->isUpdateStagedForQuitInstall().get());
    EXPECT_TRUE(log->contains("updates", LogLevel::info, "User confirmed update will be applied on quit"));
}

// Reuses the manager fixture but drives it with a real FeedUpdater. The served map takes the place
// of the network, so a check runs from fetching through signature verification and parsing to the
// manager's state.
class FeedUpdaterTest : public AppUpdateManagerTest {
  protected:
    static constexpr const char* feedURL = AppUpdateManager::defaultFeedURL;

    // Builds an updater whose running version is 1.2.0, so that is what feed versions are measured
    // against. Its work runs at once on the calling thread, which leaves the main queue as the one
    // thing a test has to drain.
    std::unique_ptr<app::FeedUpdater> makeUpdater(const std::string& publicKey) {
        return std::make_unique<app::FeedUpdater>(
            app::AppcastFeedReader(publicKey), "1.2.0",
            [this](const std::string& url) -> std::string {
                fetched.push_back(url);
                const auto found = served.find(url);
                // An address that is not in the map fails like a download error and not like an
                // empty feed.
                if (found == served.end()) throw core::Error("test", 404, "Not found");
                return found->second;
            },
            [](std::function<void()> work) { work(); }, nullptr);
    }

    // The signature is detached: it lives at the feed's own address with ".sig" added, so a test
    // has to serve both entries.
    void serve(const std::string& feed, const std::string& signature) {
        served[feedURL] = feed;
        served[std::string(feedURL) + ".sig"] = signature;
    }

    std::map<std::string, std::string> served;
    std::vector<std::string> fetched;
};

// Each item tests one choice against running version 1.2.0: 1.1.0 is older, 3.0.0 belongs to the
// beta channel, 2.0.0 gives its version in sparkle:version because it has no short version string,
// and "nightly" is not a numeric version.
const std::string kFeed = R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>
<item><title>Old</title><sparkle:shortVersionString>1.1.0</sparkle:shortVersionString></item>
<item><title>Beta</title><sparkle:shortVersionString>3.0.0</sparkle:shortVersionString><sparkle:channel>beta</sparkle:channel></item>
<item><title>New</title><sparkle:version>2.0.0</sparkle:version><description><![CDATA[<p>Notes</p>]]></description><link>https://example.com/2</link></item>
<item><title>Odd</title><sparkle:shortVersionString>nightly</sparkle:shortVersionString></item>
</channel></rss>)";

TEST_F(FeedUpdaterTest, OffersTheNewestSignedReleaseOfTheAllowedChannels) {
    auto feedUpdater = makeUpdater(key.publicKey());
    // The manager works on the updater by reference, so the updater is declared first and outlives
    // it. The scheduler drops its work, which leaves the explicit checks below as the ones that
    // count.
    AppUpdateManager manager(settings, *feedUpdater, notifications, {key.publicKeyBase64(), std::nullopt, false},
                             [](auto, auto) {});
    // The signature covers the exact bytes of the feed, so any edit to kFeed has to happen before
    // signing.
    serve(kFeed, key.sign(kFeed));
    mainQueue.drain();
    ASSERT_TRUE(manager.canCheckForUpdates().get());

    // On the stable channel 3.0.0 is left out and 1.1.0 is too old, so 2.0.0 is offered, with the
    // CDATA content as its notes.
    manager.checkForUpdates();
    mainQueue.drain();
    EXPECT_EQ(manager.availableUpdateVersion().get(), "2.0.0");
    EXPECT_EQ(manager.availableUpdateReleaseNotes().get(), "<p>Notes</p>");
    EXPECT_TRUE(manager.canCheckForUpdates().get());
    EXPECT_TRUE(feedUpdater->lastUpdateCheckDate().has_value());

    manager.setUpdateChannel(UpdateChannel::beta);
    // The beta channel has its own address, so the same feed and its signature are served there
    // too. With beta allowed, 3.0.0 beats 2.0.0.
    served[AppUpdateManager::betaFeedURL] = kFeed;
    served[std::string(AppUpdateManager::betaFeedURL) + ".sig"] = key.sign(kFeed);
    manager.checkForUpdates();
    mainQueue.drain();
    EXPECT_EQ(manager.availableUpdateVersion().get(), "3.0.0");
}

// Each row breaks the signature in another way, and all must end alike: no version, no notice and
// a logged error.
TEST_F(FeedUpdaterTest, ARefusedSignatureOffersNothing) {
    SigningKey other;
    // Raises the offered version from 2.0.0 to 9.9.9. The row below pairs this text with the
    // signature of the unchanged feed, so the signature is genuine but no longer matches.
    const std::string tampered = std::string(kFeed).replace(kFeed.find("2.0.0"), 5, "9.9.9");
    struct Case {
        std::string name;
        std::string feed;
        std::string signature;
    };
    for (const auto& c : std::vector<Case>{{"other key", kFeed, other.sign(kFeed)},
                                           {"changed feed", tampered, key.sign(kFeed)},
                                           {"garbage", kFeed, "not base64!"},
                                           {"missing", kFeed, ""}}) {
        SCOPED_TRACE(c.name);
        auto feedUpdater = makeUpdater(key.publicKey());
        AppUpdateManager manager(settings, *feedUpdater, notifications, {key.publicKeyBase64(), std::nullopt, false},
                                 [](auto, auto) {});
        serve(c.feed, c.signature);
        mainQueue.drain();
        manager.checkForUpdates();
        mainQueue.drain();
        EXPECT_EQ(manager.availableUpdateVersion().get(), std::nullopt);
        EXPECT_TRUE(notifications.posted.empty());
        EXPECT_TRUE(log->contains("updates", LogLevel::error, "Update checker update error: <private>"));
    }
    // The signature is valid here, so the exception has to come from the malformed XML. A correct
    // signature does not excuse a feed that cannot be parsed.
    EXPECT_THROW(app::AppcastFeedReader(key.publicKey()).read("<rss><unclosed></rss>", key.sign("<rss><unclosed></rss>")),
                 core::Error);
}

// Versions compare number by number: 1.10.0 beats 1.9.9 because 10 is greater than 9, although
// plain text order would say the opposite.
TEST(FeedUpdaterSelectionTest, NewestAboveTheRunningVersion) {
    const std::vector<AppcastItem> items = {{"1.2.0", {}, {}, {}}, {"1.10.0", {}, {}, {}}, {"1.9.9", {}, {}, {}},
                                            {"4.0.0", {}, std::string("beta"), {}}};
    EXPECT_EQ(app::FeedUpdater::newestUpdate(items, "1.2.0", {})->displayVersion, "1.10.0");
    // Naming beta adds that channel to the stable items, so 4.0.0 is now the highest.
    EXPECT_EQ(app::FeedUpdater::newestUpdate(items, "1.2.0", {"beta"})->displayVersion, "4.0.0");
    // An equal version is not an update, and 4.0.0 stays out because no channel is allowed, so
    // nothing is left.
    EXPECT_EQ(app::FeedUpdater::newestUpdate(items, "1.10.0", {}), std::nullopt);
}

}  // namespace
