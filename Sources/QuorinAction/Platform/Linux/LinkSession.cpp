#include "QuorinAction/Platform/Linux/LinkSession.hpp"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "QuorinAction/AppDelegate.hpp"
#include "QuorinAction/Platform/DeepLinkRouter.hpp"
#include "QuorinAction/Platform/Linux/DBusSettingsBroadcast.hpp"
#include "QuorinAction/Platform/Linux/QtConfirmationAlert.hpp"
#include "QuorinAction/Platform/Linux/XdgURLOpener.hpp"

namespace app {

int LinkSession::run(int argc, char** argv, const std::vector<std::string>& links) {
    // Qt ends the process when it finds no display; say why instead.
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::fputs("velloq: a quorinaction link needs a display to ask for confirmation\n", stderr);
        return 1;
    }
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

int velloq_run_links(int argc, char** argv) {
    return app::LinkSession::run(argc, argv, app::AppDelegate::linkArguments({argv, argv + argc}));
}
