/*
 * Checks the kit's texts, its choice of language, its template filling, the stored appearance and
 * the shared tail of the status menu. A raw key becomes an enum value, that value with a language
 * gives a template, and the template with arguments gives the title shown; the tests take these
 * steps singly first and then joined in the menu test. Larger sets of inputs are tables run in a
 * loop, where SCOPED_TRACE names the failing row. Languages are passed in explicitly, apart from
 * the test of the current one, which depends on an environment variable of the whole process. The
 * appearance test keeps its state in a preferences file under the test home.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/QuorinKit/QuorinAppearance.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"
#include "QuorinAction/QuorinKit/QuorinStatusMenu.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using namespace app;
using L = QuorinLanguage;

TEST(QuorinKitTexts, EveryKeyInEveryLanguage) {
    struct Row {
        const char* key;
        const char* pt;
        const char* en;
        const char* es;
    };
    // These 27 rows and the three keys checked after the loop (credit, signature and
    // updatesDetail) make up the 30 that the count below expects. A new text needs a row here as
    // well as a new count.
    const Row rows[] = {
        {"settings", "Ajustes…", "Settings…", "Ajustes…"},
        {"checkForUpdates", "Procurar atualizações…", "Check for Updates…", "Buscar actualizaciones…"},
        {"about", "Sobre o %@", "About %@", "Acerca de %@"},
        {"quit", "Encerrar %@", "Quit %@", "Salir de %@"},
        {"version", "Versão %@ · gratuito", "Version %@ · free", "Versión %@ · gratis"},
        {"updates", "Atualizações", "Updates", "Actualizaciones"},
        {"checkForUpdatesButton", "Procurar atualizações", "Check for Updates", "Buscar actualizaciones"},
        {"linksHeader", "Links", "Links", "Enlaces"},
        {"website", "Site", "Website", "Sitio web"},
        {"support", "Suporte", "Support", "Soporte"},
        {"privacy", "Privacidade", "Privacy", "Privacidad"},
        {"terms", "Termos de uso", "Terms of Use", "Términos de uso"},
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
        {"showQuorletDetail", "O mascote da família Quorin aparece nas pausas, nunca no meio do trabalho.", "The Quorin family mascot shows up in the pauses, never in the middle of your work.", "La mascota de la familia Quorin aparece en las pausas, nunca en medio del trabajo."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto key = core::fromRaw<QuorinKitText>(row.key);
        // An unknown key must stop the test here, because the next lines dereference the optional.
        ASSERT_TRUE(key);
        // The way back to the raw string is checked too, since an enumerator cannot always be
        // spelled like its key: "continue" is a C++ keyword.
        EXPECT_EQ(toRaw(*key), row.key);
        EXPECT_EQ(QuorinKitTexts::text(*key, L::pt), row.pt);
        EXPECT_EQ(QuorinKitTexts::text(*key, L::en), row.en);
        EXPECT_EQ(QuorinKitTexts::text(*key, L::es), row.es);
    }
    EXPECT_EQ(allQuorinKitTexts().size(), 30u);
    // The list has to follow the numeric values from zero without gaps, so that a value can serve
    // as its own index: entry 13 has the value 13.
    for (std::size_t index = 0; index < allQuorinKitTexts().size(); ++index) {
        EXPECT_EQ(static_cast<std::size_t>(allQuorinKitTexts()[index]), index);
    }
    // Two fixed points in the order. Index 29 is the last of 30, so a text inserted earlier in the
    // list moves it and fails here.
    EXPECT_EQ(toRaw(allQuorinKitTexts()[13]), "credit");
    EXPECT_EQ(toRaw(allQuorinKitTexts()[29]), "showQuorletDetail");
    // The attribution lines and the update source have a text in every language.
    for (const auto key : {QuorinKitText::credit, QuorinKitText::signature, QuorinKitText::updatesDetail}) {
        for (const auto language : kAllQuorinLanguages) EXPECT_FALSE(QuorinKitTexts::text(key, language).empty());
    }
    // The domain is taken from makerDomain, so a change of domain needs no edit here, while the
    // words around it stay pinned.
    EXPECT_EQ(QuorinKitTexts::text(QuorinKitText::updatesDetail, L::en),
              "From " + std::string(QuorinKitTexts::makerDomain) + ", signed and notarized.");
}

TEST(QuorinKitTexts, LanguageCodes) {
    // All cases fit a rule of the first two letters, compared without regard to case: "english"
    // gives English just as "en-GB" does, a lone "e" is too short, and "zh" is not among the three
    // languages.
    const std::pair<const char*, std::optional<L>> cases[] = {
        {"pt-BR", L::pt}, {"PT_pt", L::pt}, {"pt", L::pt},        {"es-419", L::es},        {"en-GB", L::en},
        {"english", L::en}, {"e", std::nullopt}, {"", std::nullopt}, {"zh-Hans", std::nullopt}, {"PT", L::pt},
    };
    for (const auto& [identifier, expected] : cases) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(QuorinLanguages::code(identifier), expected);
    }
    // Raw values are matched exactly, unlike the lenient code() above, which takes "PT".
    EXPECT_EQ(core::fromRaw<L>("PT"), std::nullopt);
    EXPECT_EQ(core::fromRaw<L>("pt"), L::pt);
    // The inner parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(kAllQuorinLanguages, (std::array{L::pt, L::en, L::es}));
}

TEST(QuorinKitTexts, ResolvingTheLanguage) {
    struct Case {
        const char* name;
        std::vector<std::string> preferred;
        std::vector<std::string> available;
        L expected;
    };
    // Preferences are tried in the user's order: fr-FR is not available, es-ES matches "es", and
    // en-US is never needed. With no match the answer is English if it is available, otherwise the
    // one that is. If the available list holds none of the three, as with {"de", "fr"}, all three
    // count as available, so pt-PT still gives Portuguese.
    const Case cases[] = {
        {"first available preferred", {"fr-FR", "es-ES", "en-US"}, {"en", "pt-BR", "es"}, L::es},
        {"English when nothing preferred is there", {"de"}, {"en", "pt"}, L::en},
        {"the only one there", {"de"}, {"pt-BR"}, L::pt},
        {"nothing of ours available: all three", {"pt-PT"}, {"de", "fr"}, L::pt},
        {"both empty", {}, {}, L::en},
        {"Base is no language", {"pt-BR", "es-MX"}, {"Base", "en", "es"}, L::es},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuorinLanguages::resolve(c.preferred, c.available), c.expected);
    }
}

TEST(QuorinKitTexts, CurrentFollowsTheInterfaceTables) {
    // The interface texts have no Portuguese table in this process: the kit stays English even
    // for a Portuguese user, so kit and interface never mix.
    ::setenv("LANGUAGE", "pt_BR:es", 1);
    // EXPECT rather than ASSERT matters here: after a failure the test still goes on to unsetenv,
    // so later tests in the process do not inherit the variable.
    EXPECT_EQ(QuorinLanguages::current(), L::en);
    ::unsetenv("LANGUAGE");
}

TEST(QuorinKitTexts, Format) {
    struct Case {
        const char* name;
        std::string templateText;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Each %@ takes the next argument from left to right, and an argument that is missing leaves
    // nothing behind. The search goes on after the inserted text: with "%@%@" and {"%@", "b"} the
    // first insertion stays literal and "b" fills the second place, which gives "%@b".
    const Case cases[] = {
        {"in order", "%@ and %@", {"a", "b"}, "a and b"},
        {"missing argument", "%@ then %@!", {"a"}, "a then !"},
        {"no placeholder", "plain 100%", {"x"}, "plain 100%"},
        {"inserted text not searched", "%@%@", {"%@", "b"}, "%@b"},
        {"surplus ignored", "%@", {"a", "b"}, "a"},
        {"other directives kept", "%d %s %@", {"x"}, "%d %s x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuorinKitStrings::format(c.templateText, c.arguments), c.expected);
    }
    EXPECT_EQ(QuorinKitStrings::text(QuorinKitText::about, {"Quorin Action"}, L::es), "Acerca de Quorin Action");
    // The name stands first in English and last in Portuguese, which is why whole templates are
    // translated rather than words joined to a name.
    EXPECT_EQ(QuorinKitStrings::text(QuorinKitText::settingsWindowTitle, {"Velloq"}, L::en), "Velloq Settings");
    EXPECT_EQ(QuorinKitStrings::text(QuorinKitText::settingsWindowTitle, {"Velloq"}, L::pt), "Ajustes do Velloq");
    // Without arguments the template is still filled, so the placeholder vanishes and the trailing
    // space remains.
    EXPECT_EQ(QuorinKitStrings::text(QuorinKitText::about, L::en), "About ");
    EXPECT_EQ(QuorinKitStrings::text(QuorinKitText::settings, L::en), "Settings…");
}

TEST(QuorinKitAppearance, StoredChoice) {
    core::UserDefaults defaults(testsupport::home() / "appearance-defaults.json");
    const std::string key(QuorinAppearances::defaultsKey);
    EXPECT_EQ(key, "quorin.appearance");
    // Nothing has been stored yet, and a missing value means system. The two writes that follow
    // show the same fallback for a wrongly cased string and for a value that is not a string.
    EXPECT_EQ(QuorinAppearances::stored(defaults), QuorinAppearance::system);
    defaults.set(core::PropertyList("Dark"), key);
    EXPECT_EQ(QuorinAppearances::stored(defaults), QuorinAppearance::system);
    defaults.set(core::PropertyList(true), key);
    EXPECT_EQ(QuorinAppearances::stored(defaults), QuorinAppearance::system);
    QuorinAppearances::store(QuorinAppearance::dark, defaults);
    // The choice is saved as its lower-case raw text, the form that stored() reads back.
    EXPECT_EQ(defaults.object(key), core::PropertyList("dark"));
    EXPECT_EQ(QuorinAppearances::stored(defaults), QuorinAppearance::dark);
    EXPECT_EQ(QuorinAppearances::forcedScheme(QuorinAppearance::dark), ColorScheme::dark);
    // No forced scheme is how "follow the system" is expressed; callers must handle the empty
    // optional.
    EXPECT_EQ(QuorinAppearances::forcedScheme(QuorinAppearance::system), std::nullopt);

    std::vector<std::string> titles;
    for (const auto appearance : kAllQuorinAppearances) titles.push_back(QuorinAppearances::title(appearance, L::en));
    EXPECT_EQ(titles, (std::vector<std::string>{"Light", "Dark", "Auto"}));
    EXPECT_EQ(QuorinAppearances::title(QuorinAppearance::dark, L::es), "Oscuro");
    EXPECT_EQ(QuorinAppearances::title(QuorinAppearance::system, L::pt), "Automático");
}

// Flattens a menu to its titles, with "-" for a separator, so that one comparison covers order,
// wording and separators.
std::vector<std::string> shape(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> titles;
    for (const auto& entry : menu) titles.push_back(entry.isSeparator ? "-" : entry.title);
    return titles;
}

TEST(QuorinKitStatusMenuTail, OrderSeparatorsAndLanguage) {
    using Command = MenuEntry::Command;
    QuorinStatusMenuActions withUpdate;
    withUpdate.checkForUpdates = Command::checkForUpdates;

    std::vector<MenuEntry> empty;
    // The tail is appended in place, so despite its name the vector holds five entries from here
    // on. It was empty before, and therefore gets no leading separator.
    const auto tail = QuorinStatusMenu::appendFamilyTail(empty, "Quorin Action", withUpdate, L::en);
    EXPECT_EQ(shape(empty), (std::vector<std::string>{"Settings…", "Check for Updates…", "About Quorin Action", "-",
                                                      "Quit Quorin Action"}));
    EXPECT_EQ(tail.settings, 0u);
    EXPECT_EQ(tail.checkForUpdates, 1u);
    EXPECT_EQ(tail.about, 2u);
    // Positions are indexes into the whole menu with separators counted: the separator is at 3, so
    // quit is at 4.
    EXPECT_EQ(tail.quit, 4u);
    EXPECT_EQ(empty[tail.quit].command, Command::quit);
    EXPECT_EQ(QuorinStatusMenu::tailOrder(empty),
              (std::vector<std::string>{"quorin.menu.settings", "quorin.menu.checkForUpdates", "quorin.menu.about",
                                        "quorin.menu.quit"}));

    // A menu ending in a separator gets no second one; other identified items are not tail items.
    MenuEntry own;
    own.title = "Report Issue…";
    own.identifier = "velloq.report";
    std::vector<MenuEntry> menu{own, MenuEntry::separator()};
    const auto spanish = QuorinStatusMenu::appendFamilyTail(menu, "Quorin Action", {}, L::es);
    EXPECT_EQ(shape(menu), (std::vector<std::string>{"Report Issue…", "-", "Ajustes…", "Acerca de Quorin Action", "-",
                                                     "Salir de Quorin Action"}));
    // Without an update action the entry is left out and its position is empty, so a caller must
    // test it before indexing the menu.
    EXPECT_EQ(spanish.checkForUpdates, std::nullopt);
    EXPECT_EQ(QuorinStatusMenu::tailOrder(menu),
              (std::vector<std::string>{"quorin.menu.settings", "quorin.menu.about", "quorin.menu.quit"}));

    // A menu with items that ends otherwise gets one separator first.
    std::vector<MenuEntry> single{own};
    QuorinStatusMenu::appendFamilyTail(single, "X", {}, L::pt);
    EXPECT_EQ(shape(single), (std::vector<std::string>{"Report Issue…", "-", "Ajustes…", "Sobre o X", "-", "Encerrar X"}));
}

}  // namespace
