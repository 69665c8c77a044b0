/*
 * Checks how the icon catalogue is built from the built-in symbol table and the symbolic icon
 * names found in theme directories. The provider queues its scan on a worker launcher, and the
 * result becomes visible only after the job has run and the main queue has been drained; the tests
 * do both by hand. The pure step from raw names to entries is also checked directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Icons/SymbolTable.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::IconEntry;
using app::UnifiedIconProvider;

std::vector<std::string> entryNames(const std::vector<IconEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.name);
    return result;
}

// Every file gets the same SVG text, even the one named .png, so only names can decide what the
// catalogue takes.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<svg/>";
}

TEST(UnifiedIconProvider, CatalogueOfTheTableAndTheThemesSymbolicNames) {
    core::ScopedMainQueue mainQueue;
    const auto theme = testsupport::home() / "icons/Fixture";
    touch(theme / "scalable/actions/zz-last-symbolic.svg");
    // Both ".symbolic.png" and plain ".svg" endings are stripped, so this file and the next give
    // the one name "edit-copy-symbolic".
    touch(theme / "16x16/actions/edit-copy-symbolic.symbolic.png");
    touch(theme / "scalable/actions/edit-copy-symbolic.svg");  // the same name twice
    touch(theme / "scalable/actions/edit-copy.svg");            // not symbolic
    touch(theme / "scalable/actions/Alpha-symbolic.svg");
    touch(theme / "scalable/status/speech-symbolic.ar");        // no image
    touch(theme / "scalable/status/speech-symbolic.ar.svg");

    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    // The second directory does not exist; the scan must pass over it and still finish.
    UnifiedIconProvider provider({theme, testsupport::home() / "icons/Absent"}, launcher);
    EXPECT_FALSE(provider.sfLoaded().get());
    EXPECT_TRUE(provider.sfSymbols().get().empty());
    ASSERT_TRUE(launcher->runNext());
    mainQueue.drain();
    ASSERT_TRUE(provider.sfLoaded().get());

    const auto all = entryNames(provider.sfSymbols().get());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end())) << "code-point order";
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no duplicates";
    for (const auto& expected : {"edit-copy-symbolic", "zz-last-symbolic", "Alpha-symbolic", "star", "doc.on.doc"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;
    }
    EXPECT_EQ(all.front(), "Alpha-symbolic") << "upper case sorts before lower case";
    EXPECT_EQ(std::find(all.begin(), all.end(), "edit-copy"), all.end());
    // Seven files add three names: the duplicate counts once, and "edit-copy" and both speech
    // files add nothing. The sum also relies on the table holding none of the three.
    EXPECT_EQ(all.size(), app::SymbolTable::symbols().size() + 3);
    EXPECT_EQ(provider.sfSymbols().get().front().library, "Symbol");
    EXPECT_EQ(provider.defaultIcons().size(), std::min<std::size_t>(160, all.size()));
    EXPECT_EQ(entryNames(provider.defaultIcons()), std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(provider.defaultIcons().size())));
}

TEST(UnifiedIconProvider, LocalisedVariantsAreDroppedAndAnEmptyReadStillEndsLoading) {
    std::vector<std::string> raw{"b", "star.ar", "star", "a.hi", "x.zh", "x.ja", "x.ko", "x.ru", "x.he", "x.th",
                                 "x.el", "x.fa", "b", "é", "Z", "x.arx"};
    // The language ending must match whole, so "x.arx" stays while "star.ar" goes. "a.hi" goes
    // even though there is no plain "a". The repeated "b" appears once, and "é" sorts after the
    // ASCII names.
    EXPECT_EQ(entryNames(UnifiedIconProvider::entries(raw)), (std::vector<std::string>{"Z", "b", "star", "x.arx", "é"}));

    core::ScopedMainQueue mainQueue;
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    UnifiedIconProvider provider({testsupport::home() / "nothing-here"}, launcher);
    // Even with no theme to read, the job must run and report back, or loading would never end.
    ASSERT_TRUE(launcher->runNext());
    mainQueue.drain();
    EXPECT_TRUE(provider.sfLoaded().get());
    EXPECT_EQ(entryNames(provider.sfSymbols().get()), app::SymbolTable::symbols()) << "the table alone";
}

}  // namespace
