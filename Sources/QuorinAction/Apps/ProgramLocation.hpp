#pragma once

#include <filesystem>

namespace app {

class XdgAutostartLoginItem;
class XdgLinkHandlerEntry;

/// Where this program runs from. An installed copy is "<prefix>/bin/velloq" with its libraries
/// in the private folder "<prefix>/lib/velloq"; a build folder has them beside the executable.
/// The desktop entries that start Velloq (the login item, the handler of links) name the
/// installed executable; a build folder's copy leaves them to `make run`.
struct ProgramLocation {
    std::filesystem::path executable;
    bool isBuildTree = false;

    /// `executable`, whose application library was loaded from `libraryFolder`.
    static ProgramLocation of(std::filesystem::path executable, const std::filesystem::path& libraryFolder);
    /// This process: "/proc/self/exe" and the folder of the loaded application library. An
    /// executable that cannot be read is "velloq" (found on PATH), taken as installed.
    static ProgramLocation current();
    /// The folder the application library (this code) was loaded from: the other libraries and
    /// modules sit beside it.
    static std::filesystem::path libraryFolder();
};

/// An installed copy makes the login item (when it is on) and the user's link handler start it,
/// logging what it changed and what it could not; a build folder's copy changes neither and
/// logs that it runs from a build tree.
void followProgramLocation(const ProgramLocation& location, XdgAutostartLoginItem& loginItem,
                           XdgLinkHandlerEntry& linkHandler);

}  // namespace app
