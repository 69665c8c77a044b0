/*
 * Declares a stateless adapter through which the popup reaches the shared action catalogue.
 */
#pragma once

#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"

namespace app {

/// The popup's actions: those of the process's catalogue.
class CatalogueActionSource final : public PopupActionSource {
public:
    core::ActionList resolveActions(const core::ActionContext& context) override;
    core::ActionList searchCatalog(const core::ActionContext& context) override;
    // Takes a share in the context, so the context can outlive the call; the other queries only
    // borrow theirs.
    std::shared_ptr<core::BarActionList> barActions(std::shared_ptr<const core::ActionContext> context,
                                                    bool pasteTargets) override;
    core::ActionList paletteInlineActions(const core::ActionContext& context) override;
};

}  // namespace app
