#include "Core/System/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

// Serialises read-modify-write cycles of processes sharing the file (the application and its
// command line), so one does not write back a copy that lacks the other's change.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

std::string utcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(buffer, length);
}

}  // namespace

bool UserDefaults::FileState::operator==(const FileState& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

const std::shared_ptr<UserDefaults>& UserDefaults::standard() {
    static const std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(standardFile());
    return defaults;
}

std::filesystem::path UserDefaults::standardFile() {
    return files::configHome() / "QuorinAction" / "defaults.json";
}

std::optional<PropertyList> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return values_;
}

void UserDefaults::set(std::optional<PropertyList> object, const std::string& key) {
    std::lock_guard lock(mutex_);
    try {
        files::createDirectories(file_.parent_path(), 0700);
    } catch (const Error& error) {
        Log::settings().error("Cannot create the settings folder: {}", pub(error.description()));
    }
    FolderLock folderLock(file_.parent_path());
    refreshLocked();
    if (object) {
        values_.insert_or_assign(key, std::move(*object));
    } else {
        values_.erase(key);
    }
    saveLocked();
}

void UserDefaults::removeObject(const std::string& key) { set(std::nullopt, key); }

std::optional<UserDefaults::FileState> UserDefaults::currentState(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void UserDefaults::refreshLocked() const {
    const auto state = currentState(file_);
    if (loaded_ && state == loadedState_) return;
    loadLocked(state);
}

void UserDefaults::loadLocked(const std::optional<FileState>& state) const {
    loaded_ = true;
    loadedState_ = state;
    values_.clear();
    if (!state) return;

    const auto contents = files::readFile(file_);
    if (!contents) {
        // Gone between the stat and the read: the next read looks again.
        if (!std::filesystem::exists(file_))
            loadedState_.reset();
        else
            setAsideLocked("cannot be read");
        return;
    }
    if (contents->empty()) return;
    const auto parsed = json::parse(*contents);
    if (!parsed || !parsed->is_object()) {
        setAsideLocked("is not a JSON object");
        return;
    }
    auto values = propertyListFromJson(*parsed);
    if (!values || !values->is<PropertyList::Dictionary>()) {
        setAsideLocked("holds a value that is not a property list");
        return;
    }
    values_ = std::move(*values->getIf<PropertyList::Dictionary>());
}

void UserDefaults::setAsideLocked(const char* reason) const {
    values_.clear();
    auto aside = file_;
    aside += ".corrupt-" + utcStamp();
    std::error_code ec;
    if (std::filesystem::exists(aside, ec)) aside += "-" + files::uniqueSuffix();
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
        Log::settings().error("The settings file {} {} and could not be set aside: {}", pub(file_.filename()),
                              pub(reason), pub(std::strerror(errno)));
    } else {
        Log::settings().error("The settings file {} {}; it was kept as {} and the settings start empty",
                              pub(file_.filename()), pub(reason), pub(aside.filename()));
    }
    loadedState_ = currentState(file_);
}

void UserDefaults::saveLocked() {
    try {
        files::atomicWrite(file_, json::dumpPretty(toJson(PropertyList(values_))) + "\n", 0600);
        loadedState_ = currentState(file_);
    } catch (const Error& error) {
        Log::settings().error("Cannot write the settings file: {}", pub(error.description()));
    }
}

}  // namespace core
