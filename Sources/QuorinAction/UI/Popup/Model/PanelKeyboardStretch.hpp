#pragma once

namespace app {

/// Whether the panel holds the keyboard in the present stretch of key mode, from the window
/// system's own account taken in the order it gave it. The palette and the card share one panel
/// window, so the palette's loss may be reported only after the card's stretch began: a loss
/// before the stretch's first gain is an earlier stretch's and no loss of this one, while a loss
/// after that gain is, however soon it comes. Pure.
class PanelKeyboardStretch {
public:
    /// A stretch begins: key mode entered, or the panel hidden in it (a shown panel is given the
    /// keyboard anew).
    void begin() {
        active_ = true;
        heldOnce_ = false;
        holds_ = false;
    }
    /// Key mode left: nothing of the panel's keyboard is a loss until the next stretch.
    void end() {
        active_ = false;
        heldOnce_ = false;
        holds_ = false;
    }
    /// The window system gave the panel the keyboard.
    void gained() {
        if (!active_) return;
        heldOnce_ = true;
        holds_ = true;
    }
    /// The window system took the keyboard from the panel; true when it is the keyboard this
    /// stretch held.
    bool lost() {
        if (!active_ || !holds_) return false;
        holds_ = false;
        return true;
    }
    /// In a stretch and not yet given the keyboard in it.
    bool isAwaiting() const { return active_ && !heldOnce_; }
    /// In a stretch and holding the keyboard now.
    bool holds() const { return holds_; }

private:
    bool active_ = false;
    bool heldOnce_ = false;
    bool holds_ = false;
};

}  // namespace app
