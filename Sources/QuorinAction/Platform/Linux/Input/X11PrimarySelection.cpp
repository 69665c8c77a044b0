#include "QuorinAction/Platform/Linux/Input/X11PrimarySelection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Gleaner/PasteboardFlavor.hpp"
#include "QuorinAction/Platform/Linux/Input/X11SelectionTransfer.hpp"

namespace app {
namespace {

core::RunningApplication process(pid_t pid, std::optional<std::string> bundleIdentifier) {
    core::RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = std::move(bundleIdentifier);
    return application;
}

}  // namespace

std::shared_ptr<X11PrimarySelection> X11PrimarySelection::open(std::shared_ptr<WindowIdentityResolver> identities) {
    auto connection = X11Connection::open();
    if (!connection) return nullptr;
    return std::shared_ptr<X11PrimarySelection>(new X11PrimarySelection(std::move(connection), std::move(identities)));
}

X11PrimarySelection::X11PrimarySelection(std::unique_ptr<X11Connection> connection,
                                         std::shared_ptr<WindowIdentityResolver> identities)
    : connection_(std::move(connection)), identities_(std::move(identities)) {
    Display* display = connection_->display();
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    property_ = XInternAtom(display, "_VELLOQ_PRIMARY", False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &fixesEventBase_, &errorBase)) {
        int major = 0, minor = 0;
        XFixesQueryVersion(display, &major, &minor);
        XFixesSelectSelectionInput(display, window_, XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    } else {
        fixesEventBase_ = -1;
    }
    XSync(display, False);
}

void X11PrimarySelection::takeNotifications() {
    Display* display = connection_->display();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        take(event);
    }
}

void X11PrimarySelection::take(const XEvent& event) {
    owners_.take(event);
    if (fixesEventBase_ < 0 || event.type != fixesEventBase_ + XFixesSelectionNotify) return;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != XA_PRIMARY) return;
    if (notify.owner != notifiedOwner_) ++ownerSwitches_;
    // The server's time of the change, whatever time the owner claimed for it.
    notifiedOwner_ = notify.owner;
    notifiedTime_ = static_cast<std::uint32_t>(notify.timestamp);
}

X11PrimarySelection::~X11PrimarySelection() {
    const auto lock = connection_->lock();
    XDestroyWindow(connection_->display(), window_);
}

std::pair<std::optional<std::string>, X11Windows::WindowId> X11PrimarySelection::ownerIdentifier(
    X11Windows::WindowId owner, pid_t pid) {
    if (!identities_) return {std::nullopt, 0};
    Display* display = connection_->display();
    // The managed window found for this owner before answers without the stacking list while it
    // still belongs to the owner's process (its answer is forgotten when it goes or changes).
    if (const auto* managed = pid > 0 ? hiddenOwners_.find(owner) : nullptr) {
        if (auto application = identities_->applicationOfLocked(display, *managed);
            application && application->processIdentifier == pid && application->bundleIdentifier) {
            return {application->bundleIdentifier, *managed};
        }
        hiddenOwners_.erase(owner);
    }
    auto own = identities_->applicationOfLocked(display, owner);
    if (pid <= 0) return {own ? own->bundleIdentifier : std::nullopt, 0};
    // Toolkits own selections with a hidden window that carries no names, or other names than
    // the window the user works in (GTK 4 names it after the program, not the application id):
    // the application is the one of a managed window of the same process, as the frontmost
    // application is.
    const auto clients = X11Windows::clientListStacking(display);
    if (own && own->bundleIdentifier && std::find(clients.begin(), clients.end(), owner) != clients.end()) {
        hiddenOwners_.put(owner, owner);
        return {own->bundleIdentifier, owner};
    }
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (X11Windows::processOf(display, *it) != pid) continue;
        if (auto application = identities_->applicationOfLocked(display, *it); application && application->bundleIdentifier) {
            hiddenOwners_.put(owner, *it);
            return {application->bundleIdentifier, *it};
        }
    }
    return {own ? own->bundleIdentifier : std::nullopt, 0};
}

std::optional<gleaner::PrimarySelection> X11PrimarySelection::read() {
    const auto lock = connection_->lock();
    Display* display = connection_->display();
    const auto deadline = X11SelectionTransfer::after(timeout);
    if (auto known = readKnownOwner(display, deadline)) return std::move(*known);
    return readAskingOwner(display, deadline);
}

std::optional<gleaner::PrimarySelection> X11PrimarySelection::transfer(Display* display,
                                                                      X11SelectionTransfer::Clock::time_point deadline) {
    // Events met while an answer is awaited count at once: an owner that took PRIMARY again
    // before it answered (a selection still growing) answers with the new selection, whose time
    // is that change's.
    const auto unrelated = [this](const XEvent& event) { take(event); };
    const auto convert = [&](Atom target) {
        return X11SelectionTransfer::convert(display, window_, XA_PRIMARY, target, property_, deadline, timeout,
                                             sizeCap, unrelated);
    };
    auto text = convert(XInternAtom(display, "UTF8_STRING", False));
    if (!text) text = convert(XA_STRING);
    if (!text || text->format != 8) return std::nullopt;
    gleaner::PrimarySelection selection;
    if (text->type == XA_STRING) {
        auto decoded = gleaner::RichTextCoding::string(text->bytes);
        if (!decoded) return std::nullopt;
        selection.text = std::move(*decoded);
    } else {
        selection.text = std::move(text->bytes);
    }
    return selection;
}

std::optional<std::optional<gleaner::PrimarySelection>> X11PrimarySelection::readKnownOwner(
    Display* display, X11SelectionTransfer::Clock::time_point deadline) {
    if (fixesEventBase_ < 0 || !identities_) return std::nullopt;
    // The notifications that have arrived, without a round trip: the owner they name and the
    // answers kept for it stand as of the last change the server told this connection about.
    takeNotifications();
    const Window owner = notifiedOwner_;
    if (owner == None) return std::nullopt;
    const std::uint64_t generation = identities_->generation();
    const auto* found = owners_.find(owner, generation);
    // Only a foreign owner named before is asked at once; this process's own selection never is.
    if (!found || found->processIdentifier <= 0 || found->processIdentifier == getpid() ||
        !found->bundleIdentifier) {
        return std::nullopt;
    }
    const std::optional<std::string> bundleIdentifier = found->bundleIdentifier;
    const std::uint64_t switchesBefore = ownerSwitches_;
    auto selection = transfer(display, deadline);
    // The property's reply came after the events of every change before it: the owner and what
    // names it are confirmed after the read, as a read that asks for the owner first confirms
    // them before. Another owner meanwhile, or a change to what named this one, and the read
    // asks the server who owns PRIMARY.
    takeNotifications();
    if (ownerSwitches_ != switchesBefore || notifiedOwner_ != owner || !owners_.find(owner, generation)) {
        return std::nullopt;
    }
    if (!selection) return std::optional<gleaner::PrimarySelection>();
    selection->ownerTimestamp = notifiedTime_;
    selection->ownerBundleIdentifier = bundleIdentifier;
    return selection;
}

std::optional<gleaner::PrimarySelection> X11PrimarySelection::readAskingOwner(
    Display* display, X11SelectionTransfer::Clock::time_point deadline) {
    using namespace X11SelectionTransfer;
    const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
    // The reply came after every notification of changes before it, and after every change to
    // the windows the kept owners were read from.
    takeNotifications();
    if (owner == None) return std::nullopt;
    const std::uint64_t generation = identities_ ? identities_->generation() : 0;
    std::optional<core::RunningApplication> kept;
    if (const auto* found = owners_.find(owner, generation)) kept = *found;
    const std::uint64_t changesBefore = owners_.changes();
    // Watched before anything is read from it: the requests go in order.
    if (!kept) owners_.watch(display, owner);
    const pid_t pid = kept ? kept->processIdentifier : X11Windows::processOf(display, owner).value_or(0);
    if (pid == getpid()) {
        if (!kept) {
            takeNotifications();
            owners_.put(display, owner, process(pid, std::nullopt), {owner}, generation, changesBefore);
        }
        return std::nullopt;
    }

    auto read = transfer(display, deadline);
    if (!read) return std::nullopt;
    gleaner::PrimarySelection& selection = *read;
    if (fixesEventBase_ >= 0 && notifiedOwner_ == owner) {
        selection.ownerTimestamp = notifiedTime_;
    } else {
        const Atom timestamp = XInternAtom(display, "TIMESTAMP", False);
        const auto unrelated = [this](const XEvent& event) { take(event); };
        if (const auto time = convert(display, window_, XA_PRIMARY, timestamp, property_, deadline, timeout,
                                      sizeCap, unrelated);
            time && time->format == 32 && time->bytes.size() >= 4 &&
            (time->type == XA_INTEGER || time->type == timestamp)) {
            std::memcpy(&selection.ownerTimestamp, time->bytes.data(), 4);
        }
    }
    if (kept && kept->bundleIdentifier) {
        selection.ownerBundleIdentifier = kept->bundleIdentifier;
        return read;
    }
    const auto [bundleIdentifier, managed] = ownerIdentifier(owner, pid);
    selection.ownerBundleIdentifier = bundleIdentifier;
    // Kept only when a managed window named it, as the hidden owners are; the managed window
    // is watched too, and named again once that is in effect on the server.
    if (!bundleIdentifier || managed == 0 || pid <= 0 || !identities_) return read;
    if (managed != owner) {
        owners_.watch(display, managed);
        const auto again = identities_->applicationOfLocked(display, managed);
        if (!again || again->processIdentifier != pid || again->bundleIdentifier != bundleIdentifier)
            return read;
    }
    takeNotifications();  // a change while it was read: not kept
    owners_.put(display, owner, process(pid, bundleIdentifier), {owner, managed}, generation, changesBefore);
    return read;
}

}  // namespace app
