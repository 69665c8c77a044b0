// The General, About and Appearance pages without widgets: their texts, the log export's
// paths, the theme selector's reset and scale, and the kit's mascot, taps and family.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/QuorinKit/QuorinFamily.hpp"
#include "QuorinAction/QuorinKit/Quorlet.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/LogExportFlow.hpp"
#include "QuorinAction/UI/Preferences/Model/AboutPageModel.hpp"
#include "QuorinAction/UI/Preferences/Model/GeneralPageModel.hpp"
#include "QuorinAction/UI/Preferences/Model/PopupThemeSelection.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace app {
/// Shows a run in a failure's message.
void PrintTo(const ReleaseNotesSanitizer::Run& run, std::ostream* out) {
    *out << '"' << run.text << '"' << (run.link ? " -> " + *run.link : "") << (run.strong ? " strong" : "")
         << (run.emphasis ? " emphasis" : "") << (run.code ? " code" : "");
}
}  // namespace app

namespace {

namespace fs = std::filesystem;
using app::AboutPageModel;
using app::GeneralPageModel;
using app::LogExportFlow;
using app::PopupThemeSelection;
using app::QuorletMood;
using app::ReleaseNotesSanitizer;
using core::SettingKeys;

// The subtitle swaps the home folder for a tilde by whole path components: with home "/home/ana",
// "/home/ana/Documents/Out" becomes "~/Documents/Out", and home itself becomes a bare "~". An
// empty setting reads as the default and never reaches that step.
TEST(GeneralPageModelTest, SaveLocationSubtitleShowsHomeAsTilde) {
    const fs::path home = "/home/ana";
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("", home), "Downloads (Default)");
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("/home/ana/Documents/Out", home), "~/Documents/Out");
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("/home/ana", home), "~");
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("/home/anabel/x", home), "/home/anabel/x") << "not a prefix word";
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("/srv/files", home), "/srv/files");
    // A trailing slash on home must change nothing: the separator after the tilde stays, giving
    // "~/x" and not "~x".
    EXPECT_EQ(GeneralPageModel::saveLocationSubtitle("/home/ana/x", "/home/ana/"), "~/x");

    // The stored setting wins over the third argument, and its tilde is expanded against home. The
    // third argument counts only when the setting is empty, and when both are missing the result
    // is empty too, so callers must handle having no start folder.
    EXPECT_EQ(GeneralPageModel::chooserStart("~/Out", home, std::nullopt), fs::path("/home/ana/Out"));
    EXPECT_EQ(GeneralPageModel::chooserStart("/srv", home, fs::path("/home/ana/Downloads")), fs::path("/srv"));
    EXPECT_EQ(GeneralPageModel::chooserStart("", home, fs::path("/home/ana/Downloads")), fs::path("/home/ana/Downloads"));
    EXPECT_EQ(GeneralPageModel::chooserStart("", home, std::nullopt), std::nullopt);
}

TEST(GeneralPageModelTest, AppearanceAndEnabledNoticeFallBack) {
    using A = app::QuorinAppearance;
    EXPECT_EQ(GeneralPageModel::appearance("dark"), A::dark);
    EXPECT_EQ(GeneralPageModel::appearance("light"), A::light);
    // Stored values match by exact spelling, so a capital letter is treated like a missing setting
    // and falls back to system.
    EXPECT_EQ(GeneralPageModel::appearance("Dark"), A::system);
    EXPECT_EQ(GeneralPageModel::appearance(std::nullopt), A::system);

    preferencestest::MemoryStore memory;
    // The store holds false so that the two calls can be told apart: a payload of true wins over
    // it, and only a missing payload falls through to the stored value.
    memory.store.set(SettingKeys::isAppEnabled(), false);
    EXPECT_TRUE(GeneralPageModel::enabledStateAfterNotice(true, memory.store));
    EXPECT_FALSE(GeneralPageModel::enabledStateAfterNotice(std::nullopt, memory.store)) << "no payload: the store";
}

TEST(GeneralPageModelTest, LinkReplyLabels) {
    const std::string longEntry(100, 'a');
    const std::string longScheme(41, 's');
    const struct {
        std::string entry;
        std::string label;
    } cases[] = {
        {"myapp://*", "myapp (any address)"},
        {"myapp://callback", "myapp://callback"},
        {longEntry, std::string(60, 'a') + "…"},
        {longScheme + "://*", std::string(40, 's') + "… (any address)"},
        {"bad\nname://*", "bad name (any address)"},
    };
    for (const auto& c : cases) EXPECT_EQ(GeneralPageModel::linkReplyLabel(c.entry), c.label) << c.entry;
    // The input starts with zeta, so the expected order shows that the list is sorted. Entries
    // that differ only in case both stay.
    EXPECT_EQ(GeneralPageModel::linkReplies({"zeta://*", "Alpha://*", "alpha://*"}),
              (std::vector<std::string>{"Alpha://*", "alpha://*", "zeta://*"}));
}

TEST(AboutPageModelTest, ShortTimeAgo) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    // The formatter is passed in and ignores its argument, so "Mar 4" only shows that it was used,
    // whatever the time zone or locale of the machine.
    const auto monthDay = [](AboutPageModel::TimePoint) { return std::string("Mar 4"); };
    const struct {
        long long seconds;
        std::string text;
    } cases[] = {
        {-30, "just now"},   {0, "just now"},       {59, "just now"},         {60, "1m ago"},
        {3'599, "59m ago"},  {3'600, "1h ago"},     {86'399, "23h ago"},      {86'400, "yesterday"},
        {172'799, "yesterday"}, {172'800, "2d ago"}, {604'799, "6d ago"},     {604'800, "Mar 4"},
    };
    // The cases sit on both sides of each step: 59 and 60 s, 3,599 and 3,600 s, then one, two and
    // seven days. Days are counted as elapsed time, not by the calendar: "yesterday" means 24 up
    // to 48 hours ago, and 604,799 s is still "6d ago". A time in the future, at -30, reads "just
    // now".
    for (const auto& c : cases) {
        EXPECT_EQ(AboutPageModel::shortTimeAgo(now - std::chrono::seconds(c.seconds), now, monthDay), c.text) << c.seconds;
    }
    // Fractions are cut toward zero.
    EXPECT_EQ(AboutPageModel::shortTimeAgo(now - std::chrono::milliseconds(59'900), now, monthDay), "just now");
    const auto checked = now - std::chrono::seconds(120);
    EXPECT_EQ(AboutPageModel::channelSubtitle(core::UpdateChannel::stable, checked, now, monthDay), "Last checked 2m ago");
    // Without a check time the stable channel has no subtitle at all, not an empty one.
    EXPECT_EQ(AboutPageModel::channelSubtitle(core::UpdateChannel::stable, std::nullopt, now, monthDay), std::nullopt);
    // Beta shows its fixed text even though a check time is given.
    EXPECT_EQ(AboutPageModel::channelSubtitle(core::UpdateChannel::beta, checked, now, monthDay),
              "Beta builds include features that are still being tested.");
}

TEST(AboutPageModelTest, ReleaseNotesKeepOnlyHttpsLinks) {
    using Run = ReleaseNotesSanitizer::Run;
    const auto link = [](std::string text, std::optional<std::string> url) {
        return Run(std::move(text), std::move(url));
    };
    const auto plain = [](std::string text) { return Run(std::move(text)); };
    // A run's arguments after the text are link, strong, emphasis and code. Runs are compared as a
    // whole list, so neighbouring plain pieces must be merged: the three refused links lose their
    // address, keep their label and join into the single run "web mail rel".
    const struct {
        std::string notes;
        std::vector<Run> runs;
    } cases[] = {
        {"See [notes](https://example.com/n).", {plain("See "), link("notes", "https://example.com/n"), plain(".")}},
        {"[a](HTTPS://x.org)", {link("a", "HTTPS://x.org")}},
        {"[web](http://x.org) [mail](mailto:a@b.c) [rel](docs/page)", {plain("web mail rel")}},
        {"<https://x.org> <http://y.org>", {link("https://x.org", "https://x.org"), plain(" http://y.org")}},
        {"# Title\n- one\n- two\n", {plain("# Title\n- one\n- two\n")}},
        {"a **b** *c* `d` 2 * 3", {plain("a "), Run("b", std::nullopt, true), plain(" "),
                                   Run("c", std::nullopt, false, true), plain(" "), Run("d", std::nullopt, false, false, true),
                                   plain(" 2 * 3")}},
        {"\\[x](https://a.b)", {plain("[x](https://a.b)")}},
        {std::string("bad \xff bytes [x](https://a.b)"), {plain(std::string("bad \xff bytes [x](https://a.b)"))}},
    };
    // The scheme is matched without regard to case, yet the link keeps its own spelling. Headings,
    // list markers and lone asterisks stay as typed. One byte that is not valid UTF-8 turns the
    // whole text into a single plain run, so even its https link is not made.
    for (const auto& c : cases) EXPECT_EQ(ReleaseNotesSanitizer::attributedNotes(c.notes), c.runs) << c.notes;
    EXPECT_TRUE(ReleaseNotesSanitizer::isAllowed("https://a"));
    EXPECT_FALSE(ReleaseNotesSanitizer::isAllowed("http://a"));
    EXPECT_FALSE(ReleaseNotesSanitizer::isAllowed("javascript:alert(1)"));
    EXPECT_FALSE(ReleaseNotesSanitizer::isAllowed("page.html"));
}

/// The export's folders: the archive made in a temporary folder, the chosen target beside.
struct ExportFixture {
    // Members are initialised in the order they are declared, so this one must stay first: the
    // temporary folder and the target are built from its root, and the chosen path from the
    // target.
    preferencestest::ScratchFolder home;
    fs::path temporary = home.root() / "tmp-archives";
    fs::path target = home.root() / "Out" / "Velloq-Logs.zip";
    // What the save dialog answers; an empty value stands for Cancel.
    std::optional<fs::path> chosen = target;
    std::vector<std::string> proposed;
    bool archiveFails = false;
    // Left empty, the flow still writes the target, as the first case of the test shows; a test
    // sets it to make the write fail.
    std::function<void(const fs::path&, const fs::path&)> copy;
    fs::path archive;

    // Only the target's folder is made here, not the target, so a test that needs a file to
    // replace writes it itself.
    ExportFixture() { fs::create_directories(target.parent_path()); }

    // The callbacks hold a pointer to this fixture, so it must outlive the flow. They read the
    // failure flag and the chosen path when they run, but the copy function is handed over in this
    // call, so a test sets it beforehand.
    LogExportFlow flow() {
        return LogExportFlow({
            .makeArchive = [this] {
                if (archiveFails) throw core::Error("Velloq.LogExporter", 2, "No log files were found.");
                fs::create_directories(temporary / "one");
                archive = temporary / "one" / "Velloq-Logs-2026-01-02-030405.zip";
                // The unnamed stream closes at the end of this statement, so the content is on
                // disk before the path is returned.
                std::ofstream(archive) << "new archive";
                return archive;
            },
            .chooseDestination = [this](const std::string& name) {
                // The name is recorded before the answer is given, so a cancelled dialog leaves a
                // trace too, and an empty list means the dialog was never asked for.
                proposed.push_back(name);
                return chosen;
            },
            .copy = copy,
        });
    }
    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string read(const fs::path& path) {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // Counts the direct entries of any kind without looking at their names, so a leftover partial
    // file shows up as one too many. A missing folder throws.
    bool folderHoldsOnly(const fs::path& folder, std::size_t count) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())) == count;
    }
};

TEST(LogExportFlowTest, SavesReplacesAndCleansUpOnEveryPath) {
    core::ScopedMainQueue mainQueue;
    using Kind = LogExportFlow::Outcome::Kind;
    {
        ExportFixture f;
        std::ofstream(f.target) << "old";
        auto flow = f.flow();
        std::vector<bool> exporting;
        // The subscription is declared after the list it writes to, so it is destroyed first. The
        // expected list starts with true, which also shows that subscribing does not report the
        // current value.
        auto watch = flow.isExporting().subscribe([&](bool value) { exporting.push_back(value); });
        const auto outcome = flow.run();
        EXPECT_EQ(outcome.kind, Kind::saved);
        EXPECT_EQ(ExportFixture::read(f.target), "new archive") << "replaced";
        EXPECT_EQ(f.proposed, (std::vector<std::string>{"Velloq-Logs-2026-01-02-030405.zip"}));
        EXPECT_FALSE(fs::exists(f.temporary / "one")) << "the temporary archive and its folder go";
        EXPECT_TRUE(f.folderHoldsOnly(f.target.parent_path(), 1)) << "no partial file left";
        EXPECT_EQ(exporting, (std::vector<bool>{true, false}));
    }
    {
        ExportFixture f;
        // The proposed name comes from the archive, so the archive already exists when the user
        // cancels and the flow has to remove it.
        f.chosen = std::nullopt;
        const auto outcome = f.flow().run();
        EXPECT_EQ(outcome.kind, Kind::cancelled);
        EXPECT_FALSE(fs::exists(f.archive)) << "Cancel leaves nothing behind";
        EXPECT_TRUE(f.folderHoldsOnly(f.target.parent_path(), 0));
    }
    {
        ExportFixture f;
        f.archiveFails = true;
        auto flow = f.flow();
        const auto outcome = flow.run();
        EXPECT_EQ(outcome.kind, Kind::failed);
        EXPECT_EQ(outcome.message, "No log files were found.");
        EXPECT_TRUE(f.proposed.empty()) << "no save dialog without an archive";
        // The flag must drop back even when making the archive throws, or the page would stay in
        // its exporting state.
        EXPECT_FALSE(flow.isExporting().get());
    }
    {
        // A write that fails half-way keeps the file it would have replaced.
        ExportFixture f;
        std::ofstream(f.target) << "old";
        // The stub writes to the path it is given before it throws. As the target still reads
        // "old" afterwards, that path cannot be the target itself: the flow writes a separate file
        // first and removes it on failure.
        f.copy = [](const fs::path&, const fs::path& to) {
            std::ofstream(to) << "half";
            throw fs::filesystem_error("copy", to, std::make_error_code(std::errc::no_space_on_device));
        };
        const auto outcome = f.flow().run();
        EXPECT_EQ(outcome.kind, Kind::failed);
        // The wording comes from the standard library and the system, so only its presence is
        // checked.
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_EQ(ExportFixture::read(f.target), "old");
        EXPECT_TRUE(f.folderHoldsOnly(f.target.parent_path(), 1)) << "the partial file is removed";
        EXPECT_FALSE(fs::exists(f.archive));
    }
}

TEST(PopupThemeSelectionTest, ThemeSelectionResetAndScale) {
    preferencestest::MemoryStore memory;
    auto& store = memory.store;
    EXPECT_TRUE(PopupThemeSelection::isAllDefault(store));
    EXPECT_EQ(PopupThemeSelection::themeSelection(store), "classic");
    store.set(SettingKeys::popupTheme(), std::string("Glass"));
    EXPECT_EQ(PopupThemeSelection::themeSelection(store), "classic") << "only exactly \"glass\" is glass";
    PopupThemeSelection::setThemeSelection(store, "glass");
    EXPECT_EQ(PopupThemeSelection::themeSelection(store), "glass");
    EXPECT_FALSE(PopupThemeSelection::isAllDefault(store));
    PopupThemeSelection::resetToDefaults(store);
    EXPECT_TRUE(PopupThemeSelection::isAllDefault(store));

    // The bar width has no control on the page, yet enables Reset and is reset.
    store.set(SettingKeys::popupBarWidth(), std::int64_t{5});
    EXPECT_FALSE(PopupThemeSelection::isAllDefault(store));
    int scaleWrites = 0;
    // Subscribed just before the reset, with the scale still at its default, so the one count
    // comes from a write that does not change the value.
    auto watch = store.publisher(SettingKeys::popupScale()).subscribe([&](const std::int64_t&) { ++scaleWrites; });
    PopupThemeSelection::resetToDefaults(store);
    EXPECT_EQ(store.get(SettingKeys::popupBarWidth()), 3);
    EXPECT_EQ(scaleWrites, 1) << "each setting is written, so its observers hear it";
    // The disabled actions count towards the default check as well, not just the look of the bar.
    store.set(SettingKeys::disabledContextualActionIDs(), std::set<std::string>{"builtin.copy"});
    EXPECT_FALSE(PopupThemeSelection::isAllDefault(store));

    // Levels outside 1 to 5 are not clamped here: 0 and 9 both give the label of level 3.
    const std::pair<std::int64_t, const char*> labels[] = {{1, "85%"}, {2, "92%"}, {3, "100%"}, {4, "110%"},
                                                           {5, "122%"}, {0, "100%"}, {9, "100%"}};
    for (const auto& [level, label] : labels) EXPECT_EQ(PopupThemeSelection::scaleLabel(level), label) << level;
    // Positions round to the nearest level with halves going up, then are clamped to 1 to 5: 2.5
    // gives 3, -3 gives 1 and 7.2 gives 5.
    const std::pair<double, std::int64_t> positions[] = {{1.49, 1}, {1.5, 2}, {2.5, 3}, {-3, 1}, {7.2, 5}, {4.51, 5}};
    for (const auto& [position, level] : positions) EXPECT_EQ(PopupThemeSelection::sliderLevel(position), level) << position;
}

TEST(QuorinKitMascotTest, SecretTapsCountQuickTapsOnly) {
    using namespace std::chrono_literals;
    const auto at = [](double seconds) {
        return app::QuorinSecretTaps::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(100 + seconds)));
    };
    // Returns the zero-based indexes of the taps that completed a greeting, so the fifth tap
    // appears as 4.
    const auto greetsAt = [&](std::vector<double> taps) {
        app::QuorinSecretTaps counter;
        std::vector<int> completed;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            if (counter.tap(at(taps[i]))) completed.push_back(static_cast<int>(i));
        }
        return completed;
    };
    EXPECT_EQ(greetsAt({0, 0.5, 1.5, 2.5, 3.5}), (std::vector<int>{4})) << "gaps of exactly 1 s count";
    // From 0.5 to 1.6 is 1.1 s, so the tap at 1.6 counts as the first of a new row and 2.4 is only
    // its fourth. The next case adds 2.6 as the fifth, at index 6.
    EXPECT_EQ(greetsAt({0, 0.5, 1.6, 2, 2.2, 2.4}), (std::vector<int>{})) << "a gap over 1 s starts again";
    EXPECT_EQ(greetsAt({0, 0.5, 1.6, 2, 2.2, 2.4, 2.6}), (std::vector<int>{6}));
    // A completed greeting starts the count afresh, so ten quick taps greet twice, at indexes 4
    // and 9, and not on each tap after the fifth.
    EXPECT_EQ(greetsAt({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}), (std::vector<int>{4, 9}));
    EXPECT_EQ(greetsAt({0, 0.1, 0.2, 0.3}), (std::vector<int>{}));
}

TEST(QuorinKitMascotTest, FamilyLevelsAndLookups) {
    using L = app::QuorinFamilyLevel;
    EXPECT_EQ(app::QuorinFamily::level(0), L::alone);
    EXPECT_EQ(app::QuorinFamily::level(1), L::together);
    EXPECT_EQ(app::QuorinFamily::level(2), L::together);
    // The expected level depends on the family's size: three siblings are complete once they reach
    // the maximum and glowing while it is larger, so the check holds when the list changes.
    EXPECT_EQ(app::QuorinFamily::level(3), 3 < app::QuorinFamily::macSiblingsMax() ? L::glowing : L::complete);
    EXPECT_EQ(app::QuorinFamily::dress(L::complete), (app::QuorinFamily::Dress{QuorletMood::done, true, true}));
    EXPECT_EQ(app::QuorinFamily::dress(L::alone), (app::QuorinFamily::Dress{QuorletMood::idle, false, false}));
    // This application is in the list but never its own sibling.
    ASSERT_TRUE(app::QuorinFamily::app("velloq"));
    EXPECT_FALSE(app::QuorinFamily::app(std::nullopt));
    int asked = 0;
    const auto everywhere = [&](const std::string& id) -> std::optional<fs::path> {
        ++asked;
        return fs::path("/usr/share/applications/" + id + ".desktop");
    };
    EXPECT_TRUE(app::QuorinFamily::siblings("velloq", everywhere).empty());
    // Without an own id nothing is left out, so the lookup that finds everything returns the
    // single entry. The call above passed that entry's id and got an empty list.
    const auto all = app::QuorinFamily::siblings(std::nullopt, everywhere);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name(), "velloq");
    EXPECT_TRUE(app::QuorinFamily::siblings(std::nullopt, [](const std::string&) { return std::optional<fs::path>(); }).empty());
}

TEST(QuorinKitMascotTest, MascotPreferenceReadsOnlyBooleans) {
    preferencestest::ScratchFolder home;
    core::UserDefaults defaults(home.root() / "defaults.json");
    // Nothing is stored yet, so the second argument is the answer; once a boolean is stored, as at
    // the end of this test, it wins over that argument.
    EXPECT_TRUE(app::QuorinQuorletPreference::isVisible(defaults, true));
    defaults.set(core::PropertyList(std::string("no")), std::string(app::QuorinQuorletPreference::defaultsKey));
    EXPECT_FALSE(app::QuorinQuorletPreference::isVisible(defaults, false)) << "a string gives the default";
    app::QuorinQuorletPreference::setVisible(defaults, false);
    EXPECT_FALSE(app::QuorinQuorletPreference::isVisible(defaults, true));
}

TEST(QuorinKitMascotTest, MoodPosesAndBlinks) {
    using P = app::QuorletPose;
    const auto thinking = P::of(QuorletMood::thinking, false, false, false);
    EXPECT_DOUBLE_EQ(thinking.eyeOffsetX, -0.07);
    EXPECT_FALSE(thinking.antennaPulse);
    EXPECT_TRUE(P::of(QuorletMood::thinking, true, false, false).antennaPulse);
    const auto happyHop = P::of(QuorletMood::happy, false, true, true);
    EXPECT_EQ(happyHop.eyes, P::Eyes::arcs);
    EXPECT_DOUBLE_EQ(happyHop.eyeScaleY, 1) << "arcs never blink";
    EXPECT_DOUBLE_EQ(happyHop.bodyScaleX, 0.94);
    EXPECT_DOUBLE_EQ(happyHop.bodyScaleY, 1.07);
    EXPECT_DOUBLE_EQ(happyHop.verticalOffset, -0.2);
    const auto surprised = P::of(QuorletMood::surprised, false, true, true);
    EXPECT_DOUBLE_EQ(surprised.bodyScaleX, 1.08);
    // The same flags that leave the happy arcs at full height squash these eyes to 0.12, so the
    // exception belongs to the eye shape, not to the flags.
    EXPECT_DOUBLE_EQ(surprised.eyeScaleY, 0.12);
    const auto waving = P::of(QuorletMood::waving, true, false, false);
    EXPECT_DOUBLE_EQ(waving.leftHandOpacity, 0);
    EXPECT_DOUBLE_EQ(waving.rightHandX, 0.08);
    EXPECT_DOUBLE_EQ(P::of(QuorletMood::waiting, true, false, false).verticalOffset, -0.12);
    EXPECT_TRUE(P::of(QuorletMood::waiting, false, false, false).badge);
    EXPECT_EQ(app::QuorletMotion::frame(16), (std::array<double, 2>{28, 22.72}));
    EXPECT_EQ(core::fromRaw<QuorletMood>("waving"), QuorletMood::waving);
    EXPECT_EQ(core::fromRaw<QuorletMood>("Waving"), std::nullopt);

    testsupport::ManualClock clock;
    std::vector<bool> changes;
    {
        // The draw is fixed at its lowest value, which makes the wait 2.5 s, and time moves only
        // when the clock is advanced. The callback gets true when the eyes close and false when
        // they open.
        app::QuorletBlinker open(clock, QuorletMood::idle, [] { return 0.0; }, [&](bool closed) { changes.push_back(closed); });
        app::QuorletBlinker arcs(clock, QuorletMood::happy, [] { return 1.0; }, [&](bool) { ADD_FAILURE() << "arcs blinked"; });
        // The figure with arcs counts as a live loop too, although its callback must never be
        // called.
        EXPECT_EQ(app::QuorletBlinker::liveLoops(), 2);
        clock.advance(2.4);
        EXPECT_TRUE(changes.empty());
        clock.advance(0.1);
        EXPECT_EQ(changes, (std::vector<bool>{true}));
        clock.advance(0.11);
        EXPECT_EQ(changes, (std::vector<bool>{true, false}));
        clock.advance(6.0);
        // The clock stands at 8.61 s. After the first blink at 2.5 s there is room for two more
        // but not for a fourth near 10 s, so two further pairs of changes bring the count from 2
        // to 6.
        EXPECT_EQ(changes.size(), 6u) << "every 2.5 s with the lowest draw";
    }
    EXPECT_EQ(app::QuorletBlinker::liveLoops(), 0);
    // Ten seconds would be enough for several more blinks, so an unchanged count shows that
    // destroying the blinker also cancels its pending timer.
    clock.advance(10.0);
    EXPECT_EQ(changes.size(), 6u) << "nothing after the figure went";
}

}  // namespace
