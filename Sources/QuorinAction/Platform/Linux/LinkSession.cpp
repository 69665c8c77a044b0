#include "QuorinAction/Platform/Linux/LinkSession.hpp"

#include <QApplication>
#include <QTimer>

#include <deque>

#include "Core/Integration/VelloqDeepLink.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Platform/DeepLinkRouter.hpp"
#include "QuorinAction/Platform/Linux/DBusSettingsBroadcast.hpp"
#include "QuorinAction/Platform/Linux/QtConfirmationAlert.hpp"
#include "QuorinAction/Platform/Linux/XdgURLOpener.hpp"

namespace app {

std::vector<std::string> LinkSession::linkArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto colon = arguments[i].find(':');
        if (colon == std::string::npos) continue;
        if (core::text::lowercasedRoot(arguments[i].substr(0, colon)) == core::VelloqDeepLink::scheme) {
            links.push_back(arguments[i]);
        }
    }
    return links;
}

int LinkSession::run(int argc, char** argv, const std::vector<std::string>& links) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    auto opener = std::make_shared<XdgURLOpener>();
    DeepLinkRouter router(
        core::DefaultSettingsStore::shared(), &QtConfirmationAlert::ask,
        [opener](const core::URL& url) { opener->open(url); },
        [](const std::vector<std::string>& names) { DBusSettingsBroadcast::post(names); },
        [] { return std::chrono::system_clock::now(); });
    router.configure([] { core::Log::shell().notice("Deep link asked for the Settings window, which this build lacks"); });

    // One link at a time: a link that arrives while an alert is up would be refused by the
    // router's single-alert gate, and these were all asked for by the same start.
    std::deque<std::string> pending(links.begin(), links.end());
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (router.isAwaitingConfirmation()) return;
        if (pending.empty()) {
            application.quit();
            return;
        }
        const std::string next = pending.front();
        pending.pop_front();
        router.handle(next);
    });
    pump.start(50);
    return application.exec();
}

}  // namespace app
