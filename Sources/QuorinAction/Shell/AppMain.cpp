#include "QuorinAction/Shell/AppMain.hpp"

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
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

namespace {

// The Qt side sits beside this library. It links this library, so the process keeps one copy
// of the application's shared objects (the log file, the log store, the catalogue).
int runApplication(int argc, char** argv) {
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

/// A start without arguments is the tray's, whose display library needs Qt: Qt's libraries,
/// the larger part of the start's loading, are loaded on a thread of their own while the launch
/// steps run (log folder, log file), and the display library then finds them loaded. Only Qt's
/// own: their initialisers touch nothing of ours and leave Qt's main thread to the first thread
/// that makes a Qt object, this one. The handles are closed once the display library holds its
/// own; a preload that fails changes nothing, as that library's loading reports why.
class QtPreload final {
public:
    explicit QtPreload(bool wanted) {
        if (!wanted) return;
        try {
            thread_ = std::thread([this] {
                for (const char* library : {"libQt6Widgets.so.6", "libQt6DBus.so.6"}) {
                    handles_.push_back(::dlopen(library, RTLD_NOW | RTLD_LOCAL));
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the display library loads Qt itself.
        }
    }
    /// Waits for the loading (the display library's own would wait for it anyway).
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    ~QtPreload() {
        finish();
        for (void* handle : handles_) {
            if (handle) ::dlclose(handle);
        }
    }
    QtPreload(const QtPreload&) = delete;
    QtPreload& operator=(const QtPreload&) = delete;

private:
    std::vector<void*> handles_;
    std::thread thread_;
};

}  // namespace

int velloq_dump_settings(int, char**) {
    const auto paths = core::SystemPaths::forCurrentUser();
    app::CommandLineModes::Environment environment{
        .out = std::cout, .err = std::cerr, .settings = core::DefaultSettingsStore::shared(), .paths = paths, .wait = {}};
    return app::CommandLineModes::runDumpSettingsCommand(environment);
}

int velloq_main(int argc, char** argv) {
    QtPreload preload(argc == 1);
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

    preload.finish();
    return runApplication(argc, argv);
}
