#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/PropertyList.hpp"

namespace core {

/// The user's preferences: property-list values by key, kept in one JSON file (the form of
/// `toJson(PropertyList)`). Every change is written at once, atomically, mode 0600, in a folder
/// created 0700. A change another process made to the file is picked up by the next read after
/// the file changed. A damaged file is renamed aside ("<name>.corrupt-<time>"), logged, and the
/// defaults start empty; it is never overwritten. Safe to use from any thread.
class UserDefaults final {
  public:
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

    /// Stores the object; nothing removes the key. A failed write is logged and the value is
    /// kept in memory until the file changes again.
    void set(std::optional<PropertyList> object, const std::string& key);
    void removeObject(const std::string& key);

  private:
    struct FileState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};

        bool operator==(const FileState& other) const;
    };

    static std::optional<FileState> currentState(const std::filesystem::path& file);
    void refreshLocked() const;
    void loadLocked(const std::optional<FileState>& state) const;
    void setAsideLocked(const char* reason) const;
    void saveLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable PropertyList::Dictionary values_;
    mutable bool loaded_ = false;
    // What the file looked like when last read or written; nothing when it did not exist.
    mutable std::optional<FileState> loadedState_;
};

}  // namespace core
