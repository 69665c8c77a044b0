/*
 * Publishes, reads and watches the X11 CLIPBOARD selection over two connections to the same
 * server. A serving thread owns the `serve` connection: it takes ownership for a write, answers
 * other programs' requests from memory and counts change notices, while callers read foreign
 * content through `read` under `readMutex`. A write is queued to that thread and returns once its
 * own notice has been counted or a second has passed. Those counts link writes to the deliveries
 * recorded for them, which is how a caller can wait for a paste. Where both locks are held,
 * `readMutex` is taken before `mutex`.
 */
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <set>

#include "Core/System/Error.hpp"
#include "Core/System/Task.hpp"
#include "Gleaner/AppMatching.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "QuorinAction/Platform/Linux/Input/X11SelectionTransfer.hpp"

namespace app {

using gleaner::ClipboardContents;
using gleaner::ClipboardOwner;
using gleaner::ClipboardRepresentation;
using gleaner::PasteboardItem;
namespace PasteboardTypes = gleaner::PasteboardTypes;

namespace {

using X11SelectionTransfer::after;
using X11SelectionTransfer::Clock;
using X11SelectionTransfer::nextEvent;

void log(const std::string& message) { gleaner::GleanerLogging::log(message); }

// Xlib's default error handler ends the process; a requestor window that vanished in the middle
// of a transfer must not. Errors of these connections are ignored, others go to the previous
// handler.
std::mutex errorMutex;
// A function-local static, so the set is built at its first use. `errorMutex` must be held while
// the returned reference is used.
std::set<Display*>& ownDisplays() {
    static std::set<Display*> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
    {
        const std::scoped_lock lock(errorMutex);
        if (ownDisplays().contains(display)) return 0;
    }
    // Called with `errorMutex` released, since the previous handler is foreign code that may take
    // long or never return.
    return previousHandler ? previousHandler(display, event) : 0;
}

void registerDisplay(Display* display) {
    // The handler is one per process, not per connection, so it is installed once. A second
    // installation would store `onXError` as its own previous handler and recurse on a foreign
    // display's error.
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = XSetErrorHandler(&onXError); });
    const std::scoped_lock lock(errorMutex);
    ownDisplays().insert(display);
}

void unregisterDisplay(Display* display) {
    const std::scoped_lock lock(errorMutex);
    ownDisplays().erase(display);
}

std::string processName(pid_t pid) {
    if (pid <= 0) return {};
    // The kernel keeps at most 15 characters in `comm`, so a longer program name comes back cut. A
    // process that has ended gives an empty name, because the file cannot be opened.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

/// The process of the client that created `window`, through XRes; 0 when it cannot be told.
pid_t windowProcess(Display* display, Window window) {
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    pid_t pid = 0;
    // On failure `pid` stays 0, which `processName` turns into an empty name. The value list
    // belongs to the caller after success and is released below.
    if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count; ++i) {
            if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[i]);
        }
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

}  // namespace

// State behind the clipboard object. Once the thread has started, `serve` is used by that thread
// alone until it is joined, and `read` by whoever holds `readMutex`, so neither connection sees
// two threads at once.
struct X11Clipboard::Impl {
    using Representations = std::vector<ClipboardRepresentation>;

    // One large item on its way to a requestor in pieces. It shares ownership of the content, so a
    // later write that replaces `served` leaves the bytes of a running transfer unchanged.
    // `offset` is the next byte to write.
    struct Transfer {
        Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        int format = 8;
        std::shared_ptr<const Representations> source;
        std::size_t index = 0;
        std::size_t offset = 0;
    };
    // A type handed to a requestor, with the change count of the write it came from.
    struct Delivery {
        std::uint64_t generation = 0;
        std::string type;
    };

    Display* serve = nullptr;
    Window serveWindow = 0;
    Display* read = nullptr;
    Window readWindow = 0;
    int fixesEvent = 0;
    // An eventfd polled beside the X socket, so that queued tasks and shutdown can interrupt the
    // thread's sleep.
    int wakeFd = -1;
    // Largest number of data bytes written in one property change. XMaxRequestSize counts 4-byte
    // units, so using its number as bytes gives the quarter: 65535 units are 262140 bytes, and the
    // chunk becomes 65535 bytes.
    std::size_t chunk = 0;
    Atom clipboard = 0, targets = 0, timestamp = 0, incr = 0, transferProperty = 0, timeProperty = 0,
         manager = 0, saveTargets = 0;
    std::thread thread;

    // Shared with the serving thread, under `mutex`.
    std::mutex mutex;
    // Signalled after a new count, a new delivery or a cancelled wait; waiters test their own
    // condition again.
    std::condition_variable changed;
    // Clipboard changes noticed since opening, this object's own writes included.
    std::uint64_t count = 0;
    bool stopping = false;
    std::deque<std::function<void()>> tasks;
    // Never null and never edited in place: a write swaps in a new list, so a copied pointer stays
    // a consistent snapshot. It remains set after ownership is lost, so `owning` must be checked
    // before serving from it.
    std::shared_ptr<const Representations> served = std::make_shared<Representations>();
    // Server time at which ownership was taken. Requests dated earlier are refused, and it is the
    // answer to the TIMESTAMP target.
    Time ownTime = 0;
    bool owning = false;
    Time pendingSelfTime = 0;  // the time of a write whose own notification is still to come
    // The value of `count` given to the latest recognised write; deliveries are stamped with it.
    std::uint64_t servedGeneration = 0;
    // Counts of the last 64 recognised writes, in ascending order because `count` only grows.
    // `waitForDelivery` relies on that order.
    std::vector<std::uint64_t> writeGenerations;
    std::vector<Delivery> deliveries;

    // The serving thread's own.
    std::vector<Transfer> transfers;

    // The reading connection, under `readMutex`.
    std::mutex readMutex;

    // Separate from the other two locks because both the serving thread and readers use the atom
    // tables. Atoms belong to the server, so a value interned on one connection holds on the
    // other.
    std::mutex atomMutex;
    std::map<std::string, Atom> atoms;
    std::map<Atom, std::string> names;

    Atom atom(Display* display, const std::string& name) {
        const std::scoped_lock lock(atomMutex);
        if (const auto it = atoms.find(name); it != atoms.end()) return it->second;
        const Atom value = XInternAtom(display, name.c_str(), False);
        atoms[name] = value;
        names[value] = name;
        return value;
    }

    std::string atomName(Display* display, Atom value) {
        {
            const std::scoped_lock lock(atomMutex);
            if (const auto it = names.find(value); it != names.end()) return it->second;
        }
        // The lock is not held during this round trip. Two threads may ask for the same atom
        // together, and both then store the same name.
        char* raw = XGetAtomName(display, value);
        std::string name = raw ? raw : "";
        if (raw) XFree(raw);
        const std::scoped_lock lock(atomMutex);
        names[value] = name;
        atoms[name] = value;
        return name;
    }

    void wake() const {
        const std::uint64_t one = 1;
        // The result can be ignored: a non-blocking eventfd refuses the write only when its
        // counter is full, and then it is readable already and the thread wakes anyway.
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    /// Runs `task` on the serving thread and waits for it.
    void onServingThread(const std::function<void()>& task) {
        std::promise<void> done;
        {
            const std::scoped_lock lock(mutex);
            // Capturing `task` and `done` by reference works because the caller stays blocked
            // until the promise is set. Calling this from the serving thread, or with `mutex`
            // held, would deadlock.
            tasks.push_back([&] {
                task();
                done.set_value();
            });
        }
        wake();
        done.get_future().wait();
    }

    // MARK: Serving thread

    void run() {
        pollfd fds[2] = {{ConnectionNumber(serve), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (true) {
            std::deque<std::function<void()>> due;
            {
                const std::scoped_lock lock(mutex);
                // Queued tasks are finished before the thread stops, since each has a caller
                // waiting for its promise.
                if (stopping && tasks.empty()) break;
                due.swap(tasks);
            }
            // Tasks run without `mutex`, which they lock themselves.
            for (auto& task : due) task();
            // Events are drained through Xlib, not by watching the socket alone: a task's round
            // trip may already have moved events into Xlib's queue, where `poll` cannot see them.
            while (XPending(serve) > 0) {
                XEvent event;
                XNextEvent(serve, &event);
                handle(event);
            }
            XFlush(serve);
            {
                const std::scoped_lock lock(mutex);
                if (!tasks.empty() || stopping) continue;
            }
            // Checked again because flushing can also read incoming events into the queue.
            // Sleeping now would leave them unanswered until something else arrived.
            if (XPending(serve) > 0) continue;
            fds[0].revents = fds[1].revents = 0;
            poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                // Reading resets the counter, otherwise `poll` would return at once forever. Three
                // wakes give one read of 3 and one pass, which is enough because the loop takes
                // all queued tasks together.
                std::uint64_t value = 0;
                [[maybe_unused]] const auto got = ::read(wakeFd, &value, sizeof value);
            }
        }
    }

    void handle(XEvent& event) {
        // XFixes event numbers are assigned by the server at run time, so they cannot be case
        // labels in the switch below.
        if (event.type == fixesEvent + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.selection != clipboard) return;
            {
                const std::scoped_lock lock(mutex);
                ++count;
                // A write is recognised by the server time it claimed ownership with. With `count`
                // at 7 and a matching notice, the count becomes 8 and 8 is stored as that write's
                // generation. A notice with another time only raises the count.
                if (pendingSelfTime != 0 && notify.selection_timestamp == pendingSelfTime) {
                    pendingSelfTime = 0;
                    servedGeneration = count;
                    writeGenerations.push_back(count);
                    if (writeGenerations.size() > 64) writeGenerations.erase(writeGenerations.begin());
                }
            }
            changed.notify_all();
            return;
        }
        switch (event.type) {
            case SelectionRequest: serveRequest(event.xselectionrequest); break;
            case SelectionClear:
                if (event.xselectionclear.selection == clipboard) {
                    const std::scoped_lock lock(mutex);
                    owning = false;
                }
                break;
            case PropertyNotify:
                // Only deletions move a transfer on; the pieces written here raise the same event
                // with the state PropertyNewValue.
                if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty.window, event.xproperty.atom);
                break;
            default: break;
        }
    }

    /// Asked for each transfer, never remembered by window: the server gives a quitting client's
    /// ids to the next client, which may be a clipboard manager.
    std::string requestorName(Window requestor) { return processName(windowProcess(serve, requestor)); }

    // Answers one request for the content: the data goes into a property on the requestor's
    // window, then a SelectionNotify tells it where to look. A reply whose property is still None
    // is a refusal, so each path that writes data must set it.
    void serveRequest(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Old clients may leave the property out; by the ICCCM convention the target atom then
        // names it.
        const Atom property = request.property == None ? request.target : request.property;

        std::shared_ptr<const Representations> data;
        bool serving = false;
        Time since = 0;
        std::uint64_t generation = 0;
        std::optional<std::string> delivered;
        {
            const std::scoped_lock lock(mutex);
            data = served;
            serving = owning;
            since = ownTime;
            generation = servedGeneration;
        }
        // With ownership since 5000, a request dated 4900 was meant for the previous owner and is
        // refused, while 5000 or CurrentTime is served.
        if (request.selection == clipboard && serving && (request.time == CurrentTime || request.time >= since)) {
            if (request.target == targets) {
                // Xlib takes 32-bit property data as an array of `long`, even where a `long` has
                // 64 bits, so the atoms are not stored as 4-byte values.
                std::vector<long> list{static_cast<long>(targets), static_cast<long>(timestamp)};
                for (const auto& representation : *data) list.push_back(static_cast<long>(atom(serve, representation.type)));
                XChangeProperty(serve, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.property = property;
            } else if (request.target == timestamp) {
                const long time = static_cast<long>(since);
                XChangeProperty(serve, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&time), 1);
                reply.property = property;
            } else {
                const std::string name = atomName(serve, request.target);
                for (std::size_t i = 0; i < data->size(); ++i) {
                    if ((*data)[i].type != name) continue;
                    send(data, i, request.requestor, property);
                    reply.property = property;
                    // A clipboard manager gets the data like other requestors, but its read is not
                    // recorded, so it cannot end a wait for a paste.
                    if (!gleaner::AppMatching::isClipboardManager(requestorName(request.requestor))) {
                        delivered = name;
                    }
                    break;
                }
            }
        }
        XSendEvent(serve, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(serve);
        // Counted only once the requestor has been told: a waiter that restores the clipboard
        // or posts the next paste must not overtake this reply.
        if (delivered) {
            {
                const std::scoped_lock lock(mutex);
                deliveries.push_back({generation, std::move(*delivered)});
                // Keeps the latest 256 deliveries; older ones can no longer satisfy a wait.
                if (deliveries.size() > 256) deliveries.erase(deliveries.begin());
            }
            changed.notify_all();
        }
    }

    // Hands one representation to a requestor, whole if it fits in a chunk, otherwise by the INCR
    // protocol. It returns after announcing a large item; `continueTransfer` sends the bytes
    // later.
    void send(const std::shared_ptr<const Representations>& source, std::size_t index, Window requestor, Atom property) {
        const ClipboardRepresentation& representation = (*source)[index];
        const int format = representation.format == 16 || representation.format == 32 ? representation.format : 8;
        // An empty `encoding` means that the property type equals the target name, the same
        // convention `convert` uses when reading.
        const Atom type = atom(serve, representation.encoding.empty() ? representation.type : representation.encoding);
        if (representation.data.size() > chunk) {
            // Too large for one request: the requestor takes it in pieces, each piece written once
            // it deleted the previous one.
            XSelectInput(serve, requestor, PropertyChangeMask);
            const long size = static_cast<long>(representation.data.size());
            // Announced after the requestor's property events were selected, so that its first
            // deletion cannot be missed. That deletion, of the announcement itself, asks for the
            // piece at offset 0.
            XChangeProperty(serve, requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({requestor, property, type, format, source, index, 0});
            return;
        }
        writeProperty(requestor, property, type, format, representation.data);
    }

    void writeProperty(Window window, Atom property, Atom type, int format, std::string_view bytes) {
        if (format == 32) {
            // 32-bit items are held packed, 4 bytes each, and widened to the `long` array Xlib
            // expects: 12 bytes become 3 values. The copy through `memcpy` avoids an unaligned
            // read.
            std::vector<long> values(bytes.size() / 4);
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::uint32_t value = 0;
                std::memcpy(&value, bytes.data() + i * 4, 4);
                values[i] = static_cast<long>(value);
            }
            XChangeProperty(serve, window, property, type, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
            return;
        }
        // The length is given in items, not bytes: 10 bytes of format 16 are 5 items.
        XChangeProperty(serve, window, property, type, format, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size() / static_cast<std::size_t>(format / 8)));
    }

    // Writes the next piece after the requestor deleted the previous one. With a chunk of 65535,
    // 150000 bytes of format 8 go out as 65535, 65535 and 18930 bytes, then the empty piece.
    void continueTransfer(Window window, Atom property) {
        const auto it = std::find_if(transfers.begin(), transfers.end(),
                                     [&](const Transfer& t) { return t.requestor == window && t.property == property; });
        // Deletions that belong to no transfer end here, such as the one of the final empty piece,
        // whose transfer is already erased.
        if (it == transfers.end()) return;
        const std::string& bytes = (*it->source)[it->index].data;
        if (it->offset < bytes.size()) {
            const std::size_t unit = static_cast<std::size_t>(it->format / 8);
            // Rounded down to whole items so that none is split between pieces: with format 32, a
            // chunk of 65535 sends 65532 bytes.
            const std::size_t size = std::min(chunk / unit * unit, bytes.size() - it->offset);
            writeProperty(window, property, it->type, it->format, std::string_view(bytes).substr(it->offset, size));
            it->offset += size;
            return;
        }
        // The empty piece ends the transfer.
        XChangeProperty(serve, window, property, it->type, it->format, PropModeReplace, nullptr, 0);
        transfers.erase(it);
        // The event selection is per window, not per property, so it is dropped only after the
        // last transfer to that window.
        const bool more = std::any_of(transfers.begin(), transfers.end(), [&](const Transfer& t) { return t.requestor == window; });
        if (!more) XSelectInput(serve, window, NoEventMask);
    }

    /// A server time from a zero-length append to our own window; serving thread only.
    Time serverTime() {
        // Appending nothing leaves the property's content as it is, yet the server still sends a
        // PropertyNotify stamped with its time. A real time is needed because ownership taken with
        // CurrentTime could not be compared with request times.
        XChangeProperty(serve, serveWindow, timeProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        // Takes a property event of this window and leaves other events queued for `run`. It
        // blocks until the event arrives, which needs the PropertyChangeMask set in `open`.
        XWindowEvent(serve, serveWindow, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // MARK: Reading connection (callers hold readMutex)

    std::optional<ClipboardRepresentation> convert(Atom target, Clock::time_point deadline) {
        auto converted = X11SelectionTransfer::convert(read, readWindow, clipboard, target, transferProperty, deadline,
                                                       conversionTimeout, sizeCap);
        if (!converted) return std::nullopt;
        const Atom type = converted->type;
        const int format = converted->format;
        std::string bytes = std::move(converted->bytes);
        ClipboardRepresentation representation;
        representation.type = atomName(read, target);
        const std::string typeName = type == None ? representation.type : atomName(read, type);
        // Stored only when the owner answered with a type other than the target, so that a later
        // write of the same representation restores that type.
        if (typeName != representation.type) representation.encoding = typeName;
        representation.format = format == 0 ? 8 : format;
        representation.data = std::move(bytes);
        return representation;
    }

    std::vector<std::string> offeredTypes(Clock::time_point deadline, bool& ok) {
        // `ok` separates an owner that offers nothing usable (true, empty list) from one whose
        // list could not be read (false).
        ok = false;
        const auto list = convert(targets, deadline);
        if (!list || list->format != 32) return {};
        std::vector<std::string> types;
        // The atoms arrive packed at 4 bytes each; a shorter remainder is ignored. The owner's
        // order is kept, with meta targets and repeated names left out.
        for (std::size_t i = 0; i + 4 <= list->data.size(); i += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, list->data.data() + i, 4);
            std::string name = atomName(read, value);
            if (name.empty() || PasteboardTypes::isMetaTarget(name)) continue;
            if (std::find(types.begin(), types.end(), name) == types.end()) types.push_back(std::move(name));
        }
        ok = true;
        return types;
    }

    // The content held in memory if this object's window is the owner, else null. Reading it
    // directly saves a transfer from the process to itself, and the shared pointer outlives a
    // later write.
    std::shared_ptr<const Representations> ownContent(Window currentOwner) {
        if (currentOwner != serveWindow) return nullptr;
        const std::scoped_lock lock(mutex);
        return served;
    }
};

std::shared_ptr<X11Clipboard> X11Clipboard::open(const std::string& display) {
    auto impl = std::make_unique<Impl>();
    const char* name = display.empty() ? nullptr : display.c_str();
    impl->serve = XOpenDisplay(name);
    impl->read = impl->serve ? XOpenDisplay(name) : nullptr;
    if (!impl->serve || !impl->read) {
        if (impl->serve) XCloseDisplay(impl->serve);
        throw core::Error("X11Clipboard", 1, "The X display could not be opened.");
    }
    int fixesError = 0;
    if (!XFixesQueryExtension(impl->serve, &impl->fixesEvent, &fixesError)) {
        XCloseDisplay(impl->serve);
        XCloseDisplay(impl->read);
        throw core::Error("X11Clipboard", 2, "The X server lacks the XFixes extension.");
    }
    int major = 5;
    int minor = 0;
    XFixesQueryVersion(impl->serve, &major, &minor);
    // Registered before the windows are created, so that errors on either connection from here on
    // do not end the process.
    registerDisplay(impl->serve);
    registerDisplay(impl->read);
    for (auto [display_, window] : {std::pair{impl->serve, &impl->serveWindow}, std::pair{impl->read, &impl->readWindow}}) {
        // Neither window is ever mapped. One owns the selection and provides server times, the
        // other receives converted data; both need property events.
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        *window = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
    }
    impl->clipboard = impl->atom(impl->serve, "CLIPBOARD");
    impl->targets = impl->atom(impl->serve, "TARGETS");
    impl->timestamp = impl->atom(impl->serve, "TIMESTAMP");
    impl->incr = impl->atom(impl->serve, "INCR");
    impl->transferProperty = impl->atom(impl->serve, "_VELLOQ_CLIPBOARD");
    impl->timeProperty = impl->atom(impl->serve, "_VELLOQ_TIME");
    impl->manager = impl->atom(impl->serve, "CLIPBOARD_MANAGER");
    impl->saveTargets = impl->atom(impl->serve, "SAVE_TARGETS");
    // The two further masks count a change also when the owner's window is destroyed or its client
    // disconnects, where no new owner is set.
    XFixesSelectSelectionInput(impl->serve, impl->serveWindow, impl->clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(impl->serve, False);
    XSync(impl->read, False);
    // Pieces of at most a quarter of the largest request, so that a transfer never fails for size.
    impl->chunk = std::min<std::size_t>(256 * 1024, static_cast<std::size_t>(XMaxRequestSize(impl->serve)));
    impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The address stays valid when the unique pointer is moved into the clipboard object. The
    // thread starts last because `run` uses the window, atoms, chunk and eventfd set above.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Clipboard::~X11Clipboard() {
    // Must come before the thread is stopped: the manager fetches the content through it during
    // the handover.
    if (isOwner()) handOverToManager(1.0);
    {
        const std::scoped_lock lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    impl_->thread.join();
    // After the join, `serve` may be used from this thread. Both displays leave the set before
    // they are closed, since a later connection could get the same address and have its errors
    // swallowed.
    unregisterDisplay(impl_->serve);
    unregisterDisplay(impl_->read);
    XDestroyWindow(impl_->serve, impl_->serveWindow);
    XDestroyWindow(impl_->read, impl_->readWindow);
    XCloseDisplay(impl_->serve);
    XCloseDisplay(impl_->read);
    close(impl_->wakeFd);
}

std::uint64_t X11Clipboard::changeCount() {
    const std::scoped_lock lock(impl_->mutex);
    return impl_->count;
}

std::vector<std::string> X11Clipboard::types() {
    const std::scoped_lock lock(impl_->readMutex);
    // The server is asked for the owner each time, so a change whose notice has not been handled
    // yet is already respected.
    const Window current = XGetSelectionOwner(impl_->read, impl_->clipboard);
    if (current == None) return {};
    if (const auto own = impl_->ownContent(current)) {
        std::vector<std::string> out;
        for (const auto& representation : *own) out.push_back(representation.type);
        return out;
    }
    bool ok = false;
    return impl_->offeredTypes(after(conversionTimeout), ok);
}

std::optional<std::string> X11Clipboard::data(std::string_view type) {
    const std::scoped_lock lock(impl_->readMutex);
    const Window current = XGetSelectionOwner(impl_->read, impl_->clipboard);
    if (current == None) return std::nullopt;
    if (const auto own = impl_->ownContent(current)) {
        // For own content an unknown type returns at once, without a conversion that would have to
        // be refused first.
        for (const auto& representation : *own) {
            if (representation.type == type) return representation.data;
        }
        return std::nullopt;
    }
    auto representation = impl_->convert(impl_->atom(impl_->read, std::string(type)), after(conversionTimeout));
    if (!representation) return std::nullopt;
    return std::move(representation->data);
}

ClipboardContents X11Clipboard::contents() {
    const std::scoped_lock lock(impl_->readMutex);
    const Window current = XGetSelectionOwner(impl_->read, impl_->clipboard);
    if (current == None) return {};
    if (const auto own = impl_->ownContent(current)) {
        // An empty own list gives the same result as a clipboard without an owner.
        if (own->empty()) return {};
        return ClipboardContents{{PasteboardItem{*own}}, true};
    }
    // One budget for the whole read, so that a hung owner costs a bounded time.
    const auto deadline = after(2 * conversionTimeout);
    bool ok = false;
    const auto offered = impl_->offeredTypes(deadline, ok);
    // The false flag marks the content as incomplete, so a failed read is not mistaken for an
    // empty clipboard. The early returns in the loop use it too, with the representations read so
    // far.
    if (!ok) return ClipboardContents{{}, false};
    PasteboardItem item;
    std::size_t total = 0;
    for (const auto& type : offered) {
        // Never kept, and LibreOffice's costs as much to serve as its whole document.
        if (PasteboardTypes::isOwnerReference(type)) continue;
        auto representation = impl_->convert(impl_->atom(impl_->read, type), deadline);
        if (!representation) {
            log("clipboard: a type of the clipboard could not be read; the content is partial");
            return ClipboardContents{{std::move(item)}, false};
        }
        total += representation->data.size();
        // The cap applies to the sum of all types here, in addition to the limit passed to each
        // conversion. The representation that crosses it is left out.
        if (total > sizeCap) {
            log("clipboard: the content exceeds the size cap; the content is partial");
            return ClipboardContents{{std::move(item)}, false};
        }
        item.representations.push_back(std::move(*representation));
    }
    if (item.representations.empty()) return {};
    return ClipboardContents{{std::move(item)}, true};
}

void X11Clipboard::write(std::vector<PasteboardItem> items) {
    Impl::Representations representations;
    // Only the first item is published, without meta targets, which `serveRequest` answers itself.
    // If nothing remains, the write clears the clipboard.
    if (!items.empty()) {
        for (auto& representation : items.front().representations) {
            if (!PasteboardTypes::isMetaTarget(representation.type)) representations.push_back(std::move(representation));
        }
    }
    auto content = std::make_shared<const Impl::Representations>(std::move(representations));
    Impl& impl = *impl_;
    impl.onServingThread([&] {
        const Time time = impl.serverTime();
        {
            // Set before ownership is claimed: a reader that sees `serveWindow` as the owner takes
            // `served` directly and must find the new content there.
            const std::scoped_lock lock(impl.mutex);
            impl.served = content;
            impl.ownTime = time;
            impl.owning = !content->empty();
            impl.pendingSelfTime = time;
        }
        XSetSelectionOwner(impl.serve, impl.clipboard, content->empty() ? None : impl.serveWindow, time);
        // The server ignores a claim older than the selection's last change, without an error, so
        // the owner is asked for again.
        if (!content->empty() && XGetSelectionOwner(impl.serve, impl.clipboard) != impl.serveWindow) {
            const std::scoped_lock lock(impl.mutex);
            impl.owning = false;
        }
        XFlush(impl.serve);
    });
    // The write's own change is counted before it returns.
    std::unique_lock lock(impl.mutex);
    // Waits here and not inside the task, because the serving thread that clears `pendingSelfTime`
    // must be free to handle the notice.
    impl.changed.wait_for(lock, std::chrono::seconds(1), [&] { return impl.pendingSelfTime == 0; });
    // After a timeout the mark is dropped: a notice that still comes raises `count` but is not
    // stored as a write.
    impl.pendingSelfTime = 0;
}

bool X11Clipboard::waitForChange(std::uint64_t since, double seconds) {
    Impl& impl = *impl_;
    // The handler locks and releases `mutex` before notifying. A waiter holds it from testing its
    // condition until it sleeps, so the cancellation cannot fall in between and be missed.
    const auto wakeOnCancel = core::Task::onCancel([&impl] {
        { const std::scoped_lock lock(impl.mutex); }
        impl.changed.notify_all();
    });
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_until(lock, after(seconds), [&] { return impl.count != since || core::Task::isCancelled(); });
    // Compared again rather than taking the wait's result, since cancellation also ends the wait:
    // without a new count the answer is false.
    return impl.count != since;
}

bool X11Clipboard::waitForDelivery(std::uint64_t changeCount, const std::vector<std::string>& types, double seconds) {
    Impl& impl = *impl_;
    const auto wakeOnCancel = core::Task::onCancel([&impl] {
        { const std::scoped_lock lock(impl.mutex); }
        impl.changed.notify_all();
    });
    std::unique_lock lock(impl.mutex);
    const auto delivered = [&] {
        // The write current at `changeCount`: its own count is the last one not after it.
        std::uint64_t since = 0;
        // With writes at 3 and 8, a `changeCount` of 10 selects 8 and one of 5 selects 3; at 2
        // there is no write to match and the answer is false.
        for (const auto generation : impl.writeGenerations) {
            if (generation <= changeCount) since = generation;
        }
        if (since == 0) return false;
        return std::any_of(impl.deliveries.begin(), impl.deliveries.end(), [&](const Impl::Delivery& d) {
            // Deliveries of later writes count too, as do those recorded before this call began.
            return d.generation >= since && std::find(types.begin(), types.end(), d.type) != types.end();
        });
    };
    impl.changed.wait_until(lock, after(seconds), [&] { return delivered() || core::Task::isCancelled(); });
    return delivered();
}

std::optional<ClipboardOwner> X11Clipboard::owner() {
    const std::scoped_lock lock(impl_->readMutex);
    const Window current = XGetSelectionOwner(impl_->read, impl_->clipboard);
    if (current == None) return std::nullopt;
    // Answered from this process's own id, without a query to the server.
    if (current == impl_->serveWindow) return ClipboardOwner{true, getpid(), processName(getpid())};
    // Looked up afresh: the owner's window id may have passed from a program that quit to another.
    const pid_t pid = windowProcess(impl_->read, current);
    return ClipboardOwner{false, pid, processName(pid)};
}

bool X11Clipboard::isOwner() {
    const std::scoped_lock lock(impl_->mutex);
    return impl_->owning;
}

bool X11Clipboard::handOverToManager(double seconds) {
    std::shared_ptr<const Impl::Representations> content;
    {
        // Released before `readMutex` is taken, which keeps the lock order, and not held while
        // waiting, because the serving thread needs it to answer the manager.
        const std::scoped_lock lock(impl_->mutex);
        if (!impl_->owning) return false;
        content = impl_->served;
    }
    if (PasteboardTypes::isConcealed(PasteboardItem{*content})) {
        log("clipboard: concealed content is not handed to the clipboard manager");
        return false;
    }
    const std::scoped_lock lock(impl_->readMutex);
    // Without a manager no reply would come, so this avoids waiting out the whole timeout.
    if (XGetSelectionOwner(impl_->read, impl_->manager) == None) return false;
    // Asks the manager to save the content. It then requests the types from the serving thread and
    // replies here when it is done, so this must not be called on that thread.
    XConvertSelection(impl_->read, impl_->manager, impl_->saveTargets, impl_->transferProperty, impl_->readWindow,
                      CurrentTime);
    XFlush(impl_->read);
    const auto deadline = after(seconds);
    XEvent event;
    while (nextEvent(impl_->read, event, deadline)) {
        // Other events on this connection are read and dropped until the manager's reply or the
        // deadline. A reply without a property is a refusal and gives false.
        if (event.type == SelectionNotify && event.xselection.selection == impl_->manager) {
            XDeleteProperty(impl_->read, impl_->readWindow, impl_->transferProperty);
            return event.xselection.property != None;
        }
    }
    return false;
}

}  // namespace app
