/*
 * Creates the built-in actions and hands them to the coordinator, filling in the default
 * dictionary when none is given. The link and path actions share one word scan, so both must be
 * given the same object.
 */
#include "QuorinAction/BuiltinActions/BuiltinActionSet.hpp"

#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"
#include "QuorinAction/BuiltinActions/TranslateAction.hpp"

namespace app {

std::shared_ptr<const CompletionAction> BuiltinActionSet::registerAll(core::ActionCoordinator& coordinator,
                                                                      Services services) {
    auto completion = std::make_shared<const CompletionAction>(
        services.dictionary ? std::move(services.dictionary) : SpellDictionary::forDefaultLocale(),
        CompletionAction::Options{.background = std::move(services.background)});
    // Link and path detection walk the selection's words once for both.
    auto words = std::make_shared<SelectionWordScan>();
    coordinator.registerAction(std::make_shared<const OpenURLAction>(words));
    coordinator.registerAction(std::make_shared<const RevealInFinderAction>(std::move(services.fileManager), words));
    coordinator.registerAction(std::make_shared<const TranslateAction>());
    // The coordinator gets the same completion object that is returned, so a prewarm through the
    // returned pointer reaches the registered action rather than a copy.
    coordinator.registerAction(completion);
    return completion;
}

}  // namespace app
