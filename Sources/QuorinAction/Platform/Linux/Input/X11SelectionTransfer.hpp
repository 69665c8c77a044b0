#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

using Display = struct _XDisplay;
union _XEvent;

namespace app::X11SelectionTransfer {

using Clock = std::chrono::steady_clock;

/// What an owner answered to one conversion: the type and format of its property and its bytes
/// (format 32 packed as 32-bit values).
struct Converted {
    unsigned long type = 0;
    int format = 8;
    std::string bytes;
};

Clock::time_point after(double seconds);

/// Waits for the next event of `display` until `deadline`.
bool nextEvent(Display* display, _XEvent& event, Clock::time_point deadline);

/// Asks the owner of `selection` for `target` onto `property` of `window`, a window of the
/// caller that selects PropertyChangeMask, and takes the answer, incremental transfers
/// included. Nothing when the owner refuses, answers after `deadline`, stalls longer than
/// `pieceTimeout` between pieces, or sends more than `sizeCap` bytes. The connection's other
/// events met while waiting go to `unrelated` when given.
std::optional<Converted> convert(Display* display, unsigned long window, unsigned long selection,
                                 unsigned long target, unsigned long property, Clock::time_point deadline,
                                 double pieceTimeout, std::size_t sizeCap,
                                 const std::function<void(const _XEvent&)>& unrelated = {});

}  // namespace app::X11SelectionTransfer
