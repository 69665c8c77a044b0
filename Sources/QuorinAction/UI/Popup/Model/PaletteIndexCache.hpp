#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorinAction/UI/Popup/Model/PaletteIndexBuilder.hpp"

namespace app {

/// The index of the latest selection's catalogue, built ahead so that opening the palette costs
/// nothing. One entry, replaced whole by a prewarm that finds anything changed; a palette takes
/// it only for the same ids in the same order and the same recency map. The palette's key
/// ignores aliases and title overrides: a taken index shows those of the moment it was built.
/// Main thread.
class PaletteIndexCache final {
public:
    using Index = PaletteIndexBuilder::Index;
    using SharedIndex = std::shared_ptr<const Index>;

    /// The process's cache, which the selection path prewarms and palettes consult.
    static PaletteIndexCache& shared();

    /// The shared cache prewarmed with the stores' current recency and aliases and the user's
    /// titles: what a new selection's catalogue gets once its bar shows.
    static void prewarmIndex(const core::ActionList& catalog);

    /// Builds the catalogue's unscoped index and keeps it with its key; nothing when the kept one
    /// was built from the same actions with the same titles, recency and aliases (actions do not
    /// change once built).
    void prewarm(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency,
                 const core::ActionPresenting& presenter, const PaletteIndexBuilder::Aliases& aliases);
    /// The kept index when its key matches; null otherwise.
    SharedIndex lookup(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency) const;

private:
    std::vector<std::string> catalogIDs_;
    PaletteIndexBuilder::UsageRecency usageRecency_;
    SharedIndex index_;
    // What the kept index was built from, beyond the palette's key.
    core::ActionList catalog_;
    std::vector<std::string> titles_;
    PaletteIndexBuilder::Aliases aliases_;
};

}  // namespace app
