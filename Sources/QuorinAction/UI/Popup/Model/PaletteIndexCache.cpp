#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/ActionUsageStore.hpp"

#include <system_error>

namespace app {

PaletteIndexCache::PaletteIndexCache(Building building, std::shared_ptr<core::Workers::Launcher> launcher)
    : building_(building), workers_("Palette index", std::move(launcher)) {}

PaletteIndexCache& PaletteIndexCache::shared() {
    static PaletteIndexCache cache(Building::onWorker);
    return cache;
}

void PaletteIndexCache::prewarmIndex(const core::ActionList& catalog) {
    const auto& customizations = core::ActionCustomizationManager::shared();
    shared().prewarm(catalog, core::ActionUsageStore::shared().recency(), customizations,
                     core::ActionBindingStore::shared().aliases().get(), customizations.version());
}

void PaletteIndexCache::prewarm(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency,
                                const core::ActionPresenting& presenter, const PaletteIndexBuilder::Aliases& aliases,
                                std::optional<std::uint64_t> titlesVersion) {
    // Each showing prewarms, mostly for the catalogue it prewarmed last time: the titles are
    // compared (or vouched for by their version), not the index built again.
    const bool sameKey = hasKey_ && catalog == catalog_ && usageRecency == usageRecency_ && aliases == aliases_;
    if (sameKey && titlesVersion && titlesVersion == titlesVersion_) return;
    std::vector<std::string> titles;
    titles.reserve(catalog.size());
    for (const auto& action : catalog) titles.push_back(action ? action->displayTitle(presenter) : std::string());
    if (sameKey && titles == titles_) {
        titlesVersion_ = titlesVersion;
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(catalog.size());
    for (const auto& action : catalog) ids.push_back(action ? action->id() : std::string());
    hasKey_ = true;
    catalog_ = catalog;
    usageRecency_ = usageRecency;
    titles_ = std::move(titles);
    titlesVersion_ = titlesVersion;
    aliases_ = aliases;
    if (building_ == Building::inPlace) {
        keep(std::make_shared<const Index>(
                 PaletteIndexBuilder::buildIndex(catalog, std::nullopt, usageRecency, presenter, aliases)),
             std::move(ids));
        return;
    }
    // The actions are read here, on the main thread; the worker gets plain texts only, and the
    // entries get their actions back on the main thread, so no action is used or released on
    // the worker. A newer prewarm makes an older build's index stale.
    workers_.newSession();
    index_ = nullptr;
    auto drafts =
        PaletteIndexBuilder::draftIndex(catalog, std::nullopt, usageRecency, presenter, aliases, pendingActions_);
    pendingIDs_ = std::move(ids);
    const auto build = ++build_;
    const auto deliver = [this, build](Index index) {
        if (build != build_) return;
        for (std::size_t i = 0; i < index.size() && i < pendingActions_.size(); ++i) index[i].action = pendingActions_[i];
        pendingActions_.clear();
        keep(std::make_shared<const Index>(std::move(index)), std::move(pendingIDs_));
    };
    // Plain texts, which the worker alone reads once it starts.
    const auto texts = std::make_shared<std::vector<PaletteIndexBuilder::EntryDraft>>(std::move(drafts));
    try {
        workers_.start<Index>(
            "Palette index", [texts] { return PaletteIndexBuilder::finishIndex(std::move(*texts)); }, deliver);
    } catch (const std::system_error&) {
        deliver(PaletteIndexBuilder::finishIndex(std::move(*texts)));  // no thread to be had: built here
    }
}

void PaletteIndexCache::keep(SharedIndex index, std::vector<std::string> ids) {
    index_ = std::move(index);
    catalogIDs_ = std::move(ids);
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
