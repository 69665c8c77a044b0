/*
 * Tests how the palette's search index is built from a catalogue and how a cache keeps it between
 * showings. The builder turns plain actions into entries with a title, search words, an alias and
 * a recency; groups give no entry but lend their words to their members. The cache is filled by
 * prewarm() and read by lookup(), which finds an index only for the catalogue and recency it was
 * built from. Later tests cover when the same index is kept, and a build on a worker that reaches
 * the cache through the main queue.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionIdentity.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexBuilder.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "AppTests/UI/Popup/Model/PaletteTestSupport.hpp"
#include "Core/System/MainQueue.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using app::PaletteIndexBuilder::buildIndex;
using app::PaletteIndexBuilder::searchKeywords;
using palettetest::action;
using palettetest::prefixGroup;

std::vector<std::string> indexIds(const app::PaletteIndexBuilder::Index& index) {
    std::vector<std::string> out;
    for (const auto& entry : index) out.push_back(entry.id);
    return out;
}

bool hasWord(const std::string& words, const std::string& word) {
    // Padding both sides with spaces matches whole words and also catches the first and last: Tool
    // is found in Upper Tool but not in Toolsmith.
    return (" " + words + " ").find(" " + word + " ") != std::string::npos;
}

/// A catalogue with a providing group, a prefix group and members of both.
core::ActionList catalogue() {
    // Tests reach into this list by position: 0 is the upper tool, 1 and 2 the groups, 3 the near
    // miss ext.toolsmith and 4 the plain action. Each call makes new action objects with the same
    // ids, so a second catalogue has equal ids but different objects.
    return {
        action("ext.tools.upper", "Upper Tool"),
        std::make_shared<palettetest::PaletteGroup>("grp.text", "Text Kit", std::set<std::string>{"ext.tools.upper", "x.plain"}),
        prefixGroup("ext.tools", "Tool Box"),
        action("ext.toolsmith", "Smith"),
        action("x.plain", "Plain"),
    };
}

TEST(PaletteIndex, EntriesGroupsAndMemberships) {
    const palettetest::Presenter presenter;
    const auto catalog = catalogue();
    const auto index = buildIndex(catalog, std::nullopt, {}, presenter, {});
    // The two groups are absent, so entry positions differ from catalogue positions: ext.toolsmith
    // is 3 in the catalogue and 1 here.
    EXPECT_EQ(indexIds(index), (std::vector<std::string>{"ext.tools.upper", "ext.toolsmith", "x.plain"}));

    struct Case {
        const char* name;
        std::size_t entry;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"member of two groups carries both, providing and by prefix", 0, {"Upper", "Text", "Kit", "Tool", "Box"}, {}},
        {"an id merely starting with the group's id is no member", 1, {"Smith"}, {"Box", "Kit"}},
        {"member of a providing group only", 2, {"Plain", "Text", "Kit"}, {"Box"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& word : c.present) EXPECT_TRUE(hasWord(index[c.entry].keywords, word)) << word;
        for (const auto& word : c.absent) EXPECT_FALSE(hasWord(index[c.entry].keywords, word)) << word;
    }
    // Own words first, then the groups' in catalogue order.
    const auto& words = index[0].keywords;
    // With position 0, rfind can match only at the start, so this is a prefix test.
    EXPECT_EQ(words.rfind("Upper Tool", 0), 0u);
    EXPECT_LT(words.find("Text Kit"), words.find("Tool Box"));
}

TEST(PaletteIndex, TitlesAliasesRecencyAndPackageWords) {
    palettetest::Presenter presenter;
    presenter.overrides["b"] = "Shown B";
    const core::ActionList catalog = {
        action("a", "Alpha", core::ActionChrome({.badge = core::ActionChrome::Badge::extensionPkg("Fancy Pack"),
                                                  .source = core::ActionChrome::Source::extensionPkg("com.pack")}),
               {"greek"}),
        action("b", "Beta"),
    };
    // The third argument maps ids to recency and the last maps ids to aliases; b is in neither and
    // gets 0 and an empty alias below.
    const auto index = buildIndex(catalog, std::nullopt, {{"a", 7}}, presenter, {{"a", "al"}});
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].usageRecency, 7);
    EXPECT_EQ(index[0].alias, "al");
    // The order of the words is title, source package, badge text, then the action's own keywords.
    EXPECT_EQ(index[0].keywords.rfind("Alpha com.pack Fancy Pack greek", 0), 0u) << index[0].keywords;
    EXPECT_EQ(index[1].title, "Shown B");
    EXPECT_EQ(index[1].usageRecency, 0);
    EXPECT_EQ(index[1].alias, "");
    EXPECT_TRUE(hasWord(index[1].keywords, "Beta"));
    // searchKeywords() gets no presenter, so the equal result also shows that the title override
    // stays out of the search words.
    EXPECT_EQ(searchKeywords(*catalog[1], catalog), index[1].keywords);
}

TEST(PaletteIndex, ScopeListsChildrenWithWholeCatalogueWords) {
    const palettetest::Presenter presenter;
    const auto catalog = catalogue();
    // The scope is the Text Kit group with its children in the reverse of catalogue order, and the
    // index follows the scope.
    const app::SearchScope scope{catalog[1], {catalog[4], catalog[0]}};
    const auto index = buildIndex(catalog, scope, {}, presenter, {});
    EXPECT_EQ(indexIds(index), (std::vector<std::string>{"x.plain", "ext.tools.upper"}));
    // Box comes from the Tool Box group, which lies outside the scope.
    EXPECT_TRUE(hasWord(index[1].keywords, "Box"));
}

TEST(PaletteIndexCache, HitsAndMisses) {
    const palettetest::Presenter presenter;
    const auto catalog = catalogue();
    app::PaletteIndexCache cache;
    EXPECT_EQ(cache.lookup(catalog, {}), nullptr) << "empty cache";
    cache.prewarm(catalog, {{"x.plain", 3}}, presenter, {});
    auto reordered = catalog;
    std::swap(reordered[0], reordered[4]);
    auto shorter = catalog;
    shorter.pop_back();
    struct Case {
        const char* name;
        core::ActionList catalog;
        app::PaletteIndexBuilder::UsageRecency recency;
        bool hit;
    };
    // A hit needs the same ids in the same order and the same recency map; a changed number for
    // one id is enough to miss.
    const Case cases[] = {
        {"same ids and recency", catalog, {{"x.plain", 3}}, true},
        {"same actions in another order", reordered, {{"x.plain", 3}}, false},
        {"one action fewer", shorter, {{"x.plain", 3}}, false},
        {"a use recorded since", catalog, {{"x.plain", 4}}, false},
        {"no recency", catalog, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cache.lookup(c.catalog, c.recency) != nullptr, c.hit);
    }
    const auto first = cache.lookup(catalog, {{"x.plain", 3}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(indexIds(*first), (std::vector<std::string>{"ext.tools.upper", "ext.toolsmith", "x.plain"}));
    EXPECT_EQ((*first)[2].usageRecency, 3);
    // A new prewarm replaces the entry whole; the palette that took the old one keeps it.
    cache.prewarm(shorter, {}, presenter, {});
    EXPECT_EQ(cache.lookup(catalog, {{"x.plain", 3}}), nullptr);
    EXPECT_NE(cache.lookup(shorter, {}), nullptr);
    // The old index is shared, so it still has three entries after the cache has moved on to a
    // catalogue that gives two.
    EXPECT_EQ(first->size(), 3u);
}

TEST(PaletteIndexCache, ALaterShowingKeepsTheIndexUntilAnActionATitleAnAliasOrAUseChanges) {
    palettetest::Presenter presenter;
    const auto catalog = catalogue();
    app::PaletteIndexCache cache;
    cache.prewarm(catalog, {}, presenter, {});
    const auto first = cache.lookup(catalog, {});
    cache.prewarm(catalog, {}, presenter, {});
    // Compares pointers, so an equal index built anew would fail.
    EXPECT_EQ(cache.lookup(catalog, {}), first) << "the same catalogue again: not built again";

    const auto entry = [](const app::PaletteIndexCache::SharedIndex& index, const std::string& id) {
        for (const auto& found : *index) {
            if (found.id == id) return found;
        }
        // Records the failure and still returns an entry, since the lambda must return one; the
        // index passed in therefore must not be empty.
        ADD_FAILURE() << id << " not in the index";
        return index->front();
    };
    presenter.overrides["x.plain"] = "Renamed";
    cache.prewarm(catalog, {}, presenter, {});
    auto index = cache.lookup(catalog, {});
    EXPECT_EQ(entry(index, "x.plain").title, "Renamed") << "a title override since";

    cache.prewarm(catalog, {}, presenter, {{"x.plain", "xp"}});
    index = cache.lookup(catalog, {});
    EXPECT_EQ(entry(index, "x.plain").alias, "xp") << "an alias since";

    cache.prewarm(catalog, {{"x.plain", 9}}, presenter, {{"x.plain", "xp"}});
    index = cache.lookup(catalog, {{"x.plain", 9}});
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(entry(index, "x.plain").usageRecency, 9) << "a use since";

    // The same ids as new actions (a reloaded extension): built from the new ones.
    auto reloaded = catalogue();
    reloaded[4] = action("x.plain", "Plain Again");
    presenter.overrides.clear();
    cache.prewarm(reloaded, {{"x.plain", 9}}, presenter, {{"x.plain", "xp"}});
    index = cache.lookup(reloaded, {{"x.plain", 9}});
    // Compares objects: the ids and recency match the index held before, so only a new build can
    // give the new action.
    EXPECT_EQ(entry(index, "x.plain").action, reloaded[4]);
}

TEST(PaletteIndexCache, KeptAcrossShowingsUnderOneTitlesVersionAndBuiltAgainWhenTheCatalogueChanges) {
    /// Counts the titles it is asked for.
    class CountingPresenter final : public core::ActionPresenting {
    public:
        // Mutable so that the const displayTitle() can count.
        mutable int titlesAsked = 0;
        std::map<std::string, std::string> overrides;
        std::string displayTitle(const core::Action& a) const override {
            ++titlesAsked;
            const auto found = overrides.find(a.id());
            return found == overrides.end() ? a.title() : found->second;
        }
        core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
    };
    CountingPresenter presenter;
    const auto catalog = catalogue();
    app::PaletteIndexCache cache;
    cache.prewarm(catalog, {}, presenter, {}, 1);
    const auto first = cache.lookup(catalog, {});
    ASSERT_NE(first, nullptr);

    presenter.titlesAsked = 0;
    cache.prewarm(catalog, {}, presenter, {}, 1);
    EXPECT_EQ(presenter.titlesAsked, 0) << "the same actions under the same version: no title asked";
    EXPECT_EQ(cache.lookup(catalog, {}), first);

    cache.prewarm(catalog, {}, presenter, {}, 2);
    EXPECT_EQ(cache.lookup(catalog, {}), first) << "a new version with the same titles keeps the index";

    // The title and the version change together. As shown above, no title is asked for the same
    // actions under the same version, so a caller has to pass a new version for a rename to be
    // seen.
    presenter.overrides["x.plain"] = "Renamed";
    cache.prewarm(catalog, {}, presenter, {}, 3);
    const auto renamed = cache.lookup(catalog, {});
    ASSERT_NE(renamed, first) << "a title changed with the version";
    EXPECT_EQ(renamed->back().title, "Renamed");

    // The version stays at 3 while the list loses x.plain: a matching version does not keep an
    // index for other actions.
    auto changed = catalog;
    changed.pop_back();
    cache.prewarm(changed, {}, presenter, {}, 3);
    EXPECT_EQ(cache.lookup(catalog, {}), nullptr) << "another catalogue under the same version is built anew";
    EXPECT_NE(cache.lookup(changed, {}), nullptr);
}

TEST(PaletteIndexCache, BuiltOnAWorkerAndKeptOnTheMainThreadWhenItComesBack) {
    // Declared first, so the queue outlives the cache whose results come back through it.
    core::ScopedMainQueue queue;
    const auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    const palettetest::Presenter presenter;
    const auto catalog = catalogue();
    app::PaletteIndexCache cache(app::PaletteIndexCache::Building::onWorker, launcher);
    // The index takes three steps to appear: this call hands a job to the launcher, runAll() runs
    // it, and drain() delivers the result. The lookups in between check that nothing shows early.
    cache.prewarm(catalog, {}, presenter, {}, 1);
    EXPECT_EQ(cache.lookup(catalog, {}), nullptr) << "not before the worker is done";
    ASSERT_EQ(launcher->runAll(), 1u);
    EXPECT_EQ(cache.lookup(catalog, {}), nullptr) << "not before the main thread takes it";
    queue.drain();
    const auto built = cache.lookup(catalog, {});
    ASSERT_NE(built, nullptr);
    // A direct build on this thread serves as the reference; entries are compared one by one, down
    // to the action pointer.
    const auto expected = app::PaletteIndexBuilder::buildIndex(catalog, std::nullopt, {}, presenter, {});
    ASSERT_EQ(built->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*built)[i].id, expected[i].id);
        EXPECT_EQ((*built)[i].keywords, expected[i].keywords);
        EXPECT_EQ((*built)[i].action, expected[i].action) << "each entry has its action back";
    }

    cache.prewarm(catalog, {}, presenter, {}, 1);
    EXPECT_EQ(launcher->pending(), 0u) << "a later showing of the same catalogue starts no build";
    EXPECT_EQ(cache.lookup(catalog, {}), built);

    // Two changed catalogues in a row: only the later one's index is kept.
    auto shorter = catalog;
    shorter.pop_back();
    // Both calls come before runAll(), so the first request is already out of date when results
    // arrive, and its index must not be the one kept.
    cache.prewarm(shorter, {}, presenter, {}, 1);
    cache.prewarm(catalog, {{"x.plain", 5}}, presenter, {}, 1);
    launcher->runAll();
    queue.drain();
    EXPECT_EQ(cache.lookup(shorter, {}), nullptr);
    const auto latest = cache.lookup(catalog, {{"x.plain", 5}});
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->back().usageRecency, 5);
}

}  // namespace
