#include "QuorinAction/BuiltinActions/BuiltinActionSet.hpp"

#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"
#include "QuorinAction/BuiltinActions/TranslateAction.hpp"

namespace app {

std::shared_ptr<const CompletionAction> BuiltinActionSet::registerAll(core::ActionCoordinator& coordinator,
                                                                      Services services) {
    auto completion = std::make_shared<const CompletionAction>(
        services.dictionary ? std::move(services.dictionary) : SpellDictionary::forDefaultLocale());
    coordinator.registerAction(std::make_shared<const OpenURLAction>());
    coordinator.registerAction(
        std::make_shared<const RevealInFinderAction>(std::move(services.fileManager), std::move(services.opener)));
    coordinator.registerAction(std::make_shared<const TranslateAction>());
    coordinator.registerAction(completion);
    return completion;
}

}  // namespace app
