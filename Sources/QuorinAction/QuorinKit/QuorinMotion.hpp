#pragma once

#include <optional>

#include "QuorinAction/QuorinKit/Spring.hpp"

namespace app {

/// The kit's springs and the reduce-motion rule: with the desktop's reduce-motion setting on,
/// every kit animation becomes none and changes apply at once.
struct QuorinMotion {
    QuorinMotion() = delete;

    static constexpr Spring notchOpen{0.45, 0.7};
    static constexpr Spring notchClose{0.45, 1.0};
    static constexpr Spring peekIn{0.36, 0.66};
    static constexpr Spring peekOut{0.3, 1.0};
    static constexpr Spring morph{0.28, 0.82};
    static constexpr Spring step{0.42, 0.8};
    static constexpr double stretch = 0.05;

    /// The desktop's reduce-motion setting as last told by the desktop appearance; read anew on
    /// every call. Any thread.
    static bool reduceMotion();
    /// Told by whoever follows the desktop's settings.
    static void setReduceMotion(bool reduce);

    static std::optional<Spring> respectingReduceMotion(const Spring& animation);
    static std::optional<Spring> resolve(const Spring& animation, bool reduceMotion);
};

}  // namespace app
