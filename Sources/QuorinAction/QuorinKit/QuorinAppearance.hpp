#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/RawEnum.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/QuorinKit/ColorScheme.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

namespace app {

/// The user's appearance choice for the whole application: forced light, forced dark, or the
/// desktop's. Applying it is the desktop appearance's business (UI/Design/DesktopAppearance).
enum class QuorinAppearance { light, dark, system };
inline constexpr std::array<QuorinAppearance, 3> kAllQuorinAppearances = {
    QuorinAppearance::light, QuorinAppearance::dark, QuorinAppearance::system};

std::string_view toRaw(QuorinAppearance appearance);

struct QuorinAppearances {
    QuorinAppearances() = delete;

    static constexpr std::string_view defaultsKey = "quorin.appearance";
    static constexpr QuorinAppearance fallback = QuorinAppearance::system;

    /// The stored choice; a missing key, a non-string or any other string (even "Dark") is
    /// `system`.
    static QuorinAppearance stored(const core::UserDefaults& defaults);
    static void store(QuorinAppearance appearance, core::UserDefaults& defaults);
    /// The scheme it forces; none for `system`.
    static std::optional<ColorScheme> forcedScheme(QuorinAppearance appearance);
    /// "Light", "Dark", "Auto" in the language.
    static std::string title(QuorinAppearance appearance, QuorinLanguage language);
};

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinAppearance> fromRaw<app::QuorinAppearance>(std::string_view raw);
}  // namespace core
