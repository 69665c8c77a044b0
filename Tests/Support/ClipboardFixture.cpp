// A small X11 client for clipboard tests. It can own the CLIPBOARD with given representations
// (the user's clipboard), and show a window that copies its "selection" on Control+C and pastes
// on Control+V (after an optional delay), as an editor would; or act as a clipboard manager that
// saves the clipboard's text when asked to (SAVE_TARGETS). Large representations are served in
// INCR pieces. Events go to a log file, one line each:
//   window ID | ready | copied N | pasted:TEXT | paste-failed | lost | saved:TEXT | took:TEXT |
//   served:TYPE (a representation sent to a requestor)
// --name sets the process name others see (a clipboard manager's, say); --paste-at-start fetches
// the clipboard's text once, as a paste would, without waiting for a key; --take-over acts as the
// common clipboard managers do: whenever another client takes the clipboard, it fetches the text
// and takes the clipboard over with it (text only, as they keep it).
//
// clipboard_fixture --log PATH [--serve TYPE=FILE]... [--window] [--copy-text TEXT] [--concealed]
//                   [--paste-delay-ms N] [--exit-after-copy-ms N] [--manager] [--chunk BYTES]
//                   [--name NAME] [--paste-at-start] [--take-over]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The type is the name of an X11 target such as UTF8_STRING, turned into an atom whenever it is
// compared or listed. The data goes out byte for byte in format 8, with no conversion between
// types.
struct Representation {
    std::string type;
    std::string data;
};

// One INCR transfer under way. The requestor and property together identify it, so several can run
// at once, even to the same window. It holds its own copy of the data, because own() may replace
// the clipboard's content before the last piece is sent.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    // Bytes already sent. It grows until it equals the size of the data, and one more, empty piece
    // then ends the transfer.
    std::size_t offset;
};

Display* display = nullptr;
// Serves both as the owner of selections and as the requestor of conversions, so it is created
// even when it is never shown.
Window window = 0;
std::ofstream logFile;
std::vector<Representation> content;
std::vector<Transfer> transfers;
std::size_t chunk = 65536;
// Reported to requestors that ask for TIMESTAMP, so it must change together with the ownership;
// own() sets both.
Time ownTime = CurrentTime;

// The False makes the server create a name it does not know yet. The lookup can be a round trip,
// during which Xlib may move events from the socket into its own queue; the main loop has to allow
// for that before it sleeps.
Atom atom(const char* name) { return XInternAtom(display, name, False); }

// Flushed line by line, so that a test watching the file sees each event at once and nothing
// written is lost if the process is killed.
void note(const std::string& line) {
    logFile << line << '\n';
    logFile.flush();
}

// The content is replaced before the claim is sent, so a request that follows the new ownership
// finds the new data. The flush matters because the caller may go on to sleep without another Xlib
// call that would send the claim.
void own(std::vector<Representation> representations, Time time) {
    content = std::move(representations);
    ownTime = time;
    XSetSelectionOwner(display, atom("CLIPBOARD"), window, time);
    XFlush(display);
}

// Appending zero bytes leaves the property's value alone but still raises a PropertyNotify, which
// carries the server's clock. The window must have PropertyChangeMask selected, or this waits
// forever. The first such event in the queue is taken, so the time may stem from an earlier
// property change on the same window, which is a valid server time too.
Time serverTime() {
    XChangeProperty(display, window, atom("_FIXTURE_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// Answers one request by writing a property on the requestor's window and then sending a
// SelectionNotify. The order counts: the requestor reads the property as soon as the event
// arrives.
void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None means refusal. It stays that way unless a branch below writes data, so an unknown
    // target is still answered and the requestor need not wait for a timeout.
    reply.property = None;
    // Old clients may leave the property out; by the X11 conventions the target's atom then names
    // it.
    const Atom property = request.property == None ? request.target : request.property;
    if (request.target == atom("TARGETS")) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence the
        // element type here and for the time and size below.
        std::vector<long> list{static_cast<long>(atom("TARGETS")), static_cast<long>(atom("TIMESTAMP"))};
        for (const auto& r : content) list.push_back(static_cast<long>(atom(r.type.c_str())));
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.property = property;
    } else if (request.target == atom("TIMESTAMP")) {
        long time = static_cast<long>(ownTime);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&time), 1);
        reply.property = property;
    } else {
        for (const auto& r : content) {
            if (atom(r.type.c_str()) != request.target) continue;
            // With the default chunk of 65536, data of 65536 bytes still goes out in one property,
            // while 65537 bytes start an INCR transfer.
            if (r.data.size() > chunk) {
                // Selected before the INCR property is written, since the requestor's deletion of
                // that property is the signal for the first piece and must not be missed.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                long size = static_cast<long>(r.data.size());
                XChangeProperty(display, request.requestor, property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                transfers.push_back({request.requestor, property, request.target, r.data, 0});
            } else {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(r.data.data()), static_cast<int>(r.data.size()));
            }
            reply.property = property;
            // For an INCR transfer this line is logged when the transfer starts, before any piece
            // of the data has gone out.
            note("served:" + r.type);
            break;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

// Sends the next piece once the requestor has deleted the previous one. 150000 bytes with the
// default chunk go out as 65536, 65536, 18928 and finally 0 bytes, the empty piece telling the
// requestor that the data is complete. Deletions that belong to no transfer are ignored.
void continueTransfer(const XPropertyEvent& event) {
    for (auto it = transfers.begin(); it != transfers.end(); ++it) {
        if (it->requestor != event.window || it->property != event.atom) continue;
        const std::size_t size = std::min(chunk, it->data.size() - it->offset);
        XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), static_cast<int>(size));
        it->offset += size;
        // Erasing invalidates the iterator; the return below keeps the loop from using it again.
        if (size == 0) transfers.erase(it);
        XFlush(display);
        return;
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// After the setup, one thread runs everything in a loop: it drains the queued events, carries out
// a paste or exit that has come due, then sleeps until the next event or deadline. Nothing in the
// loop sleeps for a delay, so the clipboard is still served while a delayed paste is pending.
int main(int argc, char** argv) {
    std::string logPath;
    std::vector<Representation> initial;
    bool withWindow = false;
    bool concealed = false;
    std::string copyText = "fixture selection";
    int pasteDelayMs = 0;
    int exitAfterCopyMs = -1;
    bool manager = false;
    bool pasteAtStart = false;
    bool takeOver = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's index as well, so an option's value is not read as an option itself.
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--log") logPath = value();
        else if (arg == "--serve") {
            const std::string spec = value();
            // Split at the first equals sign, so the file's path may contain one but the type may
            // not. UTF8_STRING=/tmp/a gives the type UTF8_STRING and the content of /tmp/a.
            const auto eq = spec.find('=');
            initial.push_back({spec.substr(0, eq), readFile(spec.substr(eq + 1))});
        } else if (arg == "--window") withWindow = true;
        else if (arg == "--copy-text") copyText = value();
        else if (arg == "--concealed") concealed = true;
        else if (arg == "--paste-delay-ms") pasteDelayMs = std::stoi(value());
        else if (arg == "--exit-after-copy-ms") exitAfterCopyMs = std::stoi(value());
        else if (arg == "--manager") manager = true;
        else if (arg == "--chunk") chunk = std::stoul(value());
        else if (arg == "--name") prctl(PR_SET_NAME, value().c_str(), 0, 0, 0);
        else if (arg == "--paste-at-start") pasteAtStart = true;
        else if (arg == "--take-over") takeOver = true;
    }
    logFile.open(logPath, std::ios::app);
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "clipboard fixture: no display\n";
        return 1;
    }
    // Xlib's default handler ends the process on a protocol error. A requestor that closes its
    // window in the middle of a transfer causes one, and the fixture has to outlive it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetWindowAttributes attributes{};
    // PropertyChangeMask is needed by serverTime() and StructureNotifyMask by the wait for
    // MapNotify below. Selection events arrive without any mask.
    attributes.event_mask = PropertyChangeMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    window = XCreateWindow(display, DefaultRootWindow(display), 50, 50, 240, 120, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XStoreName(display, window, "clipboard-fixture");
    XClassHint hint{const_cast<char*>("clipboard-fixture"), const_cast<char*>("ClipboardFixture")};
    XSetClassHint(display, window, &hint);
    long pid = getpid();
    XChangeProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (withWindow) {
        XMapWindow(display, window);
        XEvent event;
        // Waits until the window is really mapped, so that "ready" in the log also means there is
        // a window to give the focus to.
        do XWindowEvent(display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    }
    if (!initial.empty()) own(std::move(initial), serverTime());
    if (manager) XSetSelectionOwner(display, atom("CLIPBOARD_MANAGER"), window, serverTime());
    int fixesEvent = 0;
    if (takeOver) {
        int fixesError = 0;
        if (!XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
            std::cerr << "clipboard fixture: no XFixes\n";
            return 1;
        }
        XFixesSelectSelectionInput(display, window, atom("CLIPBOARD"), XFixesSetSelectionOwnerNotifyMask);
    }
    // Makes the server process the claims and subscriptions above before the log says "ready"; a
    // test may act on that line at once.
    XSync(display, False);
    note("window " + std::to_string(window));
    note("ready");

    int copies = 0;
    std::optional<Clock::time_point> pasteAt;
    if (pasteAtStart) pasteAt = Clock::now();
    std::optional<Clock::time_point> exitAt;
    // Properties of the pastes asked for but not answered yet, oldest first.
    std::deque<Atom> pasting;
    int pastes = 0;
    // The save request being worked on, kept because its answer has to wait until the text has
    // arrived.
    std::optional<XSelectionRequestEvent> saving;
    while (true) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Extension events are numbered from a base known only at run time, so they cannot be
            // a case of the switch.
            if (takeOver && event.type == fixesEvent + XFixesSelectionNotify) {
                const auto& changed = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                // The fixture's own takeover raises this event too; without the second check it
                // would fetch from itself and take over again without end. An owner of None leaves
                // nothing to fetch.
                if (changed.owner != None && changed.owner != window) {
                    XConvertSelection(display, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("_FIXTURE_TAKE"), window,
                                      CurrentTime);
                    XFlush(display);
                }
                continue;
            }
            switch (event.type) {
                case SelectionRequest:
                    if (event.xselectionrequest.selection == atom("CLIPBOARD_MANAGER")) {
                        // Fetch the text, keep it, then answer the request.
                        saving = event.xselectionrequest;
                        XConvertSelection(display, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("_FIXTURE_SAVE"), window,
                                          CurrentTime);
                        XFlush(display);
                    } else {
                        serve(event.xselectionrequest);
                    }
                    break;
                // Claiming the clipboard again with the same window raises no SelectionClear, so a
                // second copy logs no "lost".
                case SelectionClear: note("lost"); break;
                case PropertyNotify:
                    // Writing a piece also raises a PropertyNotify, with the state
                    // PropertyNewValue. Reacting to that one would send the next piece before the
                    // requestor has read this one.
                    if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty);
                    break;
                case KeyPress: {
                    // Index 0 is the key without Shift, so Control+Shift+C counts as Control+C.
                    const KeySym sym = XLookupKeysym(&event.xkey, 0);
                    if (!(event.xkey.state & ControlMask)) break;
                    if (sym == XK_c) {
                        ++copies;
                        // The number tells copies of the same text apart: the second one by
                        // default is "fixture selection #2".
                        const std::string text = copyText + " #" + std::to_string(copies);
                        std::vector<Representation> copied{{"UTF8_STRING", text},
                                                           {"text/plain;charset=utf-8", text},
                                                           {"text/html", "<b>" + text + "</b>"}};
                        if (concealed) copied.push_back({"x-kde-passwordManagerHint", "secret"});
                        // The key event's own time is used, as X11 asks of a claim caused by the
                        // user, so that a later claim by another client wins over a late one from
                        // here.
                        own(std::move(copied), event.xkey.time);
                        note("copied " + std::to_string(copies));
                        if (exitAfterCopyMs >= 0) exitAt = Clock::now() + std::chrono::milliseconds(exitAfterCopyMs);
                    } else if (sym == XK_v) {
                        // Only one deadline is kept. With a delay of 300 ms, presses at 0 and 100
                        // ms lead to a single paste at 400 ms.
                        pasteAt = Clock::now() + std::chrono::milliseconds(pasteDelayMs);
                    }
                    break;
                }
                case SelectionNotify: {
                    if (saving && event.xselection.property == atom("_FIXTURE_SAVE")) {
                        Atom type;
                        int format;
                        unsigned long items, remaining;
                        unsigned char* data = nullptr;
                        // The length counts units of four bytes, and LONG_MAX / 4 asks for the
                        // whole value. True deletes the property once it is read completely.
                        XGetWindowProperty(display, window, atom("_FIXTURE_SAVE"), 0, LONG_MAX / 4, True,
                                           AnyPropertyType, &type, &format, &items, &remaining, &data);
                        const std::string text(reinterpret_cast<char*>(data), items);
                        if (data) XFree(data);
                        own({{"UTF8_STRING", text}}, CurrentTime);
                        note("saved:" + text);
                        // Answered only now that the text is held here: a client that asks for a
                        // save may quit as soon as it gets the reply.
                        XSelectionEvent reply{};
                        reply.type = SelectionNotify;
                        reply.requestor = saving->requestor;
                        reply.selection = saving->selection;
                        reply.target = saving->target;
                        reply.time = saving->time;
                        reply.property = saving->property;
                        // A target asked for its effect has no data to return; the conventions
                        // call for an empty property of type NULL.
                        XChangeProperty(display, saving->requestor, saving->property, atom("NULL"), 32, PropModeReplace,
                                        nullptr, 0);
                        XSendEvent(display, saving->requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                        XFlush(display);
                        saving.reset();
                        break;
                    }
                    if (takeOver && event.xselection.property == atom("_FIXTURE_TAKE")) {
                        Atom type;
                        int format;
                        unsigned long items, remaining;
                        unsigned char* data = nullptr;
                        XGetWindowProperty(display, window, atom("_FIXTURE_TAKE"), 0, LONG_MAX / 4, True,
                                           AnyPropertyType, &type, &format, &items, &remaining, &data);
                        const std::string text(data ? reinterpret_cast<char*>(data) : "", data ? items : 0);
                        if (data) XFree(data);
                        own({{"UTF8_STRING", text}}, CurrentTime);
                        note("took:" + text);
                        break;
                    }
                    if (pasting.empty()) break;
                    // A refusal names no property, so it cannot be matched to a paste and is
                    // counted against the oldest one.
                    if (event.xselection.property == None) {
                        pasting.pop_front();
                        note("paste-failed");
                        break;
                    }
                    // Matched by property rather than by position, so answers may arrive in a
                    // different order from the requests.
                    const auto pending = std::find(pasting.begin(), pasting.end(), event.xselection.property);
                    if (pending == pasting.end()) break;
                    pasting.erase(pending);
                    Atom type;
                    int format;
                    unsigned long items, remaining;
                    unsigned char* data = nullptr;
                    XGetWindowProperty(display, window, event.xselection.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                       &type, &format, &items, &remaining, &data);
                    note("pasted:" + std::string(reinterpret_cast<char*>(data), items));
                    if (data) XFree(data);
                    break;
                }
                default: break;
            }
        }
        if (pasteAt && Clock::now() >= *pasteAt) {
            pasteAt.reset();
            // A property of its own per paste: a second paste asked before the first's answer was
            // read must not overwrite it.
            pasting.push_back(atom(("_FIXTURE_PASTE_" + std::to_string(++pastes)).c_str()));
            XConvertSelection(display, atom("CLIPBOARD"), atom("UTF8_STRING"), pasting.back(), window, CurrentTime);
            XFlush(display);
        }
        // Checked after the queue is drained, so requests that have already arrived are handled
        // first. Closing the connection destroys the window, and with it the ownership of the
        // clipboard ends.
        if (exitAt && Clock::now() >= *exitAt) {
            // Quits as an application does that copied and went away.
            XCloseDisplay(display);
            return 0;
        }
        // A negative timeout lets poll() wait for an event without limit. Otherwise the nearer
        // deadline counts: a paste due in 200 ms and an exit due in 50 ms give 50. One already
        // past gives 0, not a negative number that would mean waiting forever.
        int timeout = -1;
        for (const auto& at : {pasteAt, exitAt}) {
            if (!at) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
            const int ms = static_cast<int>(std::max<long long>(0, left));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // A round trip above (a new atom's name) may have queued events the socket no longer holds.
        if (XPending(display) > 0) continue;
        // The result is not needed: whatever ends the wait, the next turn checks the queue and
        // both deadlines again.
        poll(&fd, 1, timeout);
    }
}
