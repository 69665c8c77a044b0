#pragma once

#include <cstdint>

#include "QuorinAction/QuorinKit/AdaptiveColor.hpp"
#include "QuorinAction/QuorinKit/FontToken.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"
#include "QuorinAction/QuorinKit/QuorinPalette.hpp"

namespace app {

/// The kit's theme colours and fonts. Every colour is fixed sRGB except `lively`, which follows
/// the scheme; the desktop's accent (`controlAccent`) is the desktop appearance's to give, the
/// kit's own accent stays 0x3499FF.
struct QuorinTheme {
    QuorinTheme() = delete;

    static constexpr std::uint32_t accentHex = QuorinPalette::azul;

    static constexpr KitColor accent = KitColor::fromHex(QuorinPalette::azul);
    static constexpr KitColor accentPale = KitColor::fromHex(QuorinPalette::azulPalido);
    static constexpr KitColor accentBright = KitColor::fromHex(QuorinPalette::azulClaro);
    static constexpr KitColor accentDeep = KitColor::fromHex(QuorinPalette::azulFundo);
    static constexpr KitColor surface = KitColor::fromHex(QuorinPalette::superficie);
    static constexpr KitColor surfaceRaised = KitColor::fromHex(QuorinPalette::superficieElevada);
    static constexpr KitColor panel = KitColor::fromHex(QuorinPalette::painel);
    static constexpr KitColor textPrimary = KitColor::fromHex(QuorinPalette::tintaPainel);
    static constexpr KitColor textSecondary = KitColor::fromHex(QuorinPalette::mudoPainel);
    static constexpr KitColor textDetail = KitColor::fromHex(QuorinPalette::detalhePainel);
    static constexpr KitColor placeholder = KitColor::fromHex(QuorinPalette::marcadorPainel);
    static constexpr KitColor statusGranted = KitColor::fromHex(QuorinPalette::vivo);
    static constexpr KitColor statusDenied = KitColor::fromHex(QuorinPalette::negado);
    static constexpr AdaptiveColor lively = {KitColor::fromHex(QuorinPalette::vivo),
                                             KitColor::fromHex(QuorinPalette::vivoSobreBranco)};

    /// White at t <= 0, the accent at t >= 1, in between along each component.
    static KitColor whiteToAccent(double t);

    struct Font {
        Font() = delete;
        static constexpr FontToken title{26, FontWeight::bold};
        static constexpr FontToken button{13, FontWeight::medium};
        static constexpr FontToken rowTitle{13, FontWeight::medium};
        static constexpr FontToken grantLabel{12, FontWeight::semibold};
        static constexpr FontToken rowDetail{11, FontWeight::regular};
        static constexpr FontToken passwordCaption{12, FontWeight::medium};
        static constexpr FontToken passwordPlaceholder{12, FontWeight::regular};
        static constexpr FontToken instruction{15, FontWeight::medium};
    };
};

/// The two row fonts of the kit's settings rows.
struct QuorinRow {
    QuorinRow() = delete;
    static constexpr FontToken titleFont{13, FontWeight::regular};
    static constexpr FontToken subtitleFont{11, std::nullopt};
};

}  // namespace app
