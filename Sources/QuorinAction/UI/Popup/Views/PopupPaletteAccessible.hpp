#pragma once

namespace app {

class PopupSearchPaletteView;

/// The search palette as assistive technology sees it: its field (named as its placeholder
/// reads), the esc or clear button beside it, the list of its rows, whose selected row is the
/// highlighted one, and the footer's buttons. The drawn parts have their place on screen and a
/// press action that works as a click on them; a row's key binding is its Ctrl+digit shortcut.
namespace PopupPaletteAccessible {

/// Installs the factory of the palette's interfaces; before the first palette is made.
void install();

/// The palette changed (its rows, its selected row): assistive technology is told.
void changed(PopupSearchPaletteView& palette);

}  // namespace PopupPaletteAccessible

}  // namespace app
