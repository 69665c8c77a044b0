#include "QuorinAction/Extensions/FolderEventTicker.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <system_error>
#include <unordered_set>

#include "Core/Log.hpp"
#include "Core/System/Task.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t contentEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_DONT_FOLLOW | IN_ONLYDIR;
// On the parent of a folder not made yet: only its arrival matters.
constexpr std::uint32_t arrivalEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Polls after the last event: the watcher's change is one seen by two polls in a row.
constexpr int pollsAfterAChange = 2;

/// File systems whose changes may come from elsewhere, which inotify never hears of.
bool reportsEveryChange(const fs::path& folder) {
    fs::path existing = folder;
    std::error_code error;
    while (!existing.empty() && !fs::exists(existing, error)) existing = existing.parent_path();
    struct statfs info {};
    if (existing.empty() || ::statfs(existing.c_str(), &info) != 0) return true;
    switch (static_cast<std::uint64_t>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB 2
        case 0x65735546:  // FUSE
        case 0x01021997:  // 9P
        case 0x73757245:  // Coda
        case 0x5346414F:  // AFS
        case 0x00C36400:  // Ceph
            return false;
        default: return true;
    }
}

/// The watches of one worker: the folder and every folder under it, or the nearest existing
/// parent while the folder is missing.
class Watches {
public:
    Watches(int events, fs::path folder) : events_(events), folder_(std::move(folder)) {}

    /// Watches what exists now (a watch already there is kept); false when the kernel would not
    /// give another watch.
    bool refresh() {
        std::error_code error;
        if (!fs::is_directory(folder_, error)) return watchParent();
        if (parent_) {
            ::inotify_rm_watch(events_, *parent_);
            parent_.reset();
        }
        if (!add(folder_, contentEvents)) return false;
        fs::recursive_directory_iterator walk(folder_, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (walk->is_directory(error) && !walk->is_symlink(error) && !add(walk->path(), contentEvents)) return false;
        }
        return true;
    }

private:
    bool watchParent() {
        fs::path parent = folder_.parent_path();
        std::error_code error;
        while (!parent.empty() && !fs::is_directory(parent, error)) parent = parent.parent_path();
        if (parent.empty()) return true;
        const int watch = ::inotify_add_watch(events_, parent.c_str(), arrivalEvents);
        if (watch < 0) return errno != ENOSPC && errno != ENOMEM;
        if (parent_ && *parent_ != watch) ::inotify_rm_watch(events_, *parent_);
        parent_ = watch;
        return true;
    }

    bool add(const fs::path& path, std::uint32_t mask) {
        // A folder gone between the listing and the watch is simply not watched.
        return ::inotify_add_watch(events_, path.c_str(), mask) >= 0 || (errno != ENOSPC && errno != ENOMEM);
    }

    int events_;
    fs::path folder_;
    std::optional<int> parent_;
};

/// Reads every event waiting; false when there was none.
bool drain(int events) {
    alignas(struct inotify_event) std::array<char, 4096> buffer{};
    bool any = false;
    for (;;) {
        const ssize_t length = ::read(events, buffer.data(), buffer.size());
        if (length > 0) {
            any = true;
            continue;
        }
        if (length < 0 && errno == EINTR) continue;
        return any;
    }
}

}  // namespace

std::unique_ptr<FolderEventTicker> FolderEventTicker::make(std::filesystem::path folder) {
    if (!reportsEveryChange(folder)) {
        core::Log::extensions().info("The extensions folder is on a file system that does not report changes: polled");
        return nullptr;
    }
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(events);
        return nullptr;
    }
    return std::unique_ptr<FolderEventTicker>(
        new FolderEventTicker(std::move(folder), std::make_shared<Descriptors>(events, wake)));
}

FolderEventTicker::Descriptors::~Descriptors() {
    ::close(events);
    ::close(wake);
}

FolderEventTicker::FolderEventTicker(std::filesystem::path folder, std::shared_ptr<Descriptors> descriptors)
    : folder_(std::move(folder)), descriptors_(std::move(descriptors)) {}

void FolderEventTicker::start(std::chrono::milliseconds interval, std::chrono::milliseconds leeway,
                              std::function<void()> poll) {
    workers_.start("Extensions watch", [fds = descriptors_, folder = folder_, interval, leeway,
                                        poll = std::move(poll)] {
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(leeway.count()) * 1'000'000UL, 0, 0, 0);
        const auto stop = core::Task::current();
        const std::stop_callback wakeOnStop(stop, [fds] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fds->wake, &one, sizeof one);
        });
        Watches watches(fds->events, folder);
        // Once the kernel gives no more watches, a change could go unheard: a clock from then on.
        bool everyInterval = false;
        const auto watch = [&] {
            if (everyInterval || watches.refresh()) return;
            everyInterval = true;
            core::Log::extensions().notice("No more file watches for the extensions folder: polled every {} ms",
                                           interval.count());
        };
        watch();
        poll();
        int pollsDue = 0;
        for (;;) {
            std::array<pollfd, 2> ready{{{fds->events, POLLIN, 0}, {fds->wake, POLLIN, 0}}};
            const bool timed = everyInterval || pollsDue > 0;
            const int count = ::poll(ready.data(), ready.size(), timed ? static_cast<int>(interval.count()) : -1);
            if (stop.stop_requested()) return;
            if (count < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (count > 0 && drain(fds->events)) {
                // New folders get their watches at once; the poll waits for the events to settle.
                watch();
                pollsDue = pollsAfterAChange;
                continue;
            }
            poll();
            if (pollsDue > 0) --pollsDue;
        }
    });
}

}  // namespace app
