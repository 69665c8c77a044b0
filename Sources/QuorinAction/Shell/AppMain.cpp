#include "QuorinAction/Shell/AppMain.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/SharedLibrary.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/Apps/ProgramLocation.hpp"
#include "QuorinAction/Shell/CommandLineModes.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"

// The display library's entry point (Shell/Qt/TrayApplication.hpp). Where its code is linked into
// the same module (the tray's, libvelloq-tray.so) it is called directly; in this library it is
// left unbound and the display library is opened.
extern "C" int velloq_run_app(int argc, char** argv) __attribute__((weak));

namespace {

// The Qt side sits beside this library. It links this library, so the process keeps one copy
// of the application's shared objects (the log file, the log store, the catalogue).
int runApplication(int argc, char** argv) {
    if (velloq_run_app) return velloq_run_app(argc, argv);
    const auto folder = app::ProgramLocation::libraryFolder();
    if (folder.empty()) {
        std::cerr << "velloq: cannot find its own folder\n";
        return 1;
    }
    int (*run)(int, char**) = nullptr;
    try {
        core::SharedLibrary library((folder / "libvelloq-links.so").string(), "Velloq.Launch",
                                    "velloq: the display library could not be loaded: ");
        library.lookUp(run, "velloq_run_app");
        library.keep();
    } catch (const core::Error& failure) {
        std::cerr << failure.description() << "\n";
        return 1;
    }
    return run(argc, argv);
}

}  // namespace

int velloq_dump_settings(int, char**) {
    const auto paths = core::SystemPaths::forCurrentUser();
    app::CommandLineModes::Environment environment{
        .out = std::cout, .err = std::cerr, .settings = core::DefaultSettingsStore::shared(), .paths = paths, .wait = {}};
    return app::CommandLineModes::runDumpSettingsCommand(environment);
}

int velloq_main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto paths = core::SystemPaths::forCurrentUser();
    app::CommandLineModes::Environment environment{
        std::cout,
        std::cerr,
        core::DefaultSettingsStore::shared(),
        paths,
        core::Clock::system(),
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        [folder = paths.temporaryDirectory] { app::DefaultActionResultHandler::purgeStaleCalendarTempFiles(folder); },
    };
    if (const auto status = app::CommandLineModes::runCommandLine(arguments, environment)) return *status;

    return runApplication(argc, argv);
}
