/*
 * Registers nine row handlers once, then only switches them on and off. A key press runs the
 * callback stored by install with its row number, while setActive keeps the active flag and the
 * registry in step.
 */
#include "QuorinAction/Hotkeys/PaletteRowShortcuts.hpp"

#include "Core/Log.hpp"
#include "Core/System/MainQueue.hpp"

namespace app {

const std::vector<std::string>& PaletteRowShortcuts::names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int row = 1; row <= 9; ++row) list.push_back("paletteRow" + std::to_string(row));
        return list;
    }();
    return names;
}

Shortcut PaletteRowShortcuts::initialShortcut(int row) {
    // The keysym of a digit equals its ASCII code, so row 3 gives '3' (0x33); the sum is a digit
    // only for rows 0 to 9.
    return Shortcut{static_cast<std::uint32_t>('0' + row), Shortcut::control};
}

void PaletteRowShortcuts::install(std::function<bool(int row)> runRow) {
    runRow_ = std::move(runRow);
    if (isInstalled_) return;
    isInstalled_ = true;
    for (int row = 1; row <= 9; ++row) {
        const auto& name = names()[static_cast<std::size_t>(row - 1)];
        shortcuts_.setEnabled(name, false);
        shortcuts_.declare(name, initialShortcut(row));
        shortcuts_.onKeyDown(name, [this, row] {
            core::MainQueue::assertMainThread("PaletteRowShortcuts");
            // Read at press time, so a callback replaced by a later install takes effect without
            // registering again.
            const bool handled = runRow_ ? runRow_(row) : false;
            core::Log::presentation().debug("palette shortcut Ctrl+{} handled={}", core::pub(row),
                                            core::pub(std::string(handled ? "true" : "false")));
        });
    }
    setActive(false);
}

void PaletteRowShortcuts::setActive(bool active) {
    // Only repeated enabling is skipped: install relies on the disabling pass running although
    // isActive_ starts out false.
    if (active && isActive_) return;
    isActive_ = active;
    for (const auto& name : names()) shortcuts_.setEnabled(name, active);
}

}  // namespace app
