#pragma once

#include <memory>

#include "Core/Actions/ActionCoordinator.hpp"
#include "QuorinAction/BuiltinActions/CompletionAction.hpp"
#include "QuorinAction/BuiltinActions/FileManagerShowing.hpp"

namespace app {

/// The application's own built-in actions, registered with the catalogue after its first load in
/// the order open link, show in file manager, translate, word completion.
class BuiltinActionSet final {
public:
    struct Services {
        /// Null: items are shown by opening their folder.
        std::shared_ptr<FileManagerShowing> fileManager;
        /// Null: the dictionary of the current locale.
        std::shared_ptr<CompletionDictionary> dictionary;
        /// Where word completion reads its dictionary and looks up words no prewarm started.
        CompletionAction::Background background;
    };

    BuiltinActionSet() = delete;

    /// Registers the four actions; answers the completion action for the selection monitor's
    /// prewarm. Main thread.
    static std::shared_ptr<const CompletionAction> registerAll(core::ActionCoordinator& coordinator, Services services);
};

}  // namespace app
