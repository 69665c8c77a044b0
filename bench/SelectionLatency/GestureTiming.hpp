#pragma once

// What the selection benchmarks share: keys pressed as a user's, and the spread of the times
// they measure.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchsupport {

/// Key presses through XTest on the session's display, each waited for by the server.
class Keys {
public:
    Keys() : display_(XOpenDisplay(nullptr)) {}
    ~Keys() {
        if (display_) XCloseDisplay(display_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
    bool ok() const { return display_ != nullptr; }
    void press(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }
    void tap(KeySym keysym) { press(keysym, true), press(keysym, false); }

private:
    Display* display_;
};

/// The sample at `fraction` (0.5: the median) of the sorted samples; 0 for none.
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

}  // namespace benchsupport
