/*
 * Holds the kit's texts in Portuguese, English and Spanish and looks them up by key. A key's
 * enumerator value is its row number, which ties the enumeration, the table and the count
 * together. The update detail is the exception: it is composed at run time around the maker's
 * domain. The name column serves toRaw, and the list of all keys is handed to findRaw for the way
 * back.
 */
#include "QuorinAction/QuorinKit/QuorinKitText.hpp"

#include <string>

namespace app {

namespace {

// Rows are filled by position, so a new language needs its column at the same place in every row.
struct Entry {
    std::string_view name;
    std::string_view pt;
    std::string_view en;
    std::string_view es;
};

// In the order of the enumeration.
constexpr std::array<Entry, kQuorinKitTextCount> kTable = {{
    {"settings", "Ajustes…", "Settings…", "Ajustes…"},
    {"checkForUpdates", "Procurar atualizações…", "Check for Updates…", "Buscar actualizaciones…"},
    {"about", "Sobre o %@", "About %@", "Acerca de %@"},
    {"quit", "Encerrar %@", "Quit %@", "Salir de %@"},
    {"version", "Versão %@ · gratuito", "Version %@ · free", "Versión %@ · gratis"},
    {"updates", "Atualizações", "Updates", "Actualizaciones"},
    {"updatesDetail", "", "", ""},  // built with the maker's domain below
    {"checkForUpdatesButton", "Procurar atualizações", "Check for Updates", "Buscar actualizaciones"},
    {"linksHeader", "Links", "Links", "Enlaces"},
    {"website", "Site", "Website", "Sitio web"},
    {"support", "Suporte", "Support", "Soporte"},
    {"privacy", "Privacidade", "Privacy", "Privacidad"},
    {"terms", "Termos de uso", "Terms of Use", "Términos de uso"},
    {"credit", "Feito com cuidado por %@", "Made with care by %@", "Hecho con cuidado por %@"},
    {"signature", "Da família Quorin", "From the Quorin family", "De la familia Quorin"},
    {"next", "Avançar", "Next", "Siguiente"},
    {"back", "Voltar", "Back", "Atrás"},
    {"continue", "Continuar", "Continue", "Continuar"},
    {"getStarted", "Começar", "Get Started", "Empezar"},
    {"skip", "Pular", "Skip", "Omitir"},
    {"grant", "Configurar", "Set Up", "Configurar"},
    {"granted", "Liberada", "Granted", "Concedido"},
    {"reviewIntroduction", "Rever introdução", "Show Introduction Again", "Ver la introducción otra vez"},
    {"settingsWindowTitle", "Ajustes do %@", "%@ Settings", "Ajustes de %@"},
    {"appearance", "Aparência", "Appearance", "Apariencia"},
    {"appearanceLight", "Claro", "Light", "Claro"},
    {"appearanceDark", "Escuro", "Dark", "Oscuro"},
    {"appearanceSystem", "Automático", "Auto", "Automático"},
    {"showQuorlet", "Mostrar o Quorlet", "Show Quorlet", "Mostrar a Quorlet"},
    {"showQuorletDetail", "O mascote da família Quorin aparece nas pausas, nunca no meio do trabalho.",
     "The Quorin family mascot shows up in the pauses, never in the middle of your work.",
     "La mascota de la familia Quorin aparece en las pausas, nunca en medio del trabajo."},
}};

// Casts each index to a key, which holds only while the enumerators run from 0 without gaps or
// explicit values. A key added without raising the count would be left out of this list.
constexpr std::array<QuorinKitText, kQuorinKitTextCount> makeAll() {
    std::array<QuorinKitText, kQuorinKitTextCount> all{};
    for (std::size_t index = 0; index < all.size(); ++index) all[index] = static_cast<QuorinKitText>(index);
    return all;
}

}  // namespace

// The array is computed at compile time and has static storage, so the reference never dangles.
const std::array<QuorinKitText, kQuorinKitTextCount>& allQuorinKitTexts() {
    static constexpr auto all = makeAll();
    return all;
}

// The view points at a string literal and stays valid for the whole run. The names are spelled in
// the table, not taken from the enumerators, which lets continue_ be "continue". A value past the
// last row makes at() throw std::out_of_range.
std::string_view toRaw(QuorinKitText key) { return kTable.at(static_cast<std::size_t>(key)).name; }

std::string QuorinKitTexts::text(QuorinKitText key, QuorinLanguage language) {
    // Must come before the table lookup, since this key's row has empty texts and serves only its
    // name. Joining the domain here lets makerDomain set it for all three languages.
    if (key == QuorinKitText::updatesDetail) {
        const std::string domain(makerDomain);
        switch (language) {
            case QuorinLanguage::pt: return "Pelo site " + domain + ", assinadas e notarizadas.";
            case QuorinLanguage::en: return "From " + domain + ", signed and notarized.";
            case QuorinLanguage::es: return "Desde " + domain + ", firmadas y notarizadas.";
        }
    }
    // Row order is not checked by the compiler: two swapped rows would give each key the other's
    // text, and a row too few would leave an empty entry at the end.
    const auto& entry = kTable.at(static_cast<std::size_t>(key));
    switch (language) {
        case QuorinLanguage::pt: return std::string(entry.pt);
        case QuorinLanguage::en: return std::string(entry.en);
        case QuorinLanguage::es: return std::string(entry.es);
    }
    // A language value outside the enumeration gets the English text.
    return std::string(entry.en);
}

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinKitText> fromRaw<app::QuorinKitText>(std::string_view raw) {
    return findRaw(app::allQuorinKitTexts(), raw);
}
}  // namespace core
