// The palette and the result card in the running application as a screen reader meets them over
// AT-SPI: a private X server with openbox and the accessibility bus, the text fixture, and the
// built executable with Qt's accessibility on.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/AccessibleTree.hpp"
#include "AppTests/UI/Popup/Support/LocalModelSettings.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "Support/LoopbackHTTPServer.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;

class PopupAccessibilityDesktopTest : public TextFixtureDesktopTest {
protected:
    PopupAccessibilityDesktopTest() { editMenu = true; }

    void startReadablePopup() {
        ASSERT_NO_FATAL_FAILURE(startVelloq({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}));
        ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
        ASSERT_GE(atspi_init(), 0);
    }

    /// Selects words of the fixture and opens the palette over them with the hotkey.
    void openPalette() {
        ASSERT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
        input.chord({XK_Control_L, XK_Alt_L, XK_c});
        ASSERT_TRUE(logHas(": search entered")) << readFile(logFile());
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto palette = findWindow(session, "^Velloq Popup$");
            return palette && inputFocus(input.display()) == palette->id;
        }, 20s)) << "the palette never took the keyboard";
    }
};

/// Waits until the list's only selected row is `row`.
bool selectionIs(int row, std::optional<ListSeen>& seen) {
    return DesktopSession::waitFor([&] {
        seen = paletteList();
        return seen && seen->selected == std::vector<int>{row};
    }, 20s);
}

std::string described(const std::optional<ListSeen>& seen) {
    if (!seen) return "no list";
    std::string out = std::to_string(seen->rows.size()) + " rows, selected:";
    for (const int row : seen->selected) out += " " + std::to_string(row);
    return out + " (" + seen->description + ")";
}

// The palette's field is named and has the keyboard; its rows are a list whose one selected row
// follows the arrow keys and the query; pressing a row through AT-SPI runs it on the selection.
TEST_F(PopupAccessibilityDesktopTest, ThePalettesRowsAreAListWhoseSelectionFollowsTheArrowKeys) {
    ASSERT_NO_FATAL_FAILURE(startReadablePopup());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    const auto before = readFile(textFile);

    Accessibles fields;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        findNamed("Search all actions…", fields);
        return fields.size() == 1 && hasState(fields[0], ATSPI_STATE_FOCUSED);
    }, 20s)) << fields.size() << " objects named as the field";
    EXPECT_TRUE(hasState(fields[0], ATSPI_STATE_EDITABLE));

    std::optional<ListSeen> seen;
    ASSERT_TRUE(selectionIs(0, seen)) << described(seen);
    ASSERT_GE(seen->rows.size(), 3u);
    EXPECT_EQ(seen->description, std::to_string(seen->rows.size()) + " actions");
    EXPECT_EQ(std::count(seen->rows.begin(), seen->rows.end(), std::string()), 0) << "a row has no name";

    input.chord({XK_Down});
    input.chord({XK_Down});
    EXPECT_TRUE(selectionIs(2, seen)) << described(seen);
    input.chord({XK_Up});
    EXPECT_TRUE(selectionIs(1, seen)) << described(seen);

    // A query narrows the list; its first row is selected again.
    typeText(input, "upper");
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        seen = paletteList();
        return seen && !seen->rows.empty() && seen->selected == std::vector<int>{0} &&
               QString::fromStdString(seen->rows[0]).contains("upper", Qt::CaseInsensitive);
    }, 20s)) << described(seen);

    // Pressing the row over AT-SPI runs it as a click would: the selection's upper case.
    Accessibles lists, rows;
    findNamed("Search results", lists);
    ASSERT_EQ(lists.size(), 1u);
    childrenByRole(lists[0], ATSPI_ROLE_LIST_ITEM, rows);
    ASSERT_FALSE(rows.empty());
    std::string failure;
    EXPECT_TRUE(press(rows[0], &failure)) << failure;
    std::string now;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        now = readFile(textFile);
        return now.size() == before.size() && now != before &&
               QString::fromStdString(now).toLower() == QString::fromStdString(before).toLower();
    }, 20s)) << "the selection was not replaced by its upper case: " << now.substr(0, 200) << "\n"
             << readFile(logFile());
}

/// The card's parts as a screen reader finds them under the object named "Result card".
struct CardSeen {
    std::vector<std::string> buttons;
    std::string text;  // the object that holds the answer, by its name
    bool field = false;
};

std::optional<CardSeen> resultCard(const std::string& answer) {
    Accessibles cards;
    findNamed("Result card", cards);
    if (cards.empty()) return std::nullopt;
    Accessibles parts;
    collectAccessibles(cards[0], 8, [](AtspiAccessible*) { return true; }, parts.items());
    CardSeen seen;
    for (auto* part : parts.items()) {
        const auto role = atspi_accessible_get_role(part, nullptr);
        if (role == ATSPI_ROLE_PUSH_BUTTON && hasState(part, ATSPI_STATE_SHOWING)) {
            seen.buttons.push_back(accessibleName(part));
        }
        if (accessibleText(part) == answer) seen.text = accessibleName(part);
        if (accessibleName(part) == "Follow-up instruction" && hasState(part, ATSPI_STATE_EDITABLE)) seen.field = true;
    }
    return seen;
}

std::string describedCard(const std::optional<CardSeen>& seen) {
    if (!seen) return "no card";
    std::string out = "the answer in \"" + seen->text + "\", " + (seen->field ? "a" : "no") + " field, buttons:";
    for (const auto& name : seen->buttons) out += " \"" + name + "\"";
    return out;
}

/// The first showing push button named `name` under the card.
bool pressCardButton(const std::string& name, std::string& failure) {
    Accessibles cards, buttons;
    findNamed("Result card", cards);
    if (cards.empty()) return false;
    collectAccessibles(cards[0], 8, [&name](AtspiAccessible* object) {
        return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PUSH_BUTTON && accessibleName(object) == name &&
               hasState(object, ATSPI_STATE_SHOWING);
    }, buttons.items());
    return !buttons.empty() && press(buttons[0], &failure);
}

// The card's answer, follow-up field and buttons are named; a follow-up written and sent over
// AT-SPI refines the answer, and Copy pressed over AT-SPI puts it on CLIPBOARD.
TEST_F(PopupAccessibilityDesktopTest, TheCardsTextFieldAndButtonsAreNamedAndWorkOverAccessibility) {
    const std::string answer = "Dear colleague, thanks for the report.";
    const std::string refined = "Thanks for the report.";
    const std::string copyButton = "Copy response and close";
    std::atomic<int> requests = 0;
    testsupport::LoopbackHTTPServer server([&](const auto& request, auto& connection) {
        if (request.path.find("/chat/completions") == std::string::npos) {
            connection.respond(404, "text/plain", "");
            return;
        }
        // The follow-up's instruction reaches the server in the request; the preset's does not.
        const bool refine = ++requests > 1 && request.body.find("briefer") != std::string::npos;
        connection.writeHead(200, "text/event-stream");
        for (const auto& piece : {std::string("<title>Note</title><result>"), refine ? refined : answer,
                                  std::string("</result>")}) {
            connection.write(sseChunk(piece));
        }
        connection.write("data: [DONE]\n\n");
    });
    popuptest::useLocalModel(server.url("/v1"));
    ASSERT_NO_FATAL_FAILURE(startReadablePopup());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    typeText(input, "proofread");
    input.chord({XK_Return});
    ASSERT_TRUE(logHas("Result card complete: " + std::to_string(answer.size()) + " characters")) << readFile(logFile());

    std::optional<CardSeen> seen;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        seen = resultCard(answer);
        return seen && !seen->text.empty() && seen->field &&
               std::find(seen->buttons.begin(), seen->buttons.end(), copyButton) != seen->buttons.end();
    }, 20s)) << describedCard(seen);
    EXPECT_EQ(seen->text, "Result text");
    EXPECT_EQ(std::count(seen->buttons.begin(), seen->buttons.end(), std::string()), 0) << "a button has no name";
    for (const auto* name : {"Back to actions", "Close result card"}) {
        EXPECT_NE(std::find(seen->buttons.begin(), seen->buttons.end(), name), seen->buttons.end()) << name;
    }

    // The follow-up written into the field and sent, all over AT-SPI.
    Accessibles fields;
    findNamed("Follow-up instruction", fields);
    ASSERT_EQ(fields.size(), 1u);
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(fields[0]);
    ASSERT_TRUE(editable);
    EXPECT_TRUE(atspi_editable_text_set_text_contents(editable, "briefer please", nullptr));
    g_object_unref(editable);
    std::string failure;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return pressCardButton("Send follow-up", failure); }, 20s)) << failure;
    ASSERT_TRUE(logHas("Result card complete: " + std::to_string(refined.size()) + " characters")) << readFile(logFile());

    // Copy, once the refined answer's buttons are back.
    const auto reader = app::X11Clipboard::open();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        seen = resultCard(refined);
        return seen && !seen->text.empty() && pressCardButton(copyButton, failure);
    }, 20s)) << failure;
    std::optional<std::string> copied;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (copied = gleaner::PasteboardTypes::text(*reader)) == refined; }, 20s))
        << "CLIPBOARD holds " << copied.value_or("(no text)");
}

}  // namespace
