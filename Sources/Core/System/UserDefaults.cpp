/*
 * Keeps a dictionary of settings in step with a JSON file that other processes may also write. A
 * read compares the file's identity, size and time with those last seen and reloads only on a
 * difference. A change goes through `update`, which reloads, applies it and writes while holding
 * the folder lock. Changes that could not be written queue in `unsaved_` and are replayed over
 * each reload. The methods ending in `Locked` expect the caller to hold `mutex_`.
 */
#include "Core/System/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"

namespace core {
namespace {

std::string utcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(buffer, length);
}

// The `readTogether` calls running on this thread, innermost first, each with whether its
// defaults have looked at their file since it began.
struct HeldReads {
    const UserDefaults* defaults;
    bool looked;
    HeldReads* outer;
};
thread_local HeldReads* heldReads = nullptr;

HeldReads* heldReadsOf(const UserDefaults* defaults) {
    for (auto* held = heldReads; held; held = held->outer) {
        if (held->defaults == defaults) return held;
    }
    return nullptr;
}

}  // namespace

// Device and inode tell a replaced file from the old one even when size and time agree; the
// nanoseconds tell apart writes within one second.
bool UserDefaults::FileState::operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { removeStaleTemporaries(); }

const std::shared_ptr<UserDefaults>& UserDefaults::standard() {
    static const std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(standardFile());
    return defaults;
}

std::filesystem::path UserDefaults::standardFile() {
    return files::configHome() / "QuorinAction" / "defaults.json";
}

std::optional<PropertyList> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refreshForReadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    refreshForReadLocked();
    return values_;
}

void UserDefaults::readTogether(const std::function<void()>& reads) const {
    // A nested call for the same defaults joins the outer one, so its reads still share that
    // single look at the file.
    if (heldReadsOf(this)) return reads();
    HeldReads held{this, false, heldReads};
    heldReads = &held;
    // Unlinks `held` even when `reads` throws; otherwise the thread's list would point into a
    // stack frame that has ended.
    struct Release {
        HeldReads* outer;
        ~Release() { heldReads = outer; }
    } release{held.outer};
    reads();
}

void UserDefaults::set(std::optional<PropertyList> object, const std::string& key) {
    // Object and key are captured by value, since the change may wait in `unsaved_` long after
    // this call returns.
    update([object = std::move(object), key](PropertyList::Dictionary& values) {
        if (object) {
            values.insert_or_assign(key, *object);
        } else {
            values.erase(key);
        }
    });
}

void UserDefaults::removeObject(const std::string& key) { set(std::nullopt, key); }

void UserDefaults::update(Change change) {
    // The change runs while this non-recursive mutex is held, so it must not call back into the
    // same defaults.
    std::lock_guard lock(mutex_);
    if (inMemoryOnly_) {
        refreshLocked();
        change(values_);
        unsaved_.push_back(std::move(change));
        return;
    }
    bool applied = false;
    try {
        files::ensurePrivateDirectory(file_.parent_path());
        // Held from the reload to the end of the write, so another process taking the same lock
        // cannot save in between and have its change overwritten.
        files::FolderLock folderLock(file_.parent_path());
        refreshLocked();
        if (!readFailed_) {
            change(values_);
            applied = true;
            saveLocked();
            unsaved_.clear();
            return;
        }
        Log::settings().error("The settings file {} could not be read, so a change was not saved",
                              pub(file_.filename()));
    } catch (const Error& error) {
        Log::settings().error("Cannot save the settings file: {}", pub(error.description()));
    }
    // A failure before the change ran, such as a folder that cannot be made, leaves it to be
    // applied here. If the write itself failed, `applied` is already true and running it again
    // would, for example, append an item twice.
    if (!applied) change(values_);
    unsaved_.push_back(std::move(change));
}

void UserDefaults::keepChangesInMemory() {
    std::lock_guard lock(mutex_);
    inMemoryOnly_ = true;
}

std::optional<UserDefaults::FileState> UserDefaults::currentState(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // A missing file or folder is a normal state, reported as nothing; other failures throw,
        // so they are not mistaken for an absent file.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw Error("Velloq.Files", errno, "Cannot inspect \"" + file.string() + "\": " + std::strerror(errno));
    }
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void UserDefaults::removeStaleTemporaries() const {
    std::error_code ec;
    if (!std::filesystem::is_directory(file_.parent_path(), ec)) return;
    try {
        // Writers hold this lock too, so a temporary file found here does not belong to an
        // `update` in progress.
        files::FolderLock folderLock(file_.parent_path());
        if (const auto removed = files::removeStaleTemporaries(file_); removed > 0) {
            Log::settings().info("Removed {} temporary files of interrupted writes of {}", removed,
                                 pub(file_.filename()));
        }
    } catch (const Error& error) {
        Log::settings().error("Cannot tidy the settings folder: {}", pub(error.description()));
    }
}

void UserDefaults::refreshLocked() const {
    try {
        const auto state = currentState(file_);
        // Two absent states compare equal, so a file that still does not exist is not loaded
        // again. After a failed read an equal state is not enough, and the load is retried.
        if (loaded_ && !readFailed_ && state == loadedState_) return;
        loadLocked(state);
    } catch (const Error& error) {
        // Taking an unreadable file for an empty one would reset every setting, and the next
        // write would make that permanent.
        if (!readFailed_) {
            // Only the first failure in a row is logged, as every later read tries again.
            Log::settings().error("Cannot read the settings file; the settings stay as they are: {}",
                                  pub(error.description()));
        }
        readFailed_ = true;
    }
}

void UserDefaults::refreshForReadLocked() const {
    auto* held = heldReadsOf(this);
    if (held && held->looked) return;
    refreshLocked();
    // Set even when the refresh failed, so the remaining reads of the group do not retry.
    if (held) held->looked = true;
}

void UserDefaults::loadLocked(const std::optional<FileState>& state) const {
    std::optional<std::string> contents;
    // The read comes before any field changes: if it throws, the values and flags stay as they
    // were. As `state` was taken earlier, a write landing in between shows up as a difference at
    // the next check.
    if (state) contents = files::readExistingFile(file_);
    loaded_ = true;
    readFailed_ = false;
    // Without contents the file counts as absent, whatever `state` said.
    loadedState_ = contents ? state : std::nullopt;
    damaged_.reset();
    if (!contents || contents->empty()) {
        replaceValuesLocked({});
    } else {
        decodeLocked(*contents);
    }
}

void UserDefaults::decodeLocked(const std::string& contents) const {
    const auto name = file_.filename().string();
    const auto parsed = json::parse(contents);
    if (!parsed || !parsed->is_object()) {
        Log::settings().error("The settings file {} is not a JSON object; the settings start empty and the "
                              "file is copied aside before it is next written",
                              pub(name));
        damaged_ = contents;
        replaceValuesLocked({});
        return;
    }
    PropertyList::Dictionary values;
    std::size_t skipped = 0;
    for (const auto& [key, member] : parsed->items()) {
        if (auto value = propertyListFromJson(member)) {
            values.emplace(key, std::move(*value));
        } else {
            Log::settings().error("The setting {} in {} is not a property list and is skipped", pub(key), pub(name));
            ++skipped;
        }
    }
    if (skipped > 0) {
        Log::settings().error("The settings file {} had {} unreadable entries; it is copied aside before it is "
                              "next written",
                              pub(name), pub(std::to_string(skipped)));
        damaged_ = contents;
    }
    replaceValuesLocked(std::move(values));
}

void UserDefaults::replaceValuesLocked(PropertyList::Dictionary values) const {
    // Replayed in the order they were made, so of two unsaved changes to one key the later wins.
    for (const auto& change : unsaved_) change(values);
    values_ = std::move(values);
}

void UserDefaults::saveLocked() {
    if (damaged_) {
        // If this copy throws, `damaged_` stays set and the original is not overwritten.
        const auto aside = files::writeBeside(file_, ".corrupt-" + utcStamp(), *damaged_);
        Log::settings().error("The damaged settings file {} was kept as {}", pub(file_.filename()),
                              pub(aside.filename()));
        damaged_.reset();
    }
    files::atomicWrite(file_, json::dumpPretty(toJson(PropertyList(values_))) + "\n", 0600);
    // Records the file just written, so the next read does not reload this process's own write.
    loadedState_ = currentState(file_);
}

}  // namespace core
