/*
 * Reads facts about windows from the X server: properties, stacking, geometry and the owning
 * process. The property readers share one fetch helper, check the format before they interpret the
 * bytes and return an empty result on a mismatch. The lookup of the process at a point builds on
 * the rest: it walks the top-level windows from the top, finds the client inside the one that was
 * hit and asks for its process. Once the error handler is installed, X errors are swallowed and
 * failures show only in return values.
 */
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <cstring>

namespace app {
namespace {

// Windows vanish between a listing and a read; such errors must not end the process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Memory that Xlib hands out must go back through XFree, so the owning pointers here use this
// deleter.
struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};

// The count is in items, not bytes. With format 32 each item takes a whole long in memory, so 2
// items fill 16 bytes where a long has 8.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<Property> readProperty(Display* display, X11Windows::WindowId window, const char* name,
                                     Atom requested = AnyPropertyType) {
    // True means look up only. An atom that nobody has created cannot name a property on any
    // window, so the read can stop here.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return std::nullopt;
    Property property;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: 1 << 16 units are 256 KiB, and a longer value is cut there.
    if (XGetWindowProperty(display, window, atom, 0, 1 << 16, False, requested, &property.type, &property.format,
                           &property.count, &after, &data) != Success) {
        return std::nullopt;
    }
    property.data.reset(data);
    // A property that does not exist has type None. One of a type other than the requested one
    // gets through with a count of 0, so callers must check the count before they read an item.
    if (property.type == None || !data) return std::nullopt;
    return property;
}

}  // namespace

void X11Connection::installErrorHandler() {
    // A local static is initialised once even if several threads arrive together. The handler
    // applies to the whole process, and so to every connection in it.
    static const bool handlerInstalled = [] {
        XSetErrorHandler(ignoreXError);
        return true;
    }();
    (void)handlerInstalled;
}

std::unique_ptr<X11Connection> X11Connection::open() {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
    XCloseDisplay(display_);
}

namespace X11Windows {

std::optional<std::uint32_t> cardinalProperty(Display* display, WindowId window, const char* name) {
    const auto property = readProperty(display, window, name);
    if (!property || property->format != 32 || property->count < 1) return std::nullopt;
    // Xlib widens each 32-bit item to a long, so the cast drops only what was added.
    return static_cast<std::uint32_t>(reinterpret_cast<const unsigned long*>(property->data.get())[0]);
}

// The mask replaces the one this connection had set on the window before, so it must name all
// wanted events at once.
bool watch(Display* display, WindowId window, long mask) {
    XSelectInput(display, window, mask);
    Window root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // Answered after the selection took effect; a window that is gone answers an error.
    return XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

std::optional<WindowId> activeWindow(Display* display) {
    const auto property = readProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!property || property->format != 32 || property->count < 1) return std::nullopt;
    const auto window = reinterpret_cast<const unsigned long*>(property->data.get())[0];
    // A window manager may store None while no window is active; that is treated like a missing
    // property.
    if (window == None) return std::nullopt;
    return window;
}

std::vector<WindowId> clientListStacking(Display* display) {
    const auto property = readProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (!property || property->format != 32) return {};
    const auto* windows = reinterpret_cast<const unsigned long*>(property->data.get());
    return {windows, windows + property->count};
}

std::optional<pid_t> processOf(Display* display, WindowId window) {
    // The window's own property comes first. If it is absent or 0, the X-Resource extension is
    // asked for the process the server knows for the client.
    if (const auto pid = cardinalProperty(display, window, "_NET_WM_PID"); pid && *pid > 0) {
        return static_cast<pid_t>(*pid);
    }
    int eventBase = 0, errorBase = 0;
    if (!XResQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success) return std::nullopt;
    std::optional<pid_t> pid;
    // Stops at the first positive process id; a value without a usable one does not end the
    // search.
    for (long i = 0; i < count && !pid; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
            const pid_t found = XResGetClientPid(&values[i]);
            if (found > 0) pid = found;
        }
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

std::optional<std::string> stringProperty(Display* display, WindowId window, const char* name) {
    const auto property = readProperty(display, window, name);
    if (!property || property->format != 8) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(property->data.get()), property->count);
    // The bytes may include a terminator or several strings; everything from the first NUL on is
    // dropped.
    if (const auto end = text.find('\0'); end != std::string::npos) text.resize(end);
    return text;
}

std::vector<std::string> atomListProperty(Display* display, WindowId window, const char* name) {
    const auto property = readProperty(display, window, name, XA_ATOM);
    if (!property || property->format != 32) return {};
    std::vector<std::string> names;
    const auto* atoms = reinterpret_cast<const unsigned long*>(property->data.get());
    for (unsigned long i = 0; i < property->count; ++i) {
        // An atom the server cannot name is left out, and the other names keep their order.
        if (char* atomName = XGetAtomName(display, atoms[i])) {
            names.emplace_back(atomName);
            XFree(atomName);
        }
    }
    return names;
}

std::optional<std::pair<std::string, std::string>> wmClass(Display* display, WindowId window) {
    const auto property = readProperty(display, window, "WM_CLASS", XA_STRING);
    if (!property || property->format != 8) return std::nullopt;
    const std::string raw(reinterpret_cast<const char*>(property->data.get()), property->count);
    const auto split = raw.find('\0');
    // The property holds the instance and then the class, each ended by NUL: xterm, NUL, XTerm,
    // NUL gives the pair xterm and XTerm. Without any NUL the two cannot be told apart.
    if (split == std::string::npos) return std::nullopt;
    std::string instance = raw.substr(0, split);
    std::string klass = raw.substr(split + 1);
    if (const auto end = klass.find('\0'); end != std::string::npos) klass.resize(end);
    return std::pair{std::move(instance), std::move(klass)};
}

std::vector<TopLevel> topLevelsFromTop(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return {};
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    std::vector<TopLevel> result;
    result.reserve(count);
    // XQueryTree lists the root's children bottom to top.
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        // Width and height leave out the border, so it is added for both sides: a width of 100
        // with a border of 2 gives 104.
        result.push_back({children[i],
                          core::Rect{{double(attributes.x), double(attributes.y)},
                                     {double(attributes.width + 2 * attributes.border_width),
                                      double(attributes.height + 2 * attributes.border_width)}},
                          attributes.map_state == IsViewable, attributes.override_redirect != 0});
    }
    return result;
}

// A window manager may wrap a client in a frame of its own. This returns the given window if it is
// managed, otherwise the first managed window found among its children and then its grandchildren,
// or nothing.
std::optional<WindowId> clientOf(Display* display, WindowId frame, const std::vector<WindowId>& managed) {
    const auto isManaged = [&](WindowId window) {
        return std::find(managed.begin(), managed.end(), window) != managed.end();
    };
    if (isManaged(frame)) return frame;
    std::vector<WindowId> level{frame};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<WindowId> next;
        for (const auto window : level) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // A window that vanished during the search is skipped, and its siblings are still
            // tried.
            if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
            std::unique_ptr<Window, XFreeDeleter> owned(children);
            for (unsigned int i = 0; i < count; ++i) {
                if (isManaged(children[i])) return children[i];
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// The first visible window under the point decides, even if its process cannot be found, because
// windows beneath it are covered there. If no managed client is found inside it, the top-level
// window itself is asked.
std::optional<pid_t> processAt(Display* display, core::Point point) {
    const auto managed = clientListStacking(display);
    for (const auto& top : topLevelsFromTop(display)) {
        const auto& frame = top.frame;
        // The right and bottom edges are excluded: x 100 with width 50 covers 100 up to but not
        // including 150, so two windows side by side never both match.
        if (!top.viewable || point.x < frame.origin.x || point.y < frame.origin.y ||
            point.x >= frame.origin.x + frame.size.width || point.y >= frame.origin.y + frame.size.height) {
            continue;
        }
        // Without a window manager a top-level window is the client itself.
        const auto client = top.overrideRedirect ? std::optional(top.window) : clientOf(display, top.window, managed);
        return processOf(display, client.value_or(top.window));
    }
    return std::nullopt;
}

// Uses the size Xlib holds for the connection, so no request goes to the server.
core::Rect screenBounds(Display* display) {
    const int screen = DefaultScreen(display);
    return core::Rect{{0, 0}, {double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen))}};
}

}  // namespace X11Windows
}  // namespace app
