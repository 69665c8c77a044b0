#include "QuorinAction/UI/Popup/Views/Adapters/CatalogueActionSource.hpp"

#include "QuorinAction/Catalogue/ActionCatalogue.hpp"

namespace app {

core::ActionList CatalogueActionSource::resolveActions(const core::ActionContext& context) {
    return ActionCatalogue::shared().coordinator().resolveActions(context);
}

core::ActionList CatalogueActionSource::searchCatalog(const core::ActionContext& context) {
    return ActionCatalogue::shared().coordinator().searchCatalog(context);
}

}  // namespace app
