#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/PropertyList.hpp"

namespace core {

/// The user's preferences: property-list values by key, kept in one JSON file (the form of
/// `toJson(PropertyList)`). Every change is one read-modify-write of the file under a lock on
/// its folder, written atomically (mode 0600, through a symbolic link to its target), so
/// processes sharing the file lose none of each other's changes. A change another process made
/// is picked up by the next read after the file changed.
///
/// Nothing stored is lost: a file that exists but cannot be read (no descriptor left, no
/// permission, a folder in its place) is reported and left alone; the defaults keep what they
/// had, and changes stay in memory (and are logged) until the file can be read and written
/// again. An entry that does not convert is skipped and reported while the rest loads; a file
/// that is not a JSON object reads as empty. Either way the damaged file is copied aside
/// ("<name>.corrupt-<time>") before it is first overwritten. Temporary files of interrupted
/// writes are removed when the defaults are created. Safe to use from any thread.
class UserDefaults final {
  public:
    using Change = std::function<void(PropertyList::Dictionary&)>;

    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The defaults of this user, created on first use over `standardFile()`.
    static const std::shared_ptr<UserDefaults>& standard();
    /// $XDG_CONFIG_HOME/QuorinAction/defaults.json (~/.config when the variable is unset).
    static std::filesystem::path standardFile();

    const std::filesystem::path& file() const { return file_; }

    std::optional<PropertyList> object(const std::string& key) const;
    PropertyList::Dictionary dictionaryRepresentation() const;
    /// Runs `reads`, whose reads on this thread look at the file once, at the first of them,
    /// rather than each checking it again: they see one version of the file (and this
    /// process's own changes). For a reader of many values at once (the settings dump).
    /// Changes still read the file first.
    void readTogether(const std::function<void()>& reads) const;

    /// Stores the object; nothing removes the key.
    void set(std::optional<PropertyList> object, const std::string& key);
    void removeObject(const std::string& key);
    /// Applies `change` to the current values (the file's, read under the folder lock) and
    /// writes the file once. When the file cannot be read or written the change is kept in
    /// memory, logged, and applied again over the file's values once it can; `change` must
    /// therefore hold no references to state that may go away.
    void update(Change change);

    /// From now on a change is applied to the values in memory (and again over every reload of
    /// the file) but never written, and no folder is created: for a process that only reports
    /// what it finds (the settings dump), whose loads may still record what they noticed.
    void keepChangesInMemory();

  private:
    struct FileState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};

        bool operator==(const FileState& other) const;
    };

    static std::optional<FileState> currentState(const std::filesystem::path& file);
    void removeStaleTemporaries() const;
    void refreshLocked() const;
    /// As `refreshLocked`, once per `readTogether` on this thread.
    void refreshForReadLocked() const;
    void loadLocked(const std::optional<FileState>& state) const;
    void decodeLocked(const std::string& contents) const;
    void replaceValuesLocked(PropertyList::Dictionary values) const;
    void saveLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable PropertyList::Dictionary values_;
    mutable bool loaded_ = false;
    // The last read failed: every read tries again, and no write replaces the file.
    mutable bool readFailed_ = false;
    // What the file looked like when last read or written; nothing when it did not exist.
    mutable std::optional<FileState> loadedState_;
    // The contents of a damaged file, copied aside before the file is first overwritten.
    mutable std::optional<std::string> damaged_;
    // Changes not yet written, in order; applied again over every reload.
    std::vector<Change> unsaved_;
    bool inMemoryOnly_ = false;
};

}  // namespace core
