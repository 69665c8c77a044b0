#pragma once

#include <filesystem>
#include <string>

namespace app {

/// The user's own desktop entry for "quorinaction:" links, "velloq.desktop" in
/// "$XDG_DATA_HOME/applications": the one `make run` writes for its build folder, or a user
/// install's. Of the entries of that name it is the one the desktop starts for a link, so an
/// installed copy makes it name itself.
class XdgLinkHandlerEntry {
  public:
    XdgLinkHandlerEntry(std::filesystem::path entryFile, std::filesystem::path executable)
        : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

    /// "$XDG_DATA_HOME/applications/velloq.desktop".
    static std::filesystem::path defaultEntryFile();

    /// The Exec value that hands `executable` a link.
    static std::string execValue(const std::filesystem::path& executable);

    /// An entry that starts another program gets its Exec line written anew for this one, its
    /// other lines kept; no entry stays no entry. Answers whether it wrote. Throws core::Error.
    bool followExecutable();

  private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

}  // namespace app
