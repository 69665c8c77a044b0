#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"
#include "QuorinAction/QuorinKit/Spring.hpp"

namespace app {

/// A product's motion character: the spring of the kit's entrance and exit animations.
enum class QuorinRhythm { elastic, decisive, serene, crisp };
inline constexpr std::array<QuorinRhythm, 4> kAllQuorinRhythms = {QuorinRhythm::elastic, QuorinRhythm::decisive,
                                                                  QuorinRhythm::serene, QuorinRhythm::crisp};

struct QuorinRhythms {
    QuorinRhythms() = delete;

    struct SpringValues {
        double response = 0;
        double damping = 0;
        bool operator==(const SpringValues&) const = default;
    };

    static SpringValues spring(QuorinRhythm rhythm);
    static Spring enter(QuorinRhythm rhythm);
    /// Critically damped for every rhythm: an exit never overshoots.
    static Spring exit(QuorinRhythm rhythm);
    /// This application's rhythm, crisp.
    static QuorinRhythm current() { return QuorinRhythm::crisp; }
};

std::string_view toRaw(QuorinRhythm rhythm);

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinRhythm> fromRaw<app::QuorinRhythm>(std::string_view raw);
}  // namespace core
