/*
 * Finds dictd databases in a list of folders, opens them when they are needed and asks them one
 * after the other for a word. The work goes through the shared `State`, which turns its folders
 * into slots once and guards each slot's database with a flag of its own. The preload worker and
 * the lookups take the same two steps, `list` and then `open`, so whichever comes first does the
 * reading and the others wait for that slot only.
 */
#include "QuorinAction/Dictionary/LocalDictionary.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <tuple>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Dictionary/DictdDatabase.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// A lower number is asked earlier.
int databaseGroup(const std::string& name) {
    if (name == "gcide") return 0;
    if (name == "wn") return 1;
    if (name.starts_with("freedict-")) return 2;
    return 3;
}

}  // namespace

// Held by shared pointer: the preload worker has its own reference and never touches the
// `LocalDictionary` itself.
struct LocalDictionary::State {
    struct Slot {
        explicit Slot(Source s) : source(std::move(s)) {}
        Source source;
        std::once_flag opened;
        std::optional<DictdDatabase> database;
    };

    std::vector<fs::path> folders;
    std::once_flag listed;
    std::deque<Slot> slots;  // Slot holds a once_flag: never moved

    // Slots are added only inside the once-call, so afterwards callers may walk the deque without
    // a lock.
    std::deque<Slot>& list() {
        std::call_once(listed, [this] {
            for (auto& source : findDatabases(folders)) slots.emplace_back(std::move(source));
        });
        return slots;
    }

    // Null means that the database failed to open. The result can be read without a lock, because
    // `call_once` returns only after the opening call has finished and its writes are visible.
    const DictdDatabase* open(Slot& slot) {
        std::call_once(slot.opened, [&slot] {
            try {
                slot.database.emplace(DictdDatabase::open(slot.source.name, slot.source.index, slot.source.body));
                // Sorting an index takes several times what is kept of it: give that back.
                core::returnFreedHeapMemory();
                core::Log::resultHandler().info("Dictionary {} read: {} words", core::pub(slot.source.name),
                                                core::pub(slot.database->index().size()));
            } catch (const core::CancellationError&) {
                // An exception that leaves `call_once` keeps the flag unset, which is what allows
                // another try. The handler below swallows its error instead, so the flag is set
                // and the slot stays empty for good.
                throw;  // not read: the next lookup reads it
            } catch (const std::exception& error) {
                core::Log::resultHandler().error("Dictionary {} left out: {}", core::pub(slot.source.name),
                                                 std::string(error.what()));
            }
        });
        return slot.database ? &*slot.database : nullptr;
    }
};

std::vector<fs::path> LocalDictionary::standardFolders() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const fs::path userData =
        dataHome && *dataHome ? fs::path(dataHome) : core::files::homeDirectory() / ".local" / "share";
    return {"/usr/share/dictd", userData / "QuorinAction" / "dictionaries"};
}

std::vector<LocalDictionary::Source> LocalDictionary::findDatabases(const std::vector<fs::path>& folders) {
    std::vector<std::tuple<int, std::size_t, Source>> found;
    for (std::size_t folder = 0; folder < folders.size(); ++folder) {
        // With an error code instead of exceptions, a folder that is missing or cannot be read
        // just ends its own loop.
        std::error_code error;
        for (fs::directory_iterator it(folders[folder], error), end; !error && it != end; it.increment(error)) {
            const auto& index = it->path();
            if (index.extension() != ".index" || core::files::itemKind(index) != core::files::ItemKind::regularFile) {
                continue;
            }
            auto name = index.stem().string();
            // For `wn.index` the body is `wn.dict.dz`, or else `wn.dict`. An index with neither
            // beside it is skipped.
            auto body = index.parent_path() / (name + ".dict.dz");
            if (core::files::itemKind(body) != core::files::ItemKind::regularFile) body = index.parent_path() / (name + ".dict");
            if (core::files::itemKind(body) != core::files::ItemKind::regularFile) continue;
            // Worked out before `name` is moved into the `Source` below.
            const int group = databaseGroup(name);
            found.emplace_back(group, folder, Source{std::move(name), index, std::move(body)});
        }
    }
    // The group counts before the folder: `gcide` from the second folder sorts ahead of `wn` from
    // the first. Databases of the same name in two folders are both kept.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a).name) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b).name);
    });
    std::vector<Source> sources;
    for (auto& entry : found) sources.push_back(std::move(std::get<2>(entry)));
    return sources;
}

LocalDictionary::LocalDictionary(std::vector<fs::path> folders) : state_(std::make_shared<State>()) {
    state_->folders = std::move(folders);
}

LocalDictionary::~LocalDictionary() = default;

void LocalDictionary::preload() {
    try {
        workers_.start("Dictionary load", [state = state_] {
            for (auto& slot : state->list()) {
                // Looked at before each database, so a cancelled preload does not go on to the
                // remaining indexes.
                core::Task::checkCancellation();
                state->open(slot);
            }
        });
    } catch (const std::system_error&) {
        // No thread: each index is read by its first lookup instead.
    }
}

std::optional<std::string> LocalDictionary::define(std::string_view word) const {
    const auto term = core::text::trim(word);
    if (term.empty()) return std::nullopt;
    for (auto& slot : state_->list()) {
        const auto* database = state_->open(slot);
        if (!database) continue;
        try {
            if (auto definition = database->define(term)) return definition;
        } catch (const std::exception& error) {
            // A failed lookup costs only this database's answer; the loop goes on to the next one.
            core::Log::resultHandler().error("Dictionary {} could not be read: {}", core::pub(slot.source.name),
                                             std::string(error.what()));
        }
    }
    return std::nullopt;
}

std::vector<std::string> LocalDictionary::databaseNames() const {
    std::vector<std::string> names;
    for (const auto& slot : state_->list()) names.push_back(slot.source.name);
    return names;
}

std::vector<std::string> LocalDictionary::openDatabaseNames() const {
    std::vector<std::string> names;
    for (auto& slot : state_->list()) {
        if (state_->open(slot)) names.push_back(slot.source.name);
    }
    return names;
}

}  // namespace app
