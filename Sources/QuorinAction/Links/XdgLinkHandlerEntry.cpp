/*
 * Keeps the Exec line of an existing desktop entry in step with the path of the executable.
 * Comparing and writing both use execValue(), so a second run finds nothing to do.
 */
#include "QuorinAction/Links/XdgLinkHandlerEntry.hpp"

#include <cstdlib>

#include "Core/System/Files.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path XdgLinkHandlerEntry::defaultEntryFile() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset.
    const fs::path folder = dataHome && *dataHome ? fs::path(dataHome) : core::files::homeDirectory() / ".local/share";
    return folder / "applications" / "velloq.desktop";
}

std::string XdgLinkHandlerEntry::execValue(const fs::path& executable) {
    // The desktop launcher replaces %u with the one link being opened.
    return DesktopEntry::execProgram(executable) + " %u";
}

bool XdgLinkHandlerEntry::followExecutable() {
    const auto entry = DesktopEntry::read(entryFile_);
    // A missing entry is not created here.
    if (!entry || entry->value("Exec") == execValue(executable_)) return false;
    const auto text = core::files::readFile(entryFile_);
    if (!text) return false;
    // Readable by everyone, as desktop entries are.
    core::files::atomicWrite(entryFile_, DesktopEntry::replacingValue(*text, "Exec", execValue(executable_)), 0644);
    return true;
}

}  // namespace app
