#pragma once

namespace app {

/// The light or dark look the kit resolves its adaptive colours against.
enum class ColorScheme { light, dark };

}  // namespace app
