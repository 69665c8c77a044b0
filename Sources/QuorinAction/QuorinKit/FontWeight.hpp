#pragma once

namespace app {

/// The weights the kit names, in the toolkit-neutral CSS scale.
enum class FontWeight { regular = 400, medium = 500, semibold = 600, bold = 700 };

}  // namespace app
