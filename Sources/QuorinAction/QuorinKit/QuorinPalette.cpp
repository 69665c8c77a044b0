/*
 * Looks up the kit's colours by name. porNome() holds the one name table and named() searches it,
 * so both know the same names.
 */
#include "QuorinAction/QuorinKit/QuorinPalette.hpp"

namespace app {

const std::map<std::string, std::uint32_t, std::less<>>& QuorinPalette::porNome() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid. std::less<> lets find() take a string_view without building a std::string.
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"azul", azul},
        {"azulPalido", azulPalido},
        {"azulClaro", azulClaro},
        {"azulFundo", azulFundo},
        {"vivo", vivo},
        {"vivoSobreBranco", vivoSobreBranco},
        {"negado", negado},
        {"painel", painel},
        {"superficie", superficie},
        {"superficieElevada", superficieElevada},
        {"tintaPainel", tintaPainel},
        {"mudoPainel", mudoPainel},
        {"detalhePainel", detalhePainel},
        {"marcadorPainel", marcadorPainel},
    };
    return names;
}

std::optional<std::uint32_t> QuorinPalette::named(std::string_view name) {
    const auto& names = porNome();
    if (const auto found = names.find(name); found != names.end()) return found->second;
    return std::nullopt;
}

}  // namespace app
