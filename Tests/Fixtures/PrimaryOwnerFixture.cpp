// A PRIMARY owner whose answer to the TIMESTAMP target the test chooses, as real owners differ:
//   velloq-primary-owner TEXT TIMESTAMP-ANSWER TIME-FILE [hidden-owner | retake-on-read]
// TIMESTAMP-ANSWER is "integer" or "timestamp" (the ownership time, format 32, of that type),
// "text" (the selected text, as one terminal answers), "integer8" (the time as bytes of format 8)
// or "refuse". The window is mapped, named by WM_CLASS and _NET_WM_PID like an application's,
// and the server time at which the fixture took PRIMARY is written to TIME-FILE once it owns it.
// Like an editor, it takes PRIMARY again at every press of the first button in its window.
// With "hidden-owner" it behaves as GTK 4 does: the mapped window carries the application id
// "org.velloq.PrimaryOwner" (_GTK_APPLICATION_ID), and PRIMARY is owned by a second window that
// is never mapped and is named after the program by its WM_CLASS. With "retake-on-read" it takes
// PRIMARY again when first asked for its text, before it answers (as an owner that extends its
// selection while a reader's request waits), and writes that time to TIME-FILE.retaken.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

Time serverTime(Display* display, Window window) {
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const std::string text = argv[1];
    const std::string answer = argv[2];
    const bool hiddenOwner = argc == 5 && std::string(argv[4]) == "hidden-owner";
    bool retakeOnRead = argc == 5 && std::string(argv[4]) == "retake-on-read";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSetWindowAttributes attributes{};
    // Releases too: the server passes recorded events on when it flushes output to some client.
    attributes.event_mask = PropertyChangeMask | ButtonPressMask | ButtonReleaseMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 60, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWEventMask, &attributes);
    XClassHint hint{const_cast<char*>("velloq-primary-owner"), const_cast<char*>("velloq-primary-owner")};
    XSetClassHint(display, window, &hint);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Window owner = window;
    if (hiddenOwner) {
        const char* id = "org.velloq.PrimaryOwner";
        XChangeProperty(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(id), static_cast<int>(std::strlen(id)));
        owner = XCreateWindow(display, DefaultRootWindow(display), -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, CWEventMask, &attributes);
        XSetClassHint(display, owner, &hint);
        XChangeProperty(display, owner, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    XMapWindow(display, window);

    const Time taken = serverTime(display, window);
    XSetSelectionOwner(display, XA_PRIMARY, owner, taken);
    if (XGetSelectionOwner(display, XA_PRIMARY) != owner) return 1;
    const auto record = [](const std::string& file, Time time) {
        const std::string temporary = file + ".tmp";
        if (FILE* out = std::fopen(temporary.c_str(), "w")) {
            std::fprintf(out, "%lu\n", static_cast<unsigned long>(time));
            std::fclose(out);
            std::rename(temporary.c_str(), file.c_str());
        }
    };
    const std::string file = argv[3];
    record(file, taken);

    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom timestamp = XInternAtom(display, "TIMESTAMP", False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress && event.xbutton.button == Button1) {
            XSetSelectionOwner(display, XA_PRIMARY, owner, event.xbutton.time);
            XFlush(display);
            continue;
        }
        if (event.type == SelectionClear) return 0;
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property == None ? request.target : request.property;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, timestamp};
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (request.target == utf8) {
            if (std::exchange(retakeOnRead, false)) {
                const Time retaken = serverTime(display, window);
                XSetSelectionOwner(display, XA_PRIMARY, owner, retaken);
                XSync(display, False);
                record(file + ".retaken", retaken);
            }
            XChangeProperty(display, request.requestor, reply.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else if (request.target == timestamp && (answer == "integer" || answer == "timestamp")) {
            const long value = static_cast<long>(taken);
            XChangeProperty(display, request.requestor, reply.property, answer == "integer" ? XA_INTEGER : timestamp,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        } else if (request.target == timestamp && answer == "text") {
            XChangeProperty(display, request.requestor, reply.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else if (request.target == timestamp && answer == "integer8") {
            const auto value = static_cast<std::uint32_t>(taken);
            XChangeProperty(display, request.requestor, reply.property, XA_INTEGER, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 4);
        } else {
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
