/*
 * Carries out the requestor's side of an X selection conversion. convert sends the request, waits
 * in nextEvent for the owner's answer, and takes the data off the window's property through
 * takeProperty, which packs it into a string. A large answer arrives as a series of properties,
 * and taking one is what lets the owner send the next. Events that belong to something else are
 * handed to the caller instead of being dropped.
 */
#include "QuorinAction/Platform/Linux/Input/X11SelectionTransfer.hpp"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace app::X11SelectionTransfer {
namespace {

/// Property data as held here: format 32 packed as 32-bit values (Xlib hands out longs).
std::string fromProperty(const unsigned char* data, unsigned long items, int format) {
    // A property that does not exist has no items either, so it reads as empty bytes.
    if (!data || items == 0) return {};
    if (format == 32) {
        std::string out(items * 4, '\0');
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < items; ++i) {
            // Where long has 8 bytes, two items fill 16 bytes here and become 8 in the result.
            const auto value = static_cast<std::uint32_t>(values[i]);
            std::memcpy(out.data() + i * 4, &value, 4);
        }
        return out;
    }
    return std::string(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
}

std::optional<Converted> takeProperty(Display* display, Window window, Atom property) {
    Converted converted;
    Atom type = None;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    // Delete is True, so reading also removes the property: in an incremental transfer that is the
    // owner's signal to write the next piece.
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &converted.format,
                           &items, &remaining, &raw) != Success) {
        return std::nullopt;
    }
    converted.type = type;
    converted.bytes = fromProperty(raw, items, converted.format);
    if (raw) XFree(raw);
    return converted;
}

}  // namespace

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool nextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
    while (true) {
        // Events already queued are returned even when the deadline has passed.
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Waits at most 50 ms at a time, then looks at the queue and the clock again.
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
}

std::optional<Converted> convert(Display* display, unsigned long window, unsigned long selection,
                                 unsigned long target, unsigned long property, Clock::time_point deadline,
                                 double pieceTimeout, std::size_t sizeCap,
                                 const std::function<void(const XEvent&)>& unrelated) {
    // Clears what an earlier conversion may have left, so old data is not taken for this answer.
    XDeleteProperty(display, window, property);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    bool answered = false;
    while (!answered) {
        if (!nextEvent(display, event, deadline)) return std::nullopt;
        // A late answer to a request for another target does not match and goes to unrelated.
        answered = event.type == SelectionNotify && event.xselection.requestor == window &&
                   event.xselection.selection == selection && event.xselection.target == target;
        if (!answered && unrelated) unrelated(event);
    }
    if (event.xselection.property == None) return std::nullopt;

    auto converted = takeProperty(display, window, property);
    if (!converted) return std::nullopt;
    if (converted->bytes.size() > sizeCap) return std::nullopt;
    if (converted->type != XInternAtom(display, "INCR", False)) return converted;
    // An INCR property holds only a size estimate, not data. Taking it above has already told the
    // owner to begin.
    converted->bytes.clear();
    while (true) {
        // Each piece gets its own deadline; a stalled owner fails the read.
        const auto pieceDeadline = after(pieceTimeout);
        bool arrived = false;
        while (!arrived) {
            if (!nextEvent(display, event, pieceDeadline)) return std::nullopt;
            // Taking a piece raises a PropertyNotify too, with state PropertyDelete, hence the
            // check for a new value.
            arrived = event.type == PropertyNotify && event.xproperty.window == window &&
                      event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
            if (!arrived && unrelated) unrelated(event);
        }
        auto piece = takeProperty(display, window, property);
        if (!piece) return std::nullopt;
        // A property of zero length marks the end of the transfer.
        if (piece->bytes.empty()) break;
        converted->type = piece->type;
        converted->format = piece->format;
        converted->bytes += piece->bytes;
        if (converted->bytes.size() > sizeCap) return std::nullopt;
    }
    return converted;
}

}  // namespace app::X11SelectionTransfer
