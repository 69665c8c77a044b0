#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/ActionUsageStore.hpp"

namespace app {

PaletteIndexCache& PaletteIndexCache::shared() {
    static PaletteIndexCache cache;
    return cache;
}

void PaletteIndexCache::prewarmIndex(const core::ActionList& catalog) {
    shared().prewarm(catalog, core::ActionUsageStore::shared().recency(), core::ActionCustomizationManager::shared(),
                     core::ActionBindingStore::shared().aliases().get());
}

void PaletteIndexCache::prewarm(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency,
                                const core::ActionPresenting& presenter, const PaletteIndexBuilder::Aliases& aliases) {
    // Each showing prewarms, mostly for the catalogue it prewarmed last time: the titles are
    // compared, not the index built again.
    std::vector<std::string> titles;
    titles.reserve(catalog.size());
    for (const auto& action : catalog) titles.push_back(action ? action->displayTitle(presenter) : std::string());
    if (index_ && catalog == catalog_ && usageRecency == usageRecency_ && aliases == aliases_ && titles == titles_) return;
    std::vector<std::string> ids;
    ids.reserve(catalog.size());
    for (const auto& action : catalog) ids.push_back(action ? action->id() : std::string());
    auto index = std::make_shared<const Index>(
        PaletteIndexBuilder::buildIndex(catalog, std::nullopt, usageRecency, presenter, aliases));
    catalogIDs_ = std::move(ids);
    usageRecency_ = usageRecency;
    index_ = std::move(index);
    catalog_ = catalog;
    titles_ = std::move(titles);
    aliases_ = aliases;
}

PaletteIndexCache::SharedIndex PaletteIndexCache::lookup(const core::ActionList& catalog,
                                                         const PaletteIndexBuilder::UsageRecency& usageRecency) const {
    if (!index_ || catalog.size() != catalogIDs_.size() || usageRecency != usageRecency_) return nullptr;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if ((catalog[i] ? catalog[i]->id() : std::string()) != catalogIDs_[i]) return nullptr;
    }
    return index_;
}

}  // namespace app
