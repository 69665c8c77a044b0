/*
 * Works out which copy of the program is running and points the desktop integration at it. The
 * executable's folder is compared with the folder its application library was loaded from; if they
 * are the same, this is a build tree. The result then decides whether the login item and the link
 * handler are updated or left alone.
 */
#include "QuorinAction/Apps/ProgramLocation.hpp"

#include <dlfcn.h>

#include <exception>
#include <string>
#include <system_error>

#include "Core/Log.hpp"
#include "QuorinAction/Links/XdgLinkHandlerEntry.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"

namespace app {

namespace fs = std::filesystem;

ProgramLocation ProgramLocation::of(fs::path executable, const fs::path& libraryFolder) {
    std::error_code error;
    // The launcher opens the installed libraries by their real paths; a build folder's copy
    // opens them through the executable's own folder.
    const bool beside = fs::equivalent(executable.parent_path(), libraryFolder, error);
    // A failed comparison, for example with the empty folder libraryFolder() answers on failure,
    // counts as installed.
    return ProgramLocation{std::move(executable), beside && !error};
}

ProgramLocation ProgramLocation::current() {
    std::error_code error;
    auto executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return ProgramLocation{"velloq", false};
    return of(std::move(executable), libraryFolder());
}

fs::path ProgramLocation::libraryFolder() {
    Dl_info self{};
    // dladdr() answers zero on failure, unlike most system calls. Passing this function's own
    // address makes it report the library that holds this code.
    if (!::dladdr(reinterpret_cast<void*>(&ProgramLocation::libraryFolder), &self) || !self.dli_fname) return {};
    return fs::path(self.dli_fname).parent_path();
}

void followProgramLocation(const ProgramLocation& location, XdgAutostartLoginItem& loginItem,
                           XdgLinkHandlerEntry& linkHandler) {
    const auto path = location.executable.string();
    if (location.isBuildTree) {
        core::Log::shell().notice("Velloq runs from a build tree ({}): the login item and links start this copy",
                                  core::pub(path));
        return;
    }
    // Each update has its own try block, so a failure with the login item is logged and the link
    // handler still gets its turn.
    try {
        if (loginItem.followExecutable()) core::Log::shell().notice("The login item now starts {}", core::pub(path));
    } catch (const std::exception& error) {
        core::Log::shell().error("The login item could not be pointed at {}: {}", core::pub(path),
                                 std::string(error.what()));
    }
    try {
        if (linkHandler.followExecutable()) core::Log::shell().notice("Links now open {}", core::pub(path));
    } catch (const std::exception& error) {
        core::Log::shell().error("The link handler could not be pointed at {}: {}", core::pub(path),
                                 std::string(error.what()));
    }
}

}  // namespace app
