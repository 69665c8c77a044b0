/*
 * Drives SelectionReplacer against a fake clipboard and a fake element, so that no real
 * application, keyboard or delay is involved. Plain text is first offered to the element; when
 * that is refused, ruled out by the application, or rich content is present, the replacement goes
 * onto the clipboard, the target is activated and a paste chord is posted. If asked to, the
 * replacer then waits for delivery and puts the saved clipboard back. The fixture records each of
 * these steps, and the tests compare the records with the final clipboard.
 */
#include <gtest/gtest.h>

#include "Gleaner/Gleaner.hpp"
#include "Gleaner/GleanerError.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/PasteboardPayloadWriter.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "Support/FakeClipboard.hpp"
#include "Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::FakeClipboard;
using testing::item;
using testing::LogCapture;

// Stands in for the focused element. Reading gives nothing, and setting either records the text
// or, with settable off, refuses it without a record, so sets lists just the accepted texts.
class SettableElement final : public AXElement {
public:
    bool settable = true;
    std::vector<std::string> sets;
    std::optional<std::string> selectedText() override { return std::nullopt; }
    std::optional<TextMarkerRange> selectedTextMarkerRange() override { return std::nullopt; }
    std::optional<std::string> string(const TextMarkerRange&) override { return std::nullopt; }
    std::optional<core::Rect> bounds(const TextMarkerRange&) override { return std::nullopt; }
    bool setSelectedText(const std::string& text) override {
        if (!settable) return false;
        sets.push_back(text);
        return true;
    }
};

RunningApplication app(const std::string& id) { return RunningApplication{77, id, std::nullopt}; }

// Keeps the order of the representations, so comparing the result checks the order in which types
// are offered as well as their presence.
std::vector<std::string> typesOf(const PasteboardItem& i) {
    std::vector<std::string> out;
    for (const auto& r : i.representations) out.push_back(r.type);
    return out;
}

class ReplacerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so each starts with this two-part user
    // clipboard. The image shows whether a restore brings back more than the text.
    ReplacerTest() { clipboard->ownBy("editor", {item({{"UTF8_STRING", "user text"}, {"image/png", "PNG"}})}); }

    // The callbacks hold this, so the replacer must not outlive the fixture. They read element,
    // activates and onPaste when called, which lets a test change those after the replacer is
    // built. No frontmost application is reported, and sleeps are noted instead of waited out.
    SelectionReplacer replacer(SelectionConfiguration configuration = {}) {
        return SelectionReplacer(
            configuration, clipboard, [this](const RunningApplication&) { return element; },
            &SelectionReplacer::defaultDirectAXReplacer,
            [this](std::uint32_t keysym, std::uint32_t modifiers) {
                keys.push_back({keysym, modifiers});
                // The snapshot has to be taken at the key press and before onPaste: a restore may
                // have replaced the payload by the time replace returns, and onPaste may put other
                // content on the clipboard.
                pastedItems = clipboard->items();
                if (onPaste) onPaste();
            },
            [this](const RunningApplication& a) {
                activated.push_back(a);
                return activates;
            },
            [] { return std::optional<RunningApplication>(); }, [this](double s) { sleeps.push_back(s); });
    }

    // Besides both original parts, the owner has to be this process, since a restore is a write of
    // its own; the content set up under the name "editor" is not enough.
    bool userClipboardBack() const {
        const auto items = clipboard->items();
        return items.size() == 1 && items.front().find("UTF8_STRING")->data == "user text" &&
               items.front().find("image/png")->data == "PNG" && clipboard->currentOwner().isSelf;
    }

    LogCapture logs;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<SettableElement> element = std::make_shared<SettableElement>();
    std::vector<SelectionReplacer::Chord> keys;
    std::vector<PasteboardItem> pastedItems;
    std::vector<RunningApplication> activated;
    // In seconds and in call order, added up over every replace of a test.
    std::vector<double> sleeps;
    bool activates = true;
    // Acts as the outside world between the paste and the restore; left empty, nothing happens
    // there.
    std::function<void()> onPaste;
};

TEST_F(ReplacerTest, PlainTextIsSetDirectlyWhereTheElementAllows) {
    // The sixth argument adds shift to the paste chord, and the last one asks for the user's
    // clipboard to be put back afterwards.
    replacer().replace("new", std::string(""), std::string(""), {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_EQ(element->sets, std::vector<std::string>{"new"}) << "empty html and rtf count as absent";
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(clipboard->writes.empty());
    EXPECT_TRUE(logs.contains("SelectionReplacer: successfully set kAXSelectedTextAttribute directly"));

    // The callback hands out the same shared element, so the next replacer meets the refusal.
    element->settable = false;
    replacer().replace("new", std::nullopt, std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_EQ(keys.size(), 1u) << "a refused set falls back to pasting";
}

TEST_F(ReplacerTest, PastesThenPutsTheUserClipboardBack) {
    const auto target = app("com.apple.TextEdit");
    replacer().replace("new", std::nullopt, std::nullopt, {}, target, false, true);
    EXPECT_TRUE(element->sets.empty()) << "rich-document applications are always pasted into";
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated.front(), target);
    // The sizes are asserted before front() is used, because calling it on an empty vector is
    // undefined.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front(), (SelectionReplacer::Chord{'v', SelectionReplacer::controlMask}));
    ASSERT_EQ(pastedItems.size(), 1u);
    EXPECT_EQ(PasteboardTypes::text(pastedItems.front()), "new");
    EXPECT_NE(pastedItems.front().find("org.nspasteboard.TransientType"), nullptr);
    EXPECT_EQ(clipboard->deliveryWaits, std::vector<double>{SelectionReplacer::deliveryCeiling});
    // The default delivery delay of 0.25 s is raised to the 0.35 s minimum for rich documents.
    EXPECT_EQ(sleeps, std::vector<double>{0.35});
    EXPECT_TRUE(userClipboardBack());
    EXPECT_TRUE(logs.contains("SelectionReplacer: restored original pasteboard contents"));
}

TEST_F(ReplacerTest, PayloadForms) {
    const struct {
        const char* name;
        std::optional<std::string> html;
        std::optional<std::string> rtf;
        std::vector<PasteboardFlavor> flavors;
        // Plain text comes first under three names, then the rich form, then four marker types.
        // Given flavors take the place of both text and html, which is why their row has no
        // UTF8_STRING and the bold html is ignored.
        std::vector<std::string> types;
        // Set just for the RTF rows: text that fits Latin-1 is written with one byte per
        // character, E9 here, and the euro sign forces UTF-8.
        std::optional<std::string> rtfBytes;
    } cases[] = {
        {"html", "<b>x</b>", std::nullopt, {},
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "text/html", "org.nspasteboard.TransientType",
          "org.nspasteboard.AutoGeneratedType", "x-kde-passwordManagerHint", "application/x-velloq-own-hint"},
         std::nullopt},
        {"latin-1 rtf", std::nullopt, "{\\rtf1 caf\u00E9}", {},
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "text/rtf", "org.nspasteboard.TransientType",
          "org.nspasteboard.AutoGeneratedType", "x-kde-passwordManagerHint", "application/x-velloq-own-hint"},
         "{\\rtf1 caf\xE9}"},
        {"utf-8 rtf", std::nullopt, "{\\rtf1 \u20AC}", {},
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "text/rtf", "org.nspasteboard.TransientType",
          "org.nspasteboard.AutoGeneratedType", "x-kde-passwordManagerHint", "application/x-velloq-own-hint"},
         "{\\rtf1 \u20AC}"},
        {"flavors", "<b>ignored</b>", std::nullopt, {{"text/html", "<i>f</i>"}, {"image/png", "IMG"}},
         {"text/html", "image/png", "org.nspasteboard.TransientType", "org.nspasteboard.AutoGeneratedType",
          "x-kde-passwordManagerHint", "application/x-velloq-own-hint"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        replacer().replace("text", c.html, c.rtf, c.flavors, app("org.gnome.TextEditor"), false, false);
        ASSERT_EQ(pastedItems.size(), 1u) << c.name;
        EXPECT_EQ(typesOf(pastedItems.front()), c.types) << c.name;
        if (c.rtfBytes) {
            EXPECT_EQ(pastedItems.front().find("text/rtf")->data, *c.rtfBytes) << c.name;
        }
        // The element would accept a direct set, but it takes plain text alone, so rich content
        // always has to be pasted.
        EXPECT_TRUE(element->sets.empty()) << c.name;
    }
    EXPECT_TRUE(clipboard->deliveryWaits.empty()) << "without restoring, nothing is waited for";
    // Looks at what the last row left behind, so the flavors row has to stay at the end of the
    // table; its html and image offer no plain text.
    EXPECT_EQ(PasteboardTypes::text(clipboard->items().front()), std::nullopt) << "the flavors stay on the clipboard";

    // The writer the application pastes its results with: markers only when asked for.
    EXPECT_EQ(typesOf(PasteboardPayloadWriter::item("text", "<b>x</b>", std::nullopt, {}, false)),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "text/html"}));
    EXPECT_EQ(typesOf(PasteboardPayloadWriter::item("text", "", "", {}, true)),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain",
                                        "org.nspasteboard.TransientType", "org.nspasteboard.AutoGeneratedType",
                                        "x-kde-passwordManagerHint", "application/x-velloq-own-hint"}))
        << "empty rich forms are left out";
}

TEST_F(ReplacerTest, PasteChords) {
    const SelectionConfiguration configuration;
    using C = SelectionReplacer::Chord;
    constexpr auto ctrl = SelectionReplacer::controlMask;
    constexpr auto shift = SelectionReplacer::shiftMask;
    constexpr auto alt = SelectionReplacer::altMask;
    EXPECT_EQ(SelectionReplacer::pasteChord(configuration, std::string("org.gnome.TextEditor"), false), (C{'v', ctrl}));
    // The flag adds shift, and LibreOffice gets alt on top of that. The terminal needs shift even
    // with the flag off.
    EXPECT_EQ(SelectionReplacer::pasteChord(configuration, std::nullopt, true), (C{'v', ctrl | shift}));
    EXPECT_EQ(SelectionReplacer::pasteChord(configuration, std::string("libreoffice-writer"), true),
              (C{'v', ctrl | shift | alt}));
    EXPECT_EQ(SelectionReplacer::pasteChord(configuration, std::string("org.gnome.Terminal"), false),
              (C{'v', ctrl | shift}));
    SelectionConfiguration numeric;
    // No key symbol is known for code 200, so there is no chord at all, whereas the default code 9
    // gives 'v'.
    numeric.pasteVirtualKey = 200;
    EXPECT_EQ(SelectionReplacer::pasteChord(numeric, std::nullopt, false), std::nullopt);

    replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), true, false);
    EXPECT_EQ(keys.back(), (C{'v', ctrl | shift}));
}

TEST_F(ReplacerTest, DeliveryDelays) {
    SelectionConfiguration none;
    none.pasteboardDeliveryRestoreDelay = 0;
    // The html keeps this call from setting the element directly, so the delay is really reached.
    // The zero wins over the request to restore.
    replacer(none).replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_EQ(PasteboardTypes::text(clipboard->items().front()), "x") << "a zero delay never restores";
    EXPECT_TRUE(clipboard->deliveryWaits.empty());

    replacer(none).replace("x", std::nullopt, std::nullopt, {}, app("com.apple.TextEdit"), false, true);
    // The list holds the sleeps of both calls, so a single entry also shows that the first one did
    // not sleep.
    EXPECT_EQ(sleeps, std::vector<double>{0.35}) << "rich documents get at least 0.35 s";

    // The target never fetched: the clipboard still comes back at the ceiling.
    clipboard->ownBy("editor", {item({{"UTF8_STRING", "user text"}, {"image/png", "PNG"}})});
    clipboard->delivers = false;
    replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_TRUE(userClipboardBack());
    EXPECT_TRUE(logs.contains("SelectionReplacer: the target did not fetch the replacement in time; restoring"));
}

TEST_F(ReplacerTest, AnotherWriterKeepsItsContent) {
    // Runs right after the key press, while the replacer still has its restore ahead. Putting the
    // old content back now would destroy what the user has just copied.
    onPaste = [this] { clipboard->ownBy("editor", {item({{"UTF8_STRING", "copied meanwhile"}})}); };
    replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_EQ(PasteboardTypes::text(clipboard->items().front()), "copied meanwhile");
    EXPECT_TRUE(logs.contains("SelectionReplacer: pasteboard was mutated during delivery; skipping restore"));

    // A manager that took the clipboard over, still holding the replacement, is no mutation.
    onPaste = [this] { clipboard->ownBy("parcellite", {item({{"UTF8_STRING", "x"}})}); };
    // The first half left "copied meanwhile" on the clipboard, so the original content has to be
    // set up again for the check below. What counts then is the content: the new owner holds "x",
    // the same text as the replacement, so the restore goes ahead.
    clipboard->ownBy("editor", {item({{"UTF8_STRING", "user text"}, {"image/png", "PNG"}})});
    replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
    EXPECT_TRUE(userClipboardBack());
}

TEST_F(ReplacerTest, AnUnavailableTargetGetsNoPaste) {
    activates = false;
    try {
        replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true);
        // Reached only if replace returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "expected an error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error, GleanerError::targetApplicationUnavailable());
        EXPECT_EQ(error.description(), "Target application is unavailable or not running.");
    }
    EXPECT_TRUE(keys.empty());
    // The payload is already on the clipboard when activation fails, so the error path has to
    // restore it before the exception leaves.
    EXPECT_TRUE(userClipboardBack());
}

TEST_F(ReplacerTest, AClipboardThatCannotBeSavedWholeIsNotPastedOver) {
    clipboard->incomplete = true;
    // The failure has to come before the first write, because a partial copy could not bring back
    // everything the user had.
    EXPECT_THROW(replacer().replace("x", "<p>x</p>", std::nullopt, {}, app("org.gnome.TextEditor"), false, true),
                 core::Error);
    EXPECT_TRUE(clipboard->writes.empty());
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(GleanerError::replacementFailed("why").description(), "Failed to replace selection: why");
}

TEST_F(ReplacerTest, FacadeReplacesOnTheInstalledClipboard) {
    RetrievalServices services;
    // The installed services share the fixture's fake clipboard, so the result can be read there
    // after the facade call.
    services.clipboard = clipboard;
    std::vector<std::uint32_t> posted;
    services.postKey = [&](std::uint32_t keysym, std::uint32_t) { posted.push_back(keysym); };
    services.activate = [](const RunningApplication&) { return true; };
    // Supplies the target, since the call below names no application.
    services.frontmostApplication = [] { return std::optional<RunningApplication>(app("org.gnome.TextEditor")); };
    RetrievalServices::installPlatformDefault(services);
    Gleaner::replaceSelection("facade", std::nullopt, std::nullopt, {}, std::nullopt, false, false);
    // The installed callbacks refer to the local posted, so they have to be taken out before this
    // function ends; it also keeps the fakes from later tests.
    RetrievalServices::installPlatformDefault({});
    EXPECT_EQ(posted, std::vector<std::uint32_t>{'v'});
    // With the last argument false nothing is restored, and the replacement stays on the
    // clipboard.
    EXPECT_EQ(PasteboardTypes::text(clipboard->items().front()), "facade");
}

}  // namespace
}  // namespace gleaner
