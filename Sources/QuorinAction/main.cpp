// The entry point: the command line is parsed before any GUI object exists, so --version,
// --help, --dump-logs and --dump-settings work without a display or a session bus.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "QuorinAction/AppDelegate.hpp"
#include "QuorinAction/Platform/Linux/LinkSession.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    app::AppDelegate::Environment environment{
        std::cout,
        std::cerr,
        core::DefaultSettingsStore::shared(),
        [] { return std::chrono::system_clock::now(); },
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
    };
    if (const auto status = app::AppDelegate::runCommandLine(arguments, environment)) return *status;

    if (const auto links = app::LinkSession::linkArguments(arguments); !links.empty()) {
        return app::LinkSession::run(argc, argv, links);
    }
    // The tray application itself is not part of this build.
    std::cerr << "velloq: the tray application is not built yet; try velloq --help\n";
    return 0;
}
