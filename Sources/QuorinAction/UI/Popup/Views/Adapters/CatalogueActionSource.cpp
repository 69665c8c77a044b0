/*
 * Answers the popup's action queries by passing each one to the shared catalogue's coordinator,
 * which is looked up at every call, so an instance holds no state and a temporary one will do.
 */
#include "QuorinAction/UI/Popup/Views/Adapters/CatalogueActionSource.hpp"

#include "QuorinAction/Catalogue/ActionCatalogue.hpp"

namespace app {

core::ActionList CatalogueActionSource::resolveActions(const core::ActionContext& context) {
    return ActionCatalogue::shared().coordinator().resolveActions(context);
}

core::ActionList CatalogueActionSource::searchCatalog(const core::ActionContext& context) {
    return ActionCatalogue::shared().coordinator().searchCatalog(context);
}

std::shared_ptr<core::BarActionList> CatalogueActionSource::barActions(
    std::shared_ptr<const core::ActionContext> context, bool pasteTargets) {
    // Moves the caller's share of the context on instead of copying it.
    return ActionCatalogue::shared().coordinator().barActions(std::move(context), pasteTargets);
}

core::ActionList CatalogueActionSource::paletteInlineActions(const core::ActionContext& context) {
    return ActionCatalogue::shared().coordinator().paletteInlineActions(context);
}

}  // namespace app
