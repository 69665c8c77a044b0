#include "QuorinAction/BuiltinActions/TranslateAction.hpp"

#include "Core/System/Localization.hpp"

namespace app {

std::string TranslateAction::title() const { return core::L("Translate"); }

core::ActionChrome TranslateAction::chrome() const {
    return core::ActionChrome({.showsLoading = true,
                               .outputKind = core::ExtensionOutputKind::text,
                               .recommendedResult = core::ExtensionResultDelivery::preview});
}

std::vector<std::string> TranslateAction::keywords() const {
    return {"translate", "traduzir", "tradução", "language", "idioma"};
}

}  // namespace app
