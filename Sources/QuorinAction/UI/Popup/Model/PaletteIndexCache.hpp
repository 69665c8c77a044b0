#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexBuilder.hpp"

namespace app {

/// The index of the latest selection's catalogue, built ahead so that opening the palette costs
/// nothing. One entry, replaced whole by a prewarm that finds anything changed; a palette takes
/// it only for the same ids in the same order and the same recency map. The palette's key
/// ignores aliases and title overrides: a taken index shows those of the moment it was built.
/// Main thread; a cache made to build off it reads the actions there and leaves the rest of the
/// work (search words, normalising) to a worker, whose index it keeps when it comes back.
class PaletteIndexCache final {
public:
    using Index = PaletteIndexBuilder::Index;
    using SharedIndex = std::shared_ptr<const Index>;

    /// Where a prewarm's index is made: at once, or on a worker (`launcher`: the tests' own).
    enum class Building { inPlace, onWorker };
    explicit PaletteIndexCache(Building building = Building::inPlace,
                               std::shared_ptr<core::Workers::Launcher> launcher = nullptr);

    /// The process's cache, which the selection path prewarms and palettes consult; it builds on
    /// a worker.
    static PaletteIndexCache& shared();

    /// The shared cache prewarmed with the stores' current recency and aliases and the user's
    /// titles: what a new selection's catalogue gets once its bar shows.
    static void prewarmIndex(const core::ActionList& catalog);

    /// Builds the catalogue's unscoped index and keeps it with its key; nothing when the kept one
    /// (or the one being built) was made from the same actions with the same titles, recency and
    /// aliases (actions do not change once built). `titlesVersion`, when the presenter has one,
    /// vouches for its titles: the same actions under the same version are not asked for their
    /// titles again, so a later showing of an unchanged catalogue costs a comparison of pointers.
    void prewarm(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency,
                 const core::ActionPresenting& presenter, const PaletteIndexBuilder::Aliases& aliases,
                 std::optional<std::uint64_t> titlesVersion = std::nullopt);
    /// The kept index when its key matches; null otherwise, and while its build is under way.
    SharedIndex lookup(const core::ActionList& catalog, const PaletteIndexBuilder::UsageRecency& usageRecency) const;

private:
    void keep(SharedIndex index, std::vector<std::string> ids);

    Building building_;
    std::vector<std::string> catalogIDs_;
    PaletteIndexBuilder::UsageRecency usageRecency_;
    SharedIndex index_;
    // What the kept index (or the one being built) is made from, beyond the palette's key.
    core::ActionList catalog_;
    std::vector<std::string> titles_;
    std::optional<std::uint64_t> titlesVersion_;
    PaletteIndexBuilder::Aliases aliases_;
    bool hasKey_ = false;
    // The build under way on the worker: its entries' actions and the catalogue's ids, kept here
    // so that the worker never holds an action.
    std::uint64_t build_ = 0;
    core::ActionList pendingActions_;
    std::vector<std::string> pendingIDs_;
    // Declared last: destroyed first, so no build reports into a cache being torn down.
    core::Workers workers_;
};

}  // namespace app
