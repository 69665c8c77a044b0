/*
 * Declares the kit's colour constants and the two ways to reach them by name at run time.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The kit's fourteen named 24-bit colours (0xRRGGBB).
struct QuorinPalette {
    // The type is only a holder for constants. A new colour must also be entered by hand in
    // porNome()'s table, or named() will not find it.
    QuorinPalette() = delete;

    // Red 52, green 153, blue 255. QuorinTheme::whiteToAccent writes the distance from white out
    // as 203 and 102 (255 - 52 and 255 - 153), so a change here needs one there.
    static constexpr std::uint32_t azul = 0x3499FF;
    static constexpr std::uint32_t azulPalido = 0xCFE7FF;
    static constexpr std::uint32_t azulClaro = 0x7FC2FF;
    static constexpr std::uint32_t azulFundo = 0x1F6BD1;
    static constexpr std::uint32_t vivo = 0x30D158;
    static constexpr std::uint32_t vivoSobreBranco = 0x1E9E4F;
    static constexpr std::uint32_t negado = 0xFF453A;
    static constexpr std::uint32_t painel = 0x000000;
    static constexpr std::uint32_t superficie = 0x1E1E1E;
    static constexpr std::uint32_t superficieElevada = 0x323232;
    static constexpr std::uint32_t tintaPainel = 0xFFFFFF;
    static constexpr std::uint32_t mudoPainel = 0x949494;
    static constexpr std::uint32_t detalhePainel = 0xBDBDBD;
    static constexpr std::uint32_t marcadorPainel = 0x2F2F2F;

    /// The fourteen colours by their exact (case-sensitive) names.
    static const std::map<std::string, std::uint32_t, std::less<>>& porNome();
    // Nothing for a name not in the table: "azul" gives 0x3499FF, "Azul" gives nullopt.
    static std::optional<std::uint32_t> named(std::string_view name);
};

}  // namespace app
