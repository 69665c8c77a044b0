// The result card in the running application, as a new user meets it: an AI tool's answer from a
// local-model server on loopback, refined, pasted, closed, previewed, moved and resized, and an
// extension's picture previewed, on a private X server with openbox.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/LocalModelSettings.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "Support/LoopbackHTTPServer.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;

const std::string fullAnswer = "Dear colleague, thanks for the report.";
const std::string shortAnswer = "Thanks for the report.";

/// A local-model server: a request asking for "shorter" answers with `shortAnswer`, any other
/// with `fullAnswer`; with `holdBack` it answers nothing and waits for the client to hang up.
class AnswerServer {
public:
    explicit AnswerServer(bool holdBack = false)
        : holdBack_(holdBack), server_([this](const auto& request, auto& connection) { answer(request, connection); }) {
        useLocalModel(server_.url("/v1"));
    }

    int requests() const { return requests_.load(); }
    bool closedByClient() const { return closedByClient_.load(); }
    std::string body(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < bodies_.size() ? bodies_[index] : std::string();
    }

private:
    template <typename Request, typename Connection>
    void answer(const Request& request, Connection& connection) {
        if (request.path.find("/chat/completions") == std::string::npos) {
            connection.respond(404, "text/plain", "");
            return;
        }
        {
            std::lock_guard lock(mutex_);
            bodies_.push_back(request.body);
        }
        ++requests_;
        connection.writeHead(200, "text/event-stream");
        if (holdBack_) {
            closedByClient_ = connection.waitForPeerClose(60s);
            return;
        }
        std::vector<std::string> pieces{"<title>Polite", " Note</title>", "<result>"};
        // The shortening preset's own prompt says "shorter" too; only the follow-up lacks "Condense".
        const bool refine = request.body.find("shorter") != std::string::npos &&
                            request.body.find("Condense") == std::string::npos;
        const std::string& text = refine ? shortAnswer : fullAnswer;
        for (std::size_t at = 0; at < text.size(); at += 6) pieces.push_back(text.substr(at, 6));
        pieces.emplace_back("</result>");
        for (const auto& piece : pieces) connection.write(sseChunk(piece));
        connection.write("data: [DONE]\n\n");
    }

    const bool holdBack_;
    std::atomic<int> requests_ = 0;
    std::atomic<bool> closedByClient_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
    testsupport::LoopbackHTTPServer server_;
};

/// The text fixture's desktop; `startVelloq` also waits for the palette's hotkey.
class ResultCardDesktopTest : public popuptest::TextFixtureDesktopTest {
protected:
    void startVelloq() {
        ASSERT_NO_FATAL_FAILURE(TextFixtureDesktopTest::startVelloq());
        ASSERT_TRUE(logHas("Hotkey togglePopup is Ctrl+Alt+C")) << readFile(logFile());
    }

    /// Selects words of the fixture, opens the palette with the hotkey and runs the proofreading
    /// preset from it. The n-th run of the test.
    void runProofread(int run) {
        ASSERT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
        input.chord({XK_Control_L, XK_Alt_L, XK_c});
        ASSERT_TRUE(logHas(": search entered", run)) << readFile(logFile());
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            const auto palette = findWindow(session, "^Velloq Popup$");
            return palette && inputFocus(input.display()) == palette->id;
        }, 20s)) << "the palette never took the keyboard";
        // The query narrows the list to the preset's row, selected first; Return runs it.
        typeText(input, "proofread");
        input.chord({XK_Return});
    }

    /// The n-th card once its answer of `characters` is complete and the card has the keyboard.
    std::optional<Geometry> completeCard(std::size_t characters, int times = 1) {
        if (!logHas("Result card complete: " + std::to_string(characters) + " characters", times)) {
            ADD_FAILURE() << "no complete card\n" << readFile(logFile());
            return std::nullopt;
        }
        std::optional<Geometry> card;
        if (!DesktopSession::waitFor([&] {
                card = findWindow(session, "^Velloq Popup$");
                return card && inputFocus(input.display()) == card->id;
            }, 20s)) {
            ADD_FAILURE() << "the card never took the keyboard: " << (card ? "it shows" : "it is gone")
                          << ", the keyboard is in window " << inputFocus(input.display()) << "\n"
                          << readFile(logFile());
            return std::nullopt;
        }
        return card;
    }

    /// Drags the card by its title, clear of the back button and of the buttons at the right.
    void dragByTitle(const Geometry& card, int dx, int dy) {
        constexpr int margin = 28;  // the panel's transparent shadow margin around the card
        const int x = card.x + margin + 90;
        const int y = card.y + margin + 22;
        dragBy(input, x, y, x + dx, y + dy);
    }

    bool cardGone() {
        return DesktopSession::waitFor([&] { return !findWindow(session, "^Velloq Popup$"); }, 20s);
    }

    /// Only the keyboard goes to the fixture, as a window manager's shortcut would send it: the
    /// pointer stays and nothing is clicked. Returns once the fixture holds it.
    void giveTheKeyboardToTheFixture() {
        XSetInputFocus(input.display(), fixture->id, RevertToParent, CurrentTime);
        XSync(input.display(), False);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) == fixture->id; }, 20s))
            << "the keyboard is in window " << inputFocus(input.display());
    }

    /// The keyboard is back in the fixture: what is typed next lands there.
    void expectTypingReachesTheFixture(const std::string& marker) {
        ASSERT_TRUE(DesktopSession::waitFor([&] { return activeWindow(input.display()) == fixture->id &&
                                                         inputFocus(input.display()) != None; }, 20s))
            << "the fixture is not active again";
        typeText(input, marker);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(marker) != std::string::npos; }, 20s))
            << "typed keys never reached the fixture: " << readFile(textFile).substr(0, 200);
    }
};

// "shorter" in the follow-up field refines the answer in the same card; Return on the emptied
// field pastes the refined answer over the selection, and the user's clipboard comes back.
TEST_F(ResultCardDesktopTest, AFollowUpRefinesTheAnswerInPlaceAndReturnPastesIt) {
    const auto clipboardFile = testsupport::home() / "clipboard.txt";
    const std::string userText = "the user's own clipboard";
    std::ofstream(clipboardFile) << userText;
    const auto ownerLog = testsupport::home() / "owner.log";
    ASSERT_GT(session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", ownerLog.string(), "--serve",
                             "UTF8_STRING=" + clipboardFile.string()}),
              0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return readFile(ownerLog).find("ready") != std::string::npos; }));
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    const auto card = completeCard(fullAnswer.size());
    ASSERT_TRUE(card);
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *card), "answer"));

    typeText(input, "shorter");
    input.chord({XK_Return});
    const auto refined = completeCard(shortAnswer.size());
    ASSERT_TRUE(refined);
    EXPECT_EQ(server.requests(), 2);
    EXPECT_NE(server.body(1).find("shorter"), std::string::npos) << "the instruction goes to the model";
    EXPECT_NE(server.body(1).find("Dear colleague"), std::string::npos) << "with the answer it refines";
    EXPECT_EQ(refined->id, card->id) << "the same panel";
    EXPECT_EQ(count(readFile(logFile()), "Result card shown: "), 1) << "the card was updated, not made again";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *refined), "refined"));

    // The field is empty again: Return pastes the refined answer over the fixture's selection.
    input.chord({XK_Return});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(shortAnswer) != std::string::npos; }, 20s))
        << "the fixture holds: " << readFile(textFile).substr(0, 200) << "\n" << readFile(logFile());
    EXPECT_TRUE(cardGone()) << "pasting closes the card";
    const auto reader = app::X11Clipboard::open();
    ASSERT_TRUE(reader);
    std::optional<std::string> clipboard;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (clipboard = gleaner::PasteboardTypes::text(*reader)) == userText; }, 20s))
        << "CLIPBOARD holds " << clipboard.value_or("(no text)");
    EXPECT_EQ(server.requests(), 2);
}

// The first Escape clears typed text and leaves the card: Return then pastes the answer rather
// than sending the text.
TEST_F(ResultCardDesktopTest, EscapeClearsTheTypedTextFirst) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    ASSERT_TRUE(completeCard(fullAnswer.size()));
    typeText(input, "abc");
    input.chord({XK_Escape});
    input.chord({XK_Return});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find(fullAnswer) != std::string::npos; }, 20s))
        << "the fixture holds: " << readFile(textFile).substr(0, 200) << "\n" << readFile(logFile());
    EXPECT_TRUE(cardGone());
    EXPECT_EQ(server.requests(), 1) << "the cleared text was not sent";
}

// Escape on the empty field closes the card, and the keyboard goes back to the application of
// the selection.
TEST_F(ResultCardDesktopTest, EscapeOnTheEmptyFieldClosesTheCard) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    ASSERT_TRUE(completeCard(fullAnswer.size()));
    input.chord({XK_Escape});
    EXPECT_TRUE(cardGone());
    ASSERT_NO_FATAL_FAILURE(expectTypingReachesTheFixture("zq"));
    EXPECT_EQ(readFile(textFile).find(fullAnswer), std::string::npos) << "nothing was pasted";
    EXPECT_EQ(server.requests(), 1);
}

// A card's pixels go when it closes; the bar shown next is painted whole all the same: its
// surface from edge to edge, its buttons on it.
TEST_F(ResultCardDesktopTest, TheBarAfterAClosedCardIsPaintedWhole) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    // The bar's light surface at both ends of its middle row, inside the shadow margin.
    const auto surface = [](const QImage& shot, int x) {
        const QColor color = shot.pixelColor(x, shot.height() / 2);
        return color.red() >= 225 && color.red() <= 250 && std::abs(color.red() - color.blue()) <= 12 &&
               color.green() >= 225;
    };
    // Drags over the words until a bar stays on screen painted whole. A bar that goes at once
    // (the keyboard still on its way back from the card) is dragged for again, as a user would.
    const auto paintedBar = [&](const std::string& artifact) {
        bool painted = false;
        for (int attempt = 0; attempt < 3 && !painted; ++attempt) {
            const int hidden = count(readFile(logFile()), " hidden");
            EXPECT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
            std::optional<Geometry> bar;
            QImage shot;
            DesktopSession::waitFor([&] {
                if (count(readFile(logFile()), " hidden") > hidden) return true;
                bar = findWindow(session, "^Velloq Popup$");
                if (!bar || bar->width <= 2 * 40) return false;
                shot = screenshot(input.display(), *bar);
                std::set<QRgb> colors;
                for (int x = 32; x < shot.width() - 32; ++x) colors.insert(shot.pixel(x, shot.height() / 2));
                painted = surface(shot, 32) && surface(shot, shot.width() - 33) && colors.size() > 4;
                return painted;
            }, 20s);
            if (bar) {
                EXPECT_TRUE(bartest::saveArtifact(shot, artifact));
            }
            if (!painted) {
                input.moveTo(origin->left + 400, origin->top + 150);
                input.button(true);
                input.button(false);
            }
        }
        return painted;
    };

    ASSERT_TRUE(paintedBar("bar-before-card")) << readFile(logFile());
    input.chord({XK_Escape});
    ASSERT_TRUE(cardGone());
    // A click far from the words clears them: no drag of the selection, no double click with
    // the next press.
    input.moveTo(origin->left + 400, origin->top + 150);
    input.button(true);
    input.button(false);
    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    ASSERT_TRUE(completeCard(fullAnswer.size()));
    input.chord({XK_Escape});
    ASSERT_TRUE(cardGone());
    input.moveTo(origin->left + 400, origin->top + 150);
    input.button(true);
    input.button(false);
    EXPECT_TRUE(paintedBar("bar-after-card")) << "the bar after the card is not painted whole\n" << readFile(logFile());
}

// Space on a finished answer opens it in the preview window; Escape there closes the preview.
TEST_F(ResultCardDesktopTest, SpaceOpensTheAnswerInThePreviewWindow) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    const auto card = completeCard(fullAnswer.size());
    ASSERT_TRUE(card);
    input.chord({XK_space});
    std::optional<Geometry> preview;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (preview = findWindow(session, "^Polite Note")).has_value(); }, 20s))
        << readFile(logFile());
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *preview), "text-preview"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) != card->id; }, 20s));
    input.chord({XK_Escape});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !findWindow(session, "^Polite Note"); }, 20s))
        << "Escape closes the preview";
}

// "Generating…" stands where the palette was while the server holds the answer back; a click on
// it cancels the run: the request is closed on the server, the toast goes and no card comes.
TEST_F(ResultCardDesktopTest, CancellingGeneratingClosesTheRequestAndShowsNoCard) {
    AnswerServer server(true);
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    std::optional<Geometry> toast;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (toast = findWindow(session, "^Velloq Toast$")).has_value(); }, 20s))
        << readFile(logFile());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return server.requests() == 1; }, 20s));
    EXPECT_FALSE(findWindow(session, "^Velloq Popup$")) << "the palette made way for the toast";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *toast), "generating"));

    input.moveTo(toast->x + toast->width / 2, toast->y + toast->height / 2);
    input.button(true);
    input.button(false);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !findWindow(session, "^Velloq Toast$"); }, 20s)) << "the toast goes";
    EXPECT_TRUE(DesktopSession::waitFor([&] { return server.closedByClient(); }, 30s)) << "the request is closed";
    EXPECT_TRUE(logHas("AI streaming cancelled")) << readFile(logFile());
    EXPECT_FALSE(findWindow(session, "^Velloq Popup$")) << "neither the card nor the bar comes back";
    EXPECT_EQ(count(readFile(logFile()), "Result card shown: "), 0);
    EXPECT_EQ(server.requests(), 1);
}

// The card moves with its header, by the whole way the pointer went.
TEST_F(ResultCardDesktopTest, TheCardMovesByItsHeader) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    const auto card = completeCard(fullAnswer.size());
    ASSERT_TRUE(card);
    dragByTitle(*card, 120, 80);
    std::optional<Geometry> moved;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        moved = findWindow(session, "^Velloq Popup$");
        return moved && std::abs(moved->x - (card->x + 120)) <= 2 && std::abs(moved->y - (card->y + 80)) <= 2;
    }, 20s)) << "card at " << card->x << "," << card->y << ", now " << (moved ? moved->x : -1) << ","
             << (moved ? moved->y : -1);
    EXPECT_EQ(moved->width, card->width);
    EXPECT_EQ(moved->height, card->height);

    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *moved), "moved"));
}

// An extension's action answers with a picture: the card shows it, Space opens it in the
// preview window and a second Space closes it again.
TEST_F(ResultCardDesktopTest, SpaceOpensAnImageResultInThePreviewWindowAndASecondSpaceClosesIt) {
    // The picture, with a colour nothing else on screen has, to tell when the card shows it.
    const QColor marker(255, 0, 255);
    const auto picture = testsupport::home() / "chart.png";
    {
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(QColor(245, 245, 240));
        QPainter painter(&image);
        const QColor bars[] = {QColor(40, 110, 200), marker, QColor(60, 170, 90), QColor(230, 150, 30)};
        for (int bar = 0; bar < 4; ++bar)
            painter.fillRect(60 + bar * 140, 300 - 60 * (bar + 1), 100, 60 * (bar + 1), bars[bar]);
        painter.end();
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    }
    // A package whose script prints the picture's path, declared as a file to preview, and
    // approved as the user would have approved it.
    const auto extensions = testsupport::home() / ".quorinaction" / "extensions";
    const auto package = extensions / "chart";
    std::filesystem::create_directories(package);
    std::ofstream(package / "manifest.json")
        << R"({"identifier": "com.example.chart", "name": "Chart Maker", "actions": [)"
        << R"({"id": "draw", "title": "Draw Chart", "type": "script", "script": "draw.sh", "output": "file", "result": "preview"}]})";
    std::ofstream(package / "draw.sh") << "#!/bin/sh\necho '" << picture.string() << "'\n";
    std::filesystem::permissions(package / "draw.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    {
        const auto digest = core::ExtensionPackageHashResolver::packageHash("com.example.chart", extensions);
        ASSERT_TRUE(digest);
        core::DefaultSettingsStore settings(
            std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
        auto trust = settings.get(core::SettingKeys::extensionTrust());
        auto hashes = settings.get(core::SettingKeys::extensionTrustHashes());
        trust["com.example.chart"] = "trusted";
        hashes["com.example.chart"] = *digest;
        settings.set(core::SettingKeys::extensionTrust(), trust);
        settings.set(core::SettingKeys::extensionTrustHashes(), hashes);
    }
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_TRUE(logHas("Loaded extension manifest com.example.chart")) << readFile(logFile());

    ASSERT_TRUE(dragUntilShown(input, origin->left + 12, origin->left + 260, origin->top + 40));
    input.chord({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(logHas(": search entered")) << readFile(logFile());
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            const auto palette = findWindow(session, "^Velloq Popup$");
            return palette && inputFocus(input.display()) == palette->id;
        },
        20s))
        << "the palette never took the keyboard";
    typeText(input, "draw chart");
    input.chord({XK_Return});

    ASSERT_TRUE(logHas("Result card shown: ")) << readFile(logFile());
    std::optional<Geometry> card;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            card = findWindow(session, "^Velloq Popup$");
            return card && inputFocus(input.display()) == card->id;
        },
        20s))
        << "the card never took the keyboard\n"
        << readFile(logFile());
    // The picture is read on a worker and the card grows to its shape: wait until it shows.
    QImage shot;
    const auto showsPicture = [&] {
        card = findWindow(session, "^Velloq Popup$");
        if (!card) return false;
        shot = screenshot(input.display(), *card);
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel.red() > 240 && pixel.green() < 20 && pixel.blue() > 240) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(DesktopSession::waitFor(showsPicture, 20s)) << "the card never showed the picture\n"
                                                            << readFile(logFile());
    EXPECT_TRUE(bartest::saveArtifact(shot, "image-card"));

    input.chord({XK_space});
    std::optional<Geometry> preview;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return (preview = findWindow(session, "^chart\\.png$")).has_value(); }, 20s))
        << "Space opens the preview window\n"
        << readFile(logFile());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return inputFocus(input.display()) == preview->id; }, 20s))
        << "the preview window has the keyboard";
    EXPECT_TRUE(bartest::saveArtifact(screenshot(input.display(), *preview), "image-preview"));
    input.chord({XK_space});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !findWindow(session, "^chart\\.png$"); }, 20s))
        << "a second Space closes the preview window";
}

// The card holding the keyboard closes when the keyboard alone goes to another application's
// window: by the rule of the keyboard's loss, not by a click or the pointer's distance.
TEST_F(ResultCardDesktopTest, TheKeyboardGoingToAnotherApplicationClosesTheCard) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    ASSERT_TRUE(completeCard(fullAnswer.size()));
    const int dismissals = count(readFile(logFile()), " dismissed: ");
    ASSERT_NO_FATAL_FAILURE(giveTheKeyboardToTheFixture());
    EXPECT_TRUE(cardGone()) << "the keyboard is in window " << inputFocus(input.display()) << ", the fixture is "
                            << fixture->id << ", the active window " << activeWindow(input.display()) << "\n"
                            << readFile(logFile());
    const auto log = readFile(logFile());
    EXPECT_EQ(count(log, " dismissed: "), dismissals + 1) << log;
    EXPECT_EQ(count(log, " dismissed: the panel lost the keyboard") +
                  count(log, " dismissed: the application lost the keyboard"),
              1)
        << log;
    EXPECT_EQ(readFile(textFile).find(fullAnswer), std::string::npos) << "nothing was pasted";
    EXPECT_EQ(server.requests(), 1);
}

// A card the user has moved stays when the keyboard goes to another application: it is read
// beside that application, and typing there does not touch it.
TEST_F(ResultCardDesktopTest, AMovedCardStaysWhenTheKeyboardGoesElsewhere) {
    AnswerServer server;
    ASSERT_NO_FATAL_FAILURE(startVelloq());

    ASSERT_NO_FATAL_FAILURE(runProofread(1));
    const auto card = completeCard(fullAnswer.size());
    ASSERT_TRUE(card);
    dragByTitle(*card, 120, 80);
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto moved = findWindow(session, "^Velloq Popup$");
        return moved && std::abs(moved->x - (card->x + 120)) <= 2 && inputFocus(input.display()) == moved->id;
    }, 20s)) << "the card did not move, or does not hold the keyboard\n" << readFile(logFile());

    const int dismissals = count(readFile(logFile()), " dismissed: ");
    const int outside = count(readFile(logFile()), " dismissed: input outside the popup");
    ASSERT_NO_FATAL_FAILURE(giveTheKeyboardToTheFixture());
    typeText(input, "zq");
    ASSERT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile).find("zq") != std::string::npos; }, 20s))
        << "typed keys never reached the fixture";
    // The application hears of the loss a moment after the keyboard moved: the card must
    // outlast that by far.
    EXPECT_FALSE(DesktopSession::waitFor([&] { return !findWindow(session, "^Velloq Popup$"); }, 3s))
        << "the moved card closed\n" << readFile(logFile());
    EXPECT_EQ(count(readFile(logFile()), " dismissed: "), dismissals) << readFile(logFile());
    // The card knows it no longer has the keyboard: Escape, which in the card's field only
    // clears it, is now pressed in the other application and closes the card.
    input.chord({XK_Escape});
    EXPECT_TRUE(cardGone()) << "the card still takes itself for the keyboard's holder\n" << readFile(logFile());
    EXPECT_EQ(count(readFile(logFile()), " dismissed: input outside the popup"), outside + 1) << readFile(logFile());
}

}  // namespace
