#pragma once

namespace app {

/// The popup's mode: the action bar, the search palette, or the result card.
enum class PopupMode { actions, search, content };

}  // namespace app
