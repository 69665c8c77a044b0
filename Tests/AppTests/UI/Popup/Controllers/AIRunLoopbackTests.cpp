/*
 * Runs AI presets against a scripted HTTP server, so that request, stream parsing, cancellation
 * and card updates are tested together. Each test points the AI manager at its server, shows a
 * selection, clears the cards recorded so far and starts a preset. Streams work on their own
 * threads and hand pieces to the main queue, which moves when the test drains it; checks on the
 * outcome therefore poll instead of assuming a fixed delay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "AppTests/UI/Popup/Support/CardFixture.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Text.hpp"
#include "Support/LoopbackHTTPServer.hpp"

// AI runs against a real server on loopback through the local-server provider the settings
// choose, with the streams on threads of their own; no display.

namespace {

using app::PopupMode;
using testsupport::LoopbackHTTPServer;
using testsupport::eventually;
using namespace std::chrono_literals;

// Wraps one piece of text as a server-sent event. The blank line at the end closes the event, so
// the reader can act on a piece before the next one arrives.
std::string sse(std::string_view content) {
    return "data: " + core::json::Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

class AIRunLoopbackTest : public popuptest::CardFixture {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so any set-up step already
    // sees the flag.
    AIRunLoopbackTest() { realWorkers = true; }

    void useServer(const LoopbackHTTPServer& server) {
        // Without an override, the type, URL and model set below decide where a request goes.
        ai.setProviderOverride(nullptr);
        ai.setActiveProviderType(app::AIProviderType::local);
        ai.setLocalURL(server.url("/v1"));
        ai.setLocalModel("test-model");
    }

    /// Drains the main queue until the condition holds; false after ten seconds.
    bool drainUntil(const std::function<bool()>& condition) {
        // The drain belongs inside the polled condition: stream threads queue their jobs while the
        // test waits, and those jobs run on this thread.
        return eventually([&] {
            mainQueue.drain();
            return condition();
        });
    }
};

TEST_F(AIRunLoopbackTest, APresetsAnswerStreamsIntoTheCardInOrderTitledByTheModel) {
    // The tags and the sentence are split across pieces, so title and text come out right when the
    // pieces are joined: "Polite" and " Note" give "Polite Note". Declared before the server,
    // whose handler reads it by reference.
    const std::vector<std::string> pieces = {"<title>Polite", " Note</title>", "<result>Dear", " colleague,", " thanks",
                                             " for", " the", " report.", "</result>"};
    LoopbackHTTPServer server([&](const auto&, auto& connection) {
        connection.writeHead(200, "text/event-stream");
        for (const auto& piece : pieces) {
            connection.write(sse(piece));
            std::this_thread::sleep_for(2ms);  // pieces arrive one by one, as from a model
        }
        connection.write("data: [DONE]\n\n");
    });
    useServer(server);
    controller->show(selection("thx for the report"), true);
    mainQueue.drain();
    cards.clear();
    controller->runAIPreset("Make it polite", "Polite");
    const auto session = controller->showing().sessionID;
    ASSERT_TRUE(drainUntil([&] { return !cards.empty() && !cards.back().isStreaming; }));

    EXPECT_EQ(cards.back(), (app::ResultCardPayload{"Dear colleague, thanks for the report.", false, "Polite Note",
                                                    std::nullopt, false, "thx for the report", false, true,
                                                    std::nullopt}));
    // Every streamed state extends the one before it.
    for (std::size_t i = 1; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        // Together with the wait above, this proves that the last card is the one finished state.
        EXPECT_TRUE(cards[i - 1].isStreaming);
        EXPECT_EQ(cards[i].text.compare(0, cards[i - 1].text.size(), cards[i - 1].text), 0);
    }
    EXPECT_EQ(controller->showing().sessionID, session);
    EXPECT_EQ(store().mode.get(), PopupMode::content);
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_FALSE(controller->showing().tasks.streaming);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = core::json::parse(requests[0].body).value_or(nullptr);
    EXPECT_EQ(body["model"], "test-model");
    EXPECT_EQ(body["messages"][1]["content"], "<text>\nthx for the report\n</text>");
}

TEST_F(AIRunLoopbackTest, CancellingMidStreamClosesTheRequestAndNothingReachesTheCard) {
    std::atomic<bool> peerClosed = false;
    LoopbackHTTPServer server([&](const auto&, auto& connection) {
        connection.writeHead(200, "text/event-stream");
        connection.write(sse("<result>Half"));
        // Holds the unfinished stream open until the client hangs up; a timeout would leave the
        // flag false.
        peerClosed = connection.waitForPeerClose(10s);
    });
    useServer(server);
    controller->show(selection(), true);
    mainQueue.drain();
    cards.clear();
    controller->runAIPreset("Shorten", "Shorter");
    // The first piece is on its way to the main thread when the user cancels.
    ASSERT_TRUE(eventually([&] { return mainQueue.queue().pending() > 0; }));
    ASSERT_TRUE(aiToast->onCancel);
    // The wait above does not drain, so the first piece is still queued here and has to be dropped
    // when it runs.
    aiToast->onCancel();
    EXPECT_FALSE(aiToast->isShowing());
    EXPECT_FALSE(store().isProcessingAI.get());
    EXPECT_TRUE(eventually([&] { return peerClosed.load(); }));
    EXPECT_TRUE(eventually([&] {
        mainQueue.drain();
        return streamsReturned();
    }));
    // A stream may queue a last job just before it returns, after the poll's own drain, so one
    // more drain comes before the checks.
    mainQueue.drain();
    EXPECT_TRUE(cards.empty());
    EXPECT_FALSE(panel->visible) << core::text::join(*journal, " ");  // the bar does not come back
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/v1/chat/completions"});
}

TEST_F(AIRunLoopbackTest, InputWithNothingToSendEndsInAnErrorCardWithoutARequest) {
    // A request that got through would be recorded by the server and answered with a failure.
    LoopbackHTTPServer server([](const auto&, auto& connection) { connection.respond(500, "text/plain", "unexpected"); });
    useServer(server);
    controller->show(selection(), true);
    mainQueue.drain();
    cards.clear();
    // The provider refuses the blank input on the stream's thread; the run still ends on the card.
    controller->runAIPreset("Fix", "Fixed", std::nullopt, std::string("  "));
    ASSERT_TRUE(drainUntil([&] { return !cards.empty() && !store().isProcessingAI.get(); }));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards[0].isError);
    EXPECT_EQ(cards[0].title, "Fixed");
    EXPECT_EQ(cards[0].text, core::StatusFeedback::fromError(std::make_exception_ptr(app::AIError::emptyInput())).message);
    EXPECT_FALSE(aiToast->isShowing());
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
