#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Workers.hpp"

namespace app {

/// The dictd databases installed on this machine, asked in a fixed order: GCIDE ("gcide"), then
/// WordNet ("wn"), then the FreeDict pairs ("freedict-*"), then any other, each group by name
/// and the system's folder before the user's. The first database that has the word answers.
///
/// Each index is read once: `preload` reads them all on a worker of its own, in that order, and
/// a lookup that needs one before the worker got to it reads it itself (one reader, the other
/// waits). A database that cannot be read or is damaged is left out and logged once.
/// Thread-safe; `define` may be called from any thread.
class LocalDictionary final {
public:
    struct Source {
        std::string name;  // the file name without ".index"
        std::filesystem::path index;
        std::filesystem::path body;  // ".dict.dz", else ".dict"

        bool operator==(const Source&) const = default;
    };

    /// Where Debian's dictd packages install their databases ("/usr/share/dictd"), then the
    /// user's own folder ("$XDG_DATA_HOME/QuorinAction/dictionaries").
    static std::vector<std::filesystem::path> standardFolders();
    /// The databases in `folders`, in asking order.
    static std::vector<Source> findDatabases(const std::vector<std::filesystem::path>& folders);

    /// Nothing is read yet; the folders are listed at the first preload or lookup.
    explicit LocalDictionary(std::vector<std::filesystem::path> folders);
    ~LocalDictionary();
    LocalDictionary(const LocalDictionary&) = delete;
    LocalDictionary& operator=(const LocalDictionary&) = delete;

    /// Starts reading every index on a worker.
    void preload();

    /// The first database's definitions of `word` (trimmed of white space); nothing when no
    /// database has it or the word is blank.
    std::optional<std::string> define(std::string_view word) const;

    /// The names of the databases found, in asking order, and those that opened (reads them all).
    std::vector<std::string> databaseNames() const;
    std::vector<std::string> openDatabaseNames() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    core::Workers workers_{"Dictionary"};
};

}  // namespace app
