// Finding the Copy and Paste items of another application's menu bar, and the probe built on it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Gleaner/AXMenuNavigator.hpp"
#include "Gleaner/PasteAvailabilityProbe.hpp"
#include "Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using Command = AXMenuNavigator::MenuCommand;

// A menu tree node that counts the reads made on it.
struct Node final : AXElement {
    // An empty optional stands for an attribute the item does not report, which the match rule
    // treats differently from a value that fails to match.
    std::optional<std::string> name, id, key;
    std::optional<std::uint64_t> modifiers;
    bool enabled = true;
    bool gone = false;  // its application dropped it: no state
    std::vector<std::shared_ptr<Node>> kids;
    // Set only on the node that application() builds; on other nodes menuBar() answers null.
    std::shared_ptr<Node> bar;
    // Atomic because a probe's lookup can run on another thread than the test that reads the
    // count.
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    bool pressed = false;

    std::optional<std::string> selectedText() override { return std::nullopt; }
    std::optional<TextMarkerRange> selectedTextMarkerRange() override { return std::nullopt; }
    std::optional<std::string> string(const TextMarkerRange&) override { return std::nullopt; }
    std::optional<core::Rect> bounds(const TextMarkerRange&) override { return std::nullopt; }
    // The comma expression counts the read first and then returns the value; the other getters
    // work the same way.
    AXElementRef menuBar() override { return ++*reads, bar; }
    std::optional<std::vector<AXElementRef>> children() override {
        ++*reads;
        return std::vector<AXElementRef>(kids.begin(), kids.end());
    }
    std::optional<std::string> title() override { return ++*reads, name; }
    std::optional<std::string> identifier() override { return ++*reads, id; }
    std::optional<std::string> menuItemCmdChar() override { return ++*reads, key; }
    std::optional<std::uint64_t> menuItemCmdModifiers() override { return ++*reads, modifiers; }
    // No value, as opposed to false, is how a remembered item shows that it no longer exists,
    // which sends the probe back to a full search.
    std::optional<bool> isEnabled() override {
        ++*reads;
        return gone ? std::nullopt : std::optional(enabled);
    }
    // The assignment yields true, so a press succeeds even on a disabled node. The refusal the
    // tests expect must therefore come from the navigator. Presses are not counted as reads.
    bool press() override { return pressed = true; }
};

// With only a title given, the item is enabled and reports no shortcut, so matching rests on the
// title alone.
std::shared_ptr<Node> item(std::optional<std::string> title, std::optional<std::string> key = std::nullopt,
                           std::optional<std::uint64_t> modifiers = std::nullopt, bool enabled = true) {
    auto node = std::make_shared<Node>();
    node->name = std::move(title);
    node->key = std::move(key);
    node->modifiers = modifiers;
    node->enabled = enabled;
    return node;
}

// Items hang directly below the menu's node with no container between them, so one nested menu is
// one level of depth.
std::shared_ptr<Node> menu(std::string title, std::vector<std::shared_ptr<Node>> items) {
    auto node = item(std::move(title));
    node->kids = std::move(items);
    return node;
}

// The application node itself has neither title nor children; the menus are reached only through
// its bar.
std::shared_ptr<Node> application(std::vector<std::shared_ptr<Node>> menus) {
    auto app = std::make_shared<Node>();
    app->bar = std::make_shared<Node>();
    app->bar->kids = std::move(menus);
    return app;
}

// The rows show the order of the evidence. The identifier copy: matches under any title. A
// shortcut with known modifiers decides next: c with 0 matches without a title, while V with 7 is
// refused even though the title is Paste. With modifiers unknown the key proves nothing, so the
// title decides, and without a title the answer is no.
TEST(MenuNavigator, MatchRule) {
    struct Case {
        Command command;
        std::optional<std::string> title, id, key;
        std::optional<std::uint64_t> modifiers;
        bool expected;
    };
    const std::vector<Case> cases{
        {Command::copy, "Anything", "copy:", std::nullopt, std::nullopt, true},
        {Command::copy, "Copy", std::nullopt, std::nullopt, std::nullopt, true},
        {Command::copy, "COPY", std::nullopt, std::nullopt, std::nullopt, true},
        {Command::copy, "Kopieren", std::nullopt, std::nullopt, std::nullopt, true},
        {Command::copy, "Copy Link", std::nullopt, std::nullopt, std::nullopt, false},
        {Command::copy, std::nullopt, std::nullopt, "c", 0, true},
        {Command::paste, "Paste", std::nullopt, "V", 7, false},  // further modifiers: another item
        {Command::paste, "Paste", std::nullopt, "V", std::nullopt, true},  // falls through to the title
        {Command::paste, std::nullopt, std::nullopt, "V", std::nullopt, false},
        {Command::paste, "貼り付け", std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AXMenuNavigator::matches(c.command, c.title, c.id, c.key, c.modifiers), c.expected)
            << c.title.value_or("-") << " " << c.key.value_or("-");
    }
    // The table sizes are pinned, so adding or dropping a translated title has to be matched here
    // on purpose.
    EXPECT_EQ(AXMenuNavigator::copyTitles().size(), 35U);
    EXPECT_EQ(AXMenuNavigator::pasteTitles().size(), 45U);
    // The probe's rule takes no identifier. The key matches in lower case too, and a modifier
    // value of 1 rejects the item despite its title.
    EXPECT_TRUE(PasteAvailabilityProbe::isPaste("Whatever", "v", 0));
    EXPECT_FALSE(PasteAvailabilityProbe::isPaste("Paste", "V", 1));
    EXPECT_FALSE(PasteAvailabilityProbe::isPaste(std::nullopt, std::nullopt, std::nullopt));
}

// The third argument asks for enabled items only. With it the search passes over the disabled Copy
// and returns the one after it; without it the disabled one is returned. In both calls the Copy in
// the second menu loses, although it stands earlier in the bar.
TEST(MenuNavigator, SearchesTheFourthMenuFirstSkipsDisabledItemsAndStopsAtDepth) {
    auto early = item("Copy");
    auto disabled = item("Copy", std::nullopt, std::nullopt, false);
    auto inEdit = item("Copy");
    auto app = application({menu("App", {}), menu("Extra", {early}), menu("File", {}), menu("Edit", {disabled, inEdit})});
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::copy, app, true, 0.5), inEdit);
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::copy, app, false, 0.5), disabled);

    // Three menus or fewer: plain order.
    auto first = item("Paste");
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::paste, application({menu("A", {first}), menu("B", {item("Paste")})}),
                                            false, 0.5),
              first);
    // A bar without menus gives null, not an error.
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::paste, application({}), false, 0.5), nullptr);

    // An item nine levels below a top-level menu is never examined; eight is found.
    auto chain = [](int levels) {
        // Wraps the leaf once per level, so chain(8) puts the leaf eight levels below the
        // top-level menu and chain(9) nine. The pair returns both ends, because the search starts
        // at the top and must return the leaf.
        auto leaf = item("Copy");
        auto top = leaf;
        for (int i = 0; i < levels; ++i) top = menu("level", {top});
        return std::pair{top, leaf};
    };
    const auto [deep, deepLeaf] = chain(9);
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::copy, application({deep}), false, 0.5), nullptr);
    const auto [shallow, shallowLeaf] = chain(8);
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::copy, application({shallow}), false, 0.5), shallowLeaf);
}

// The titles cover a plain one, two kinds of mnemonic mark and two other languages, one with an
// accented capital.
TEST(MenuNavigator, AMenuTitledEditIsSearchedFirstWhereverItStands) {
    // A Linux menu bar puts Edit second, after a File menu that can be long; its title, with or
    // without a mnemonic mark, sends the search there first.
    for (const std::string title : {"Edit", "_Edit", "&Bearbeiten", "Édition"}) {
        SCOPED_TRACE(title);
        auto open = item("Open");
        auto recent = menu("Open Recent", {item("a.txt"), item("b.txt")});
        auto file = menu("File", {open, recent, item("Quit")});
        auto paste = item("Paste");
        auto view = item("Zoom");
        auto app = application({file, menu(title, {item("Copy"), paste}), menu("View", {view}), menu("Help", {})});
        EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::paste, app, false, 0.5), paste);
        // File and View may have their own titles read while the search looks for Edit, so only
        // the nodes inside them are counted. Zero means that neither menu was opened before Paste
        // was found.
        EXPECT_EQ(*open->reads + *recent->reads + *view->reads, 0);
    }
    // The whole title has to match; one that merely begins with Edit would pull the search into
    // the wrong menu.
    EXPECT_FALSE(AXMenuNavigator::isEditMenuTitle("Edit Mode"));
    EXPECT_FALSE(AXMenuNavigator::isEditMenuTitle(std::nullopt));
}

TEST(MenuNavigator, PressesOnlyAnEnabledItemAndAPassedDeadlineMakesNoCall) {
    auto copy = item("Copy");
    auto app = application({menu("Edit", {copy})});
    // press looks the item up and then presses it; the disabled item below shows that it returns
    // false without pressing when no enabled one is found.
    EXPECT_TRUE(AXMenuNavigator::press(Command::copy, app, 0.5));
    EXPECT_TRUE(copy->pressed);

    auto disabled = item("Copy", std::nullopt, std::nullopt, false);
    EXPECT_FALSE(AXMenuNavigator::press(Command::copy, application({menu("Edit", {disabled})}), 0.5));
    EXPECT_FALSE(disabled->pressed);

    *app->reads = 0;
    // The earlier press raised the count, hence the reset above. With the deadline already a
    // second in the past, both calls must give up before their first read of the application,
    // since each read is a call into another process.
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(AXMenuNavigator::findMenuItem(Command::copy, app, false, 0.5, past), nullptr);
    EXPECT_FALSE(AXMenuNavigator::press(Command::copy, app, 0.5, past));
    EXPECT_EQ(*app->reads, 0);
}

// The answer has three values: true for an enabled Paste item, false for a disabled one, and none
// where the menu holds no Paste item. Callers must not take the last for a refusal.
TEST(PasteProbe, AnswersFromTheMenuAndThePolicy) {
    auto enabled = application({menu("Edit", {item("Paste")})});
    auto disabled = application({menu("Edit", {item("Paste", "V", 0, false)})});
    auto none = application({menu("Edit", {item("Copy")})});
    std::atomic<int> lookups = 0;
    // Maps made-up process ids to menu trees: 1 has Paste enabled, 2 has it disabled and any other
    // has none.
    const PasteAvailabilityProbe probe(testing::patientConfiguration(), [&](pid_t pid) -> AXElementRef {
        ++lookups;
        return pid == 1 ? enabled : pid == 2 ? disabled : none;
    });
    EXPECT_EQ(probe.probePaste(1), std::optional(true));
    EXPECT_EQ(probe.probePaste(2), std::optional(false));
    EXPECT_EQ(probe.probePaste(3), std::nullopt);

    SelectionPolicy deny;
    deny.denyPaste = true;
    // The three probes above counted lookups, so the count starts again for the two calls that
    // must get by without one.
    lookups = 0;
    // A denying policy settles the answer before any menu is read, and a missing application gives
    // unknown rather than false.
    EXPECT_EQ(probe.canPaste(RunningApplication{::getpid(), "x", "x"}, deny), std::optional(false));
    EXPECT_EQ(probe.canPaste(std::nullopt, SelectionPolicy{}), std::nullopt);
    EXPECT_EQ(lookups, 0);
}

TEST(PasteProbe, ALaterProbeInTheSameWindowAsksTheFoundItemAloneAndSearchesAgainWhenItGoesOrTheWindowChanges) {
    // Paste starts out disabled, so the test also shows that a disabled item is remembered, not
    // only a usable one.
    auto paste = item("Paste", "V", 0, false);
    auto edit = menu("Edit", {item("Copy"), item("Cut"), paste});
    auto app = application({menu("File", {item("Open"), item("Quit")}), edit});
    const PasteAvailabilityProbe probe(testing::patientConfiguration(), [&](pid_t) -> AXElementRef { return app; });
    // Reads made on the menus (the application, its bar and its menus) and on the item.
    const auto menuReads = [&] { return *app->reads + *app->bar->reads + *edit->reads; };
    // Captures paste by reference, so after the item is replaced further down the reset reaches
    // the new node.
    const auto reset = [&] { *app->reads = *app->bar->reads = *edit->reads = *paste->reads = 0; };

    EXPECT_EQ(probe.probePaste(1, 5), std::optional(false));
    EXPECT_GT(menuReads(), 0);
    reset();
    // Changing the state between two probes shows that only the item is remembered: its enabled
    // state is asked afresh, which is the single read counted below.
    paste->enabled = true;
    EXPECT_EQ(probe.probePaste(1, 5), std::optional(true));
    EXPECT_EQ(menuReads(), 0);
    EXPECT_EQ(*paste->reads, 1);

    struct Case {
        const char* what;
        pid_t pid;
        std::uint64_t window;
        bool itemGone;
    };
    // The cases build on each other. The first leaves process 1 with window 6 remembered and the
    // second process 2 with window 6. The third repeats that pair, so only the vanished item can
    // cause its search. The order therefore matters.
    for (const auto& [what, pid, window, itemGone] : {Case{"another window", 1, 6, false},
                                                      Case{"another process", 2, 6, false},
                                                      Case{"the item went", 2, 6, true},
                                                      Case{"an unknown window", 2, 0, false}}) {
        SCOPED_TRACE(what);
        if (itemGone) {
            // The old node stops reporting a state and is also replaced in the Edit menu;
            // otherwise the new search would come upon the dead item again.
            paste->gone = true;
            auto fresh = item("Paste");
            edit->kids.back() = fresh;
            paste = fresh;
        }
        reset();
        EXPECT_EQ(probe.probePaste(pid, window), std::optional(true));
        EXPECT_GT(menuReads(), 0);
    }
    // The unknown window was never kept; the window before it still is.
    reset();
    // Process 2 with window 6 was last searched in the case of the vanished item, and the probe of
    // window 0 did not displace it, so no menu is read.
    EXPECT_EQ(probe.probePaste(2, 6), std::optional(true));
    EXPECT_EQ(menuReads(), 0);
}

TEST(PasteProbe, AHungLookupAnswersUnknownAtItsDeadlineAndTheCapRefusesMore) {
    // The gate belongs to the class, not to one probe, so this test must leave it empty for the
    // tests that follow.
    const auto& gate = PasteAvailabilityProbe::probeGate();
    // One attempt: four hung lookups fill the gate and a fifth comes while all four still wait.
    // Answers whether it was conclusive: had a thread of this test stalled past the deadline, a
    // deadline could have freed a slot first, and the attempt is made again.
    const auto attempt = [&] {
        testing::LogCapture log;
        std::atomic<bool> release = false;
        const PasteAvailabilityProbe hung(
            [&](pid_t, std::optional<PasteAvailabilityProbe::Deadline>) -> std::optional<bool> {
                while (!release) std::this_thread::yield();
                // This answer comes after the callers have already been told unknown at the
                // deadline, so it reaches none of them.
                return true;
            },
            0.5, 4);
        // Every deadline runs from a call that starts after this.
        const auto start = std::chrono::steady_clock::now();
        // Uses the same half second as the probe's deadline. As start is taken before the first
        // call, being within it proves that no lookup has yet timed out.
        const auto inTime = [&] { return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500); };
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_EQ(hung.probePaste(7), std::nullopt); });
        while (gate->inFlight() != 4 && inTime()) std::this_thread::yield();
        // The fifth lookup uses pid 8, so its refusal by the cap can be told in the log from the
        // timeouts of pid 7.
        EXPECT_EQ(hung.probePaste(8), std::nullopt);
        // Taken right after the fifth call and before the joins, which last until the deadlines
        // pass and would make each attempt look late.
        const bool conclusive = inTime();
        for (auto& caller : callers) caller.join();
        if (conclusive) {
            EXPECT_TRUE(log.contains("PasteAvailabilityProbe: concurrency cap reached for pid 8; reporting unknown"));
            EXPECT_EQ(log.count("PasteAvailabilityProbe: lookup for pid 7 exceeded 0.5s deadline; reporting unknown"), 4U);
        }
        // The abandoned lookups still spin on release, a local variable, so they must be let go
        // and awaited before this scope ends.
        release = true;
        EXPECT_TRUE(testing::eventually([&] { return gate->abandoned() == 0 && gate->inFlight() == 0; }));
        return conclusive;
    };
    // Repeats only inconclusive attempts, at most twenty; failed expectations inside a conclusive
    // one are not retried away.
    for (int tries = 0; !attempt(); ++tries) ASSERT_LT(tries, 20) << "no attempt made its fifth lookup within the deadline";
}

}  // namespace
}  // namespace gleaner
