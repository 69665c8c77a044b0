#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"

namespace app {

/// The nine shortcuts that run the search palette's rows ("paletteRow1" to "paletteRow9",
/// Ctrl+1 to Ctrl+9 unless the user rebinds them). They are grabbed only while the palette
/// shows, so the same keys reach other programs the rest of the time. Main thread.
class PaletteRowShortcuts {
public:
    explicit PaletteRowShortcuts(GlobalShortcuts& shortcuts) : shortcuts_(shortcuts) {}

    static const std::vector<std::string>& names();
    static Shortcut initialShortcut(int row);

    /// Stores `runRow` (replacing an earlier one); the first call registers the handlers and
    /// leaves the shortcuts inactive.
    void install(std::function<bool(int row)> runRow);
    /// Enables the nine shortcuts (once) or disables them (every time).
    void setActive(bool active);
    bool isActive() const { return isActive_; }

private:
    GlobalShortcuts& shortcuts_;
    std::function<bool(int)> runRow_;
    bool isInstalled_ = false;
    bool isActive_ = false;
};

}  // namespace app
