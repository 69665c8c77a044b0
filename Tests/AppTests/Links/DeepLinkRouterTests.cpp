/*
 * Drives the router that turns quorinaction links into settings reads, settings writes and
 * commands, and sends a reply to a callback address. Its outlets are replaced by recorders: alerts
 * are kept with their answer function, opened addresses and broadcasts are collected, and the
 * clock is moved by hand. A link that changes settings or names an unapproved destination waits
 * until the test answers its alert. Approved destinations live in the settings store under a
 * scheme and host key. Replies are read back by parsing the opened address.
 */
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Json.hpp"
#include "QuorinAction/Links/DeepLinkRouter.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::DeepLinkConfirmation;
using app::DeepLinkRouter;
using K = core::SettingKeys;
using namespace std::chrono_literals;

// If a name occurs more than once, the last item wins. An address that does not parse, a missing
// name and an item without a value all give nullopt.
std::optional<std::string> queryValue(const std::string& url, const std::string& name) {
    const auto parsed = core::URL::parse(url);
    if (!parsed) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& item : parsed->queryItems()) {
        if (item.name == name) found = item.value;
    }
    return found;
}

// Reads the JSON reply out of an opened address. A missing reply is recorded as a failure but
// yields null, so the test goes on and reports the rest.
core::json::Json resultOf(const std::string& url) {
    const auto value = queryValue(url, "result");
    EXPECT_TRUE(value) << url;
    return core::json::parse(value.value_or("null")).value_or(nullptr);
}

class DeepLinkRouterTest : public testing::Test {
protected:
    // Holds the answer function along with the question, so a test can reply later, after moving
    // the clock or even after destroying the router.
    struct Alert {
        DeepLinkConfirmation confirmation;
        std::function<void(bool)> answer;
    };

    // The recorders write into this fixture, so the router must not call them once the fixture is
    // gone.
    std::unique_ptr<DeepLinkRouter> makeRouter() {
        auto made = std::make_unique<DeepLinkRouter>(
            store, [this](const DeepLinkConfirmation& c, std::function<void(bool)> a) { alerts.push_back({c, a}); },
            [this](const core::URL& url) { opened.push_back(url.string()); },
            [this](const std::vector<std::string>& names) { broadcasts.push_back(names); }, clock);
        made->configure([this] { ++preferencesOpened; });
        return made;
    }

    void allow(std::set<std::string> keys) { store.set(K::integrationAllowedCallbackSchemes(), keys); }
    std::set<std::string> allowed() { return store.get(K::integrationAllowedCallbackSchemes()); }
    /// Answers the oldest open alert.
    void answer(bool yes) {
        // Stops here when no alert is open, because front() on an empty vector is undefined.
        ASSERT_FALSE(alerts.empty());
        // Copied and erased before it is answered: answering may add another alert to the vector,
        // which could invalidate a reference into it.
        auto alert = alerts.front();
        alerts.erase(alerts.begin());
        alert.answer(yes);
    }
    void handle(const std::string& url) { ASSERT_TRUE(router->handle(url)) << url; }

    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
    std::vector<Alert> alerts;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> broadcasts;
    int preferencesOpened = 0;
    // Declared last because makeRouter uses the store and the clock, which must already be
    // constructed. For the same reason it is destroyed first.
    std::unique_ptr<DeepLinkRouter> router = makeRouter();
};

TEST_F(DeepLinkRouterTest, UnrecognisedLinksAreIgnored) {
    // Covers another scheme, an unknown host, an unknown command, text that is no link and a write
    // that names no setting. Each must return false and leave no trace.
    for (const char* url : {"https://example.com/settings", "quorinaction://unknown", "quorinaction://command/explode",
                            "not a url", "quorinaction://set"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(router->handle(std::string(url)));
    }
    EXPECT_TRUE(alerts.empty() && opened.empty() && broadcasts.empty());
}

TEST_F(DeepLinkRouterTest, ALinkPastTheBoundsIsRefusedBeforeAnythingIsAsked) {
    // This opening alone would be a valid write with a callback; the 9000 extra items are what
    // gets the link refused.
    std::string link = "quorinaction://set?popupScale=2&callback=myapp://done";
    for (int i = 0; i < 9000; ++i) link += "&unknown" + std::to_string(i) + "=1";
    EXPECT_FALSE(router->handle(link));
    // Links arrive as text or already parsed, and the bound has to hold for both overloads.
    EXPECT_FALSE(router->handle(*core::URL::parse(link)));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(DeepLinkRouterTest, ReadingRepliesOnlyToAnAllowedDestination) {
    // The reply below gives "classic" for this stored "frosted", so a reading does not simply pass
    // on the raw stored text.
    store.set(K::popupTheme(), "frosted");
    allow({"myapp://done"});
    handle("quorinaction://settings?callback=myapp://done");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with("myapp://done?result="));
    const auto result = resultOf(opened[0]);
    EXPECT_EQ(result["popupTheme"], "classic");
    EXPECT_EQ(result["isAppEnabled"], true);
    EXPECT_EQ(result["popupScale"], 3);
    // An exact count, so a setting added to the reply has to be added here on purpose.
    EXPECT_EQ(result.size(), 11u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(broadcasts.empty());

    // Another host of the same scheme is a destination of its own.
    handle("quorinaction://settings?callback=myapp://other");
    // Still one: the reply for the new host is held back until its alert is answered.
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].confirmation,
              (DeepLinkConfirmation{DeepLinkConfirmation::Callback{"myapp://other", true}}));
}

TEST_F(DeepLinkRouterTest, AllowingADestinationRemembersItsKey) {
    handle("quorinaction://settings?x-success=MyApp://Done/path");
    ASSERT_EQ(alerts.size(), 1u);
    answer(true);
    EXPECT_EQ(allowed(), (std::set<std::string>{"myapp://done"}));
    ASSERT_EQ(opened.size(), 1u);
    handle("quorinaction://settings?callback=myapp://DONE/elsewhere");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(DeepLinkRouterTest, ADeclinedSchemeIsNotAskedAgainForAMinute) {
    handle("quorinaction://settings?callback=myapp://a");
    answer(false);
    EXPECT_TRUE(opened.empty());
    clock->advance(30s);
    // The host differs from the declined one, yet no alert appears: a refusal silences the whole
    // scheme. The command itself still runs; only its reply is withheld.
    handle("quorinaction://command/open-settings?callback=myapp://b");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(preferencesOpened, 1);
    // 30 and 31 seconds add up to 61, just past the minute, so the same link may ask again.
    clock->advance(31s);
    handle("quorinaction://settings?callback=myapp://a");
    ASSERT_EQ(alerts.size(), 1u);
    answer(true);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DeepLinkRouterTest, AlwaysAskDestinationsAreNeverRemembered) {
    for (const char* scheme : {"terminal", "code-oss", "gnome-terminal", "steam", "flatpak"}) {
        SCOPED_TRACE(scheme);
        alerts.clear();
        opened.clear();
        const std::string callback = std::string(scheme) + "://run";
        handle("quorinaction://settings?callback=" + callback);
        ASSERT_EQ(alerts.size(), 1u);
        // The false flag tells the alert that this choice will not be remembered.
        EXPECT_EQ(alerts[0].confirmation, (DeepLinkConfirmation{DeepLinkConfirmation::Callback{callback, false}}));
        answer(true);
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_TRUE(allowed().empty());
        handle("quorinaction://settings?callback=" + callback);
        EXPECT_EQ(alerts.size(), 1u);  // asked again
        // Closes the open alert, since the router takes one at a time and the next scheme's link
        // would otherwise be refused.
        answer(false);
    }
}

TEST_F(DeepLinkRouterTest, OldBareEntriesBecomeAnyHostKeys) {
    allow({"myapp", "terminal", "Other", "kept://host"});
    handle("quorinaction://settings?callback=myapp://anything");
    EXPECT_EQ(allowed(), (std::set<std::string>{"kept://host", "myapp://*", "other://*"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DeepLinkRouterTest, AWriteIsPreviewedConfirmedAndReported) {
    allow({"myapp://*"});
    handle("quorinaction://set?popupScale=5&startAtLogin=true&isAppEnabled=false&bogus=1&callback=myapp://done");
    ASSERT_EQ(alerts.size(), 1u);
    // A reference into the alert vector. It must be read before answer() erases that entry.
    const auto& confirmation = std::get<DeepLinkConfirmation::Settings>(alerts[0].confirmation.kind);
    // The changes are listed in an order of their own, not the link's, which named popupScale
    // first. Switches read On and Off, and "bogus" is not offered.
    EXPECT_EQ(confirmation.changes, (std::vector<app::DeepLinkSettingChange>{{"startAtLogin", "Start at Login", "On"},
                                                                               {"isAppEnabled", "Enable Contextual Actions", "Off"},
                                                                               {"popupScale", "Popup Scale", "5"}}));
    EXPECT_EQ(store.get(K::popupScale()), 3);  // nothing before the answer
    answer(true);
    EXPECT_EQ(store.get(K::popupScale()), 5);
    EXPECT_TRUE(store.get(K::startAtLogin()));
    EXPECT_FALSE(store.get(K::isAppEnabled()));
    // One broadcast names all the changed settings, sorted, instead of one broadcast per setting.
    EXPECT_EQ(broadcasts, (std::vector<std::vector<std::string>>{{"isAppEnabled", "popupScale", "startAtLogin"}}));
    ASSERT_EQ(opened.size(), 1u);
    // "ok" is false because one name was skipped, even though three settings were written.
    EXPECT_EQ(resultOf(opened[0]), core::json::parse(R"({"applied":3,"ok":false,"skipped":["bogus"]})"));
}

// Links reach only the curated settings: the catalogue's sensitive entries are refused
// without an alert, and a value outside a text setting's list is refused too.
TEST_F(DeepLinkRouterTest, AWriteOfNothingAllowedShowsNoAlert) {
    allow({"myapp://*"});
    handle("quorinaction://set?customActions=x&integration.allowedCallbackSchemes=%5B%22evil%3A%22%5D"
           "&extensionTrust=%7B%7D&disabledPackages=%5B%5D&popupThemeColor=blue&popupScale=big&callback=myapp://r");
    EXPECT_TRUE(alerts.empty());
    // Exactly one broadcast with an empty list of names, which is not the same as no broadcast.
    EXPECT_EQ(broadcasts, (std::vector<std::vector<std::string>>{{}}));
    ASSERT_EQ(opened.size(), 1u);
    // The skipped names come back sorted, and a bad value such as "big" is reported in the same
    // way as a forbidden setting.
    EXPECT_EQ(resultOf(opened[0]),
              core::json::parse(R"({"applied":0,"ok":false,"skipped":["customActions","disabledPackages",)"
                                R"("extensionTrust","integration.allowedCallbackSchemes","popupScale","popupThemeColor"]})"));
    EXPECT_EQ(allowed(), (std::set<std::string>{"myapp://*"}));
    EXPECT_EQ(store.get(K::popupThemeColor()), "system");
}

// The confirmation offers only values the popup knows: a level outside 1-5 is never shown to
// the user as a change, nor written after the others are allowed.
TEST_F(DeepLinkRouterTest, LevelsOutsideTheirDomainAreNotOffered) {
    allow({"myapp://*"});
    // The scale is too large for a 32-bit integer and the width lies just below the lowest level.
    // Only aiEnabled remains to be offered.
    handle("quorinaction://set?popupScale=9999999999&popupBarWidth=0&aiEnabled=false&callback=myapp://r");
    ASSERT_EQ(alerts.size(), 1u);
    const auto& confirmation = std::get<DeepLinkConfirmation::Settings>(alerts[0].confirmation.kind);
    EXPECT_EQ(confirmation.changes, (std::vector<app::DeepLinkSettingChange>{{"aiEnabled", "AI Actions", "Off"}}));
    answer(true);
    // Both levels keep their default of 3, even though the user allowed the rest of the link.
    EXPECT_EQ(store.get(K::popupScale()), 3);
    EXPECT_EQ(store.get(K::popupBarWidth()), 3);
    EXPECT_FALSE(store.get(K::isAIEnabled()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(resultOf(opened[0]),
              core::json::parse(R"({"applied":1,"ok":false,"skipped":["popupBarWidth","popupScale"]})"));

    // Shows that the upper end, 5, is accepted, so the refusal above was about the range and not
    // the setting.
    handle("quorinaction://set?popupBarWidth=5&callback=myapp://r");
    ASSERT_EQ(alerts.size(), 1u);
    answer(true);
    EXPECT_EQ(store.get(K::popupBarWidth()), 5);
}

TEST_F(DeepLinkRouterTest, DecliningRepliesToTheFirstTargetThatExists) {
    allow({"myapp://*"});
    // Rows follow the order of preference: x-cancel, then x-error, then callback. The first is
    // opened as given, the second gains an error code and message, the third an "error" item in
    // JSON. An x-error that is not allowed gets no reply and raises no alert of its own.
    const struct {
        const char* name;
        std::string query;
        std::optional<std::string> expected;
    } cases[] = {
        {"cancel target unchanged", "x-cancel=myapp://cancel%3Fs%3D1&x-error=myapp://err&callback=myapp://ok",
         "myapp://cancel?s=1"},
        {"error target with code 1",
         "x-error=myapp://err%3Fs%3D1&callback=myapp://ok",
         "myapp://err?s=1&errorCode=1&errorMessage=The%20user%20declined%20the%20change."},
        {"callback with the error item", "callback=myapp://ok",
         "myapp://ok?error=%7B%22message%22%3A%22The%20user%20declined%20the%20change.%22%7D"},
        {"no target", "", std::nullopt},
        {"error target not allowed", "x-error=other://err", std::nullopt},
        {"always-ask error target", "x-error=terminal://err", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        alerts.clear();
        handle("quorinaction://set?popupScale=4&" + c.query);
        ASSERT_EQ(alerts.size(), 1u);
        answer(false);
        EXPECT_EQ(store.get(K::popupScale()), 3);
        EXPECT_EQ(opened, c.expected ? std::vector<std::string>{*c.expected} : std::vector<std::string>{});
    }
    // Even a stored key for an always-ask scheme does not count as permission, so declining opens
    // nothing.
    allow({"myapp://*", "terminal://err"});
    opened.clear();
    handle("quorinaction://set?popupScale=4&x-error=terminal://err");
    answer(false);
    EXPECT_TRUE(opened.empty());
}

TEST_F(DeepLinkRouterTest, CommandsAskWhereTheyChangeSettings) {
    allow({"myapp://*"});
    const struct {
        std::string command;
        std::optional<DeepLinkConfirmation> confirmation;
    } cases[] = {
        {"open-settings", std::nullopt},
        {"pause", DeepLinkConfirmation{DeepLinkConfirmation::Pause{}}},
        {"resume", DeepLinkConfirmation{DeepLinkConfirmation::Resume{}}},
        {"reset-appearance", DeepLinkConfirmation{DeepLinkConfirmation::ResetAppearance{}}},
    };
    // Runs each command with both answers. "open-settings" needs no confirmation, so it takes
    // effect in both passes.
    for (const bool accept : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.command + (accept ? " accepted" : " declined"));
            alerts.clear();
            opened.clear();
            broadcasts.clear();
            // Far beyond the clock's 1.7e9 seconds, so a pause is in force. Together with the
            // non-default scale below, it shows which command changed which value.
            store.set(K::pauseUntilTimestamp(), 1.0e10);
            store.set(K::popupScale(), 6);
            // Both reply targets are given, so the address that was opened tells whether the
            // command ran or was declined.
            handle("quorinaction://command/" + c.command + "?callback=myapp://ok&x-error=myapp://err");
            if (c.confirmation) {
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0].confirmation, *c.confirmation);
                answer(accept);
            }
            const bool ran = !c.confirmation || accept;
            if (ran) {
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(resultOf(opened[0]), (core::json::Json{{"command", c.command}, {"ok", true}}));
                // A command that runs broadcasts once with no names, while a declined one does not
                // broadcast at all.
                EXPECT_EQ(broadcasts, (std::vector<std::vector<std::string>>{{}}));
            } else {
                EXPECT_EQ(opened, (std::vector<std::string>{
                                      "myapp://err?errorCode=1&errorMessage=The%20user%20declined%20the%20change."}));
                EXPECT_TRUE(broadcasts.empty());
            }
            const double pauseUntil = store.get(K::pauseUntilTimestamp());
            if (c.command == "pause" && ran) {
                // A pause ends one hour after the clock's time: 1,700,000,000 + 3600 =
                // 1,700,003,600.
                EXPECT_DOUBLE_EQ(pauseUntil, std::chrono::duration<double>(clock->now().time_since_epoch()).count() + 3600);
            } else if (c.command == "resume" && ran) {
                EXPECT_EQ(pauseUntil, 0);
            } else {
                EXPECT_EQ(pauseUntil, 1.0e10);
            }
            // The conditional binds last, so 3 is expected only when reset-appearance actually
            // ran; in every other case the 6 must survive.
            EXPECT_EQ(store.get(K::popupScale()), c.command == "reset-appearance" && ran ? 3 : 6);
        }
    }
    // Once for each pass over the table, as open-settings ignores the answer.
    EXPECT_EQ(preferencesOpened, 2);
}

TEST_F(DeepLinkRouterTest, OneAlertAtATime) {
    allow({"myapp://*"});
    handle("quorinaction://command/pause?x-error=myapp://err");
    // Arrives while the first question is open, so it is refused at once with code 2 and never
    // shown.
    handle("quorinaction://command/pause?x-error=myapp://err2");
    handle("quorinaction://settings?callback=unknown://reply");  // its reply alert is refused too
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(router->isAwaitingConfirmation());
    EXPECT_EQ(opened, (std::vector<std::string>{"myapp://err2?errorCode=2&errorMessage=Another%20request%20is%20waiting"
                                                "%20for%20the%20user%27s%20confirmation."}));
    answer(true);
    EXPECT_FALSE(router->isAwaitingConfirmation());
    EXPECT_TRUE(core::AppPause::isActive(store, clock->now()));
    // The gate is open again.
    handle("quorinaction://command/resume");
    // answer() removed the first alert, so this single entry is the question about resuming.
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(DeepLinkRouterTest, ReplyValuesKeepReservedCharacters) {
    allow({"myapp://*"});
    // A skipped name and the callback's own query hold every character that could split or
    // end a query value.
    handle("quorinaction://set?a%26b%3Dc%2Bd%23e=1&callback=myapp://done%3Fstate%3Dx%2526y%23frag");
    // The callback is decoded once as a link value: %2526 becomes %26, which still stands for "&"
    // inside its own query. The reply must be added before the fragment without disturbing that
    // query.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with("myapp://done?state=x%26y&result=")) << opened[0];
    EXPECT_TRUE(opened[0].ends_with("#frag")) << opened[0];
    EXPECT_EQ(queryValue(opened[0], "state"), "x&y");
    // The skipped name passes through escaping and parsing unharmed, although it contains "&",
    // "=", "+" and "#".
    EXPECT_EQ(resultOf(opened[0])["skipped"], core::json::Json::array({"a&b=c+d#e"}));

    opened.clear();
    handle("quorinaction://command/pause?x-error=myapp://err%3Fq%3D%2B%2523");
    answer(false);
    ASSERT_EQ(opened.size(), 1u);
    // The decoded target holds "?q=+%23". Its plus sign must stay a plus and not be read as a
    // space.
    EXPECT_EQ(queryValue(opened[0], "q"), "+#");
    EXPECT_EQ(queryValue(opened[0], "errorMessage"), "The user declined the change.");
}

TEST_F(DeepLinkRouterTest, AnAnswerAfterTheRouterIsGoneDoesNothing) {
    allow({"myapp://*"});
    handle("quorinaction://command/pause?x-error=myapp://err");
    // The alert and its answer function outlive the router here, as a dialog still on screen
    // would. Answering must neither pause the app nor send a reply.
    router.reset();
    answer(true);
    EXPECT_FALSE(core::AppPause::isActive(store, clock->now()));
    EXPECT_TRUE(opened.empty());
}

TEST(DeepLinkRouterTextTest, KeysDestinationsAndAlertTexts) {
    const auto url = [](const std::string& text) { return *core::URL::parse(text); };
    EXPECT_EQ(DeepLinkRouter::callbackKey(url("MyApp://Done/x")), "myapp://done");
    EXPECT_EQ(DeepLinkRouter::callbackKey(url("myapp:done")), "myapp:");
    EXPECT_EQ(DeepLinkRouter::callbackKey(url("relative/path")), std::nullopt);
    EXPECT_EQ(DeepLinkRouter::anyHostKey("myapp"), "myapp://*");

    EXPECT_EQ(DeepLinkRouter::displayedDestination(url("myapp:done")), "myapp:done");
    const std::string longPath(100, 'p');
    EXPECT_EQ(DeepLinkRouter::displayedDestination(url("myapp://host/" + longPath)),
              "myapp://host/" + std::string(67, 'p') + "…");
    const std::string longHost(90, 'h');
    // Scheme and host take 98 characters here, past the limit, yet the host is shown whole and
    // only the path is dropped. The user must be able to see where the reply goes.
    EXPECT_EQ(DeepLinkRouter::displayedDestination(url("myapp://" + longHost + "/x")), "myapp://" + longHost + "…");
    // The display keeps the capitals as written, unlike the lower-case key.
    EXPECT_EQ(DeepLinkRouter::displayedDestination(url("MyApp://host/" + longPath)),
              "MyApp://host/" + std::string(67, 'p') + "…");

    const auto pause = DeepLinkRouter::alertText({DeepLinkConfirmation::Pause{}});
    EXPECT_EQ(pause.title, "Allow a link to pause Quorin Action for an hour?");
    EXPECT_EQ(pause.message,
              "A link opened from another app or web page asked to pause the action bar for an hour.\n\n"
              "If you didn't ask for this, choose Cancel.");
    const auto callback = DeepLinkRouter::alertText({DeepLinkConfirmation::Callback{"myapp://done", true}});
    EXPECT_EQ(callback.title, "Allow Quorin Action to open this link to send its answer?");
    EXPECT_EQ(callback.message,
              "myapp://done\n\nA link asked Quorin Action to send its answer to this address. That opens the app that "
              "handles it. Quorin Action will remember your choice for this app; you can remove it in Settings › "
              "General.\n\nIf you didn't ask for this, choose Cancel.");
    // With the flag false, this sentence tells the user that the choice is asked for every time.
    EXPECT_NE(DeepLinkRouter::alertText({DeepLinkConfirmation::Callback{"t:", false}})
                  .message.find(" This kind of app can run commands, so Quorin Action asks every time.\n\n"),
              std::string::npos);
    // Each change becomes one bullet with its label and shown value; the setting's internal name
    // does not appear.
    const auto settings = DeepLinkRouter::alertText(
        {DeepLinkConfirmation::Settings{{{"startAtLogin", "Start at Login", "On"}, {"popupScale", "Popup Scale", "5"}}}});
    EXPECT_EQ(settings.title, "Allow a link to change Quorin Action settings?");
    EXPECT_EQ(settings.message,
              "A link opened from another app or web page asked to change:\n\n• Start at Login: On\n• Popup Scale: 5\n\n"
              "If you didn't ask for this, choose Cancel.");
}

TEST_F(DeepLinkRouterTest, TheDestinationIsShownAsOneSafeLine) {
    // The host decodes to a right-to-left override; only the encoded text is shown.
    const std::string longPath(100, 'p');
    // %25E2 decodes to %E2 when the callback is read from the link, so the destination still
    // carries the character in escaped form.
    handle("quorinaction://settings?callback=myapp://x%25E2%2580%25AEy/" + longPath);
    ASSERT_EQ(alerts.size(), 1u);
    const auto& destination = std::get<DeepLinkConfirmation::Callback>(alerts[0].confirmation.kind).destination;
    EXPECT_EQ(destination, "myapp://x%E2%80%AEy/" + std::string(60, 'p') + "…");
}

}  // namespace
