#pragma once

namespace app {

/// What stays still horizontally when a panel's width changes. `none`: no automatic adjustment
/// at all (a panel the user dragged stays where it was put).
enum class PopupHorizontalAnchor { none, center, left, right };

}  // namespace app
