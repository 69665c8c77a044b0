// How the AI streaming path performs against the loopback server the tests use: the time
// until the first piece arrives through the HTTP layer, against a plain socket reading the
// same response (compare the two: the goal is at most 1.2 times), and the rate of a 10 MB
// streamed answer through the local-server provider.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Core/System/Json.hpp"
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

using testsupport::LoopbackHTTPServer;

const std::string kFirstEvent =
    "data: " + core::json::Json{{"choices", {{{"delta", {{"content", "Hello"}}}}}}}.dump() + "\n\n";

LoopbackHTTPServer& firstPieceServer() {
    static LoopbackHTTPServer server([](const auto&, auto& connection) {
        connection.writeHead(200, "text/event-stream");
        connection.write(kFirstEvent);
        connection.waitForPeerClose(std::chrono::seconds(5));
    });
    return server;
}

void FirstPieceThroughHTTPLayer(benchmark::State& state) {
    auto& server = firstPieceServer();
    app::HTTPRequest request;
    request.method = "POST";
    request.url = server.url("/v1/chat/completions");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"model":"m","stream":true})";
    app::HTTPClient::Handlers handlers;
    handlers.onLine = [](std::string_view line) { return !line.starts_with("data:"); };
    for (auto _ : state) benchmark::DoNotOptimize(app::HTTPClient::perform(request, handlers).status);
}
BENCHMARK(FirstPieceThroughHTTPLayer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void FirstPieceThroughPlainSocket(benchmark::State& state) {
    auto& server = firstPieceServer();
    const std::string body = R"({"model":"m","stream":true})";
    const std::string request = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    std::string received;
    char buffer[4096];
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect");
            break;
        }
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        received.clear();
        // Until the first event's line is complete after the head.
        while (true) {
            const auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
            const auto head = received.find("\r\n\r\n");
            if (head != std::string::npos && received.find('\n', head + 4) != std::string::npos) break;
        }
        ::close(fd);
        benchmark::DoNotOptimize(received.size());
    }
}
BENCHMARK(FirstPieceThroughPlainSocket)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StreamOf10MB(benchmark::State& state) {
    constexpr std::size_t total = 10 * 1000 * 1000;
    const std::string event =
        "data: " + core::json::Json{{"choices", {{{"delta", {{"content", std::string(48, 'w')}}}}}}}.dump() + "\n\n";
    std::string block;
    while (block.size() < 64 * 1024) block += event;
    LoopbackHTTPServer server([&](const auto&, auto& connection) {
        connection.writeHead(200, "text/event-stream");
        for (std::size_t sent = 0; sent < total; sent += block.size()) {
            if (!connection.write(block)) return;
        }
        connection.write("data: [DONE]\n\n");
    });
    const app::LocalLLMProvider provider(server.url("/v1"), "m", false);
    std::size_t streamed = 0;
    for (auto _ : state) {
        provider.processStream("Fix", "text", [&](std::string_view piece) { streamed += piece.size(); });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.counters["answer bytes"] = static_cast<double>(streamed) / static_cast<double>(state.iterations());
}
BENCHMARK(StreamOf10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The popup's side of a stream: the first piece until the result card's payload is published
// (compare with FirstPieceOfTheProvidersRequestThroughHTTPLayer, the same request through the
// HTTP layer alone; goal at most 1.2 times; FirstPieceOfTheProvidersRequestOnAWokenThread is
// the floor of a request made on a woken thread and handed back), and the main thread's time
// for a 1 MiB answer in 4 KiB pieces against the two extractions alone on the same batches
// (goal at most 1.5 times).

#include <chrono>
#include <optional>
#include <thread>

#include "AppTests/UI/Popup/Support/CardFixture.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "Core/System/StandingWorkers.hpp"

namespace {

/// The popup controller over the tests' fakes, without a test around it.
class PopupRig final : public popuptest::CardFixture {
public:
    explicit PopupRig(bool threads) {
        realWorkers = threads;
        SetUp();
        subscription = {};  // the fixture's record of every payload is no part of the measure
    }
    void TestBody() override {}
    /// Drops what the fakes have recorded, so that their growing records (and the pages they
    /// take) are no part of the measure.
    void forgetRecords() {
        journal->clear();
        bar->showings.clear();
        toast->shown.clear();
        toast->anchors.clear();
        appearance->applied.clear();
    }
    using CardFixture::ai;
    using CardFixture::controller;
    using CardFixture::mainQueue;
    using CardFixture::provider;
    using CardFixture::selection;
    using CardFixture::streamsReturned;
    using CardFixture::workers;
};

void FirstPieceToCardPayload(benchmark::State& state) {
    auto& server = firstPieceServer();
    PopupRig rig(true);
    rig.ai.setProviderOverride(nullptr);
    rig.ai.setActiveProviderType(app::AIProviderType::local);
    rig.ai.setLocalURL(server.url("/v1"));
    for (auto _ : state) {
        state.PauseTiming();
        rig.controller->show(rig.selection(), true);
        rig.mainQueue.drain();
        state.ResumeTiming();
        rig.controller->runAIPreset("Fix", "Fixed");
        while (!rig.controller->modeStore().resultCard.get()) rig.mainQueue.drain();
        state.PauseTiming();
        rig.controller->hide();  // closes the request
        // A click meets an idle stream thread: the cancelled stream ends before the next run.
        while (!rig.streamsReturned()) rig.mainQueue.drain();
        rig.forgetRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPieceToCardPayload)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The request the provider sends for the card's run (its body, with the system prompt and the
// selection, its time-outs and its answer cap); none when the rig has no local provider.
std::optional<app::HTTPRequest> providersRequest(PopupRig& rig) {
    rig.ai.setProviderOverride(nullptr);
    rig.ai.setActiveProviderType(app::AIProviderType::local);
    rig.ai.setLocalURL(firstPieceServer().url("/v1"));
    const auto provider = std::dynamic_pointer_cast<const app::LocalLLMProvider>(rig.ai.currentProvider());
    if (!provider) return std::nullopt;
    const auto [prompt, text] = app::AIRequestSupport::validateInput("Fix", rig.selection().text);
    app::HTTPRequest request;
    request.method = "POST";
    request.url = *app::LocalLLMProvider::resolveChatCompletionsURL(provider->baseURL());
    request.headers = {{"Content-Type", "application/json"}};
    request.body = core::json::dump(provider->chatRequestBody(app::AIRequestSupport::systemPrompt(prompt, !text.empty(), false),
                                                              app::AIRequestSupport::userContent(text, prompt)));
    const app::LocalLLMProvider::Timeouts timeouts;
    request.connectTimeout = timeouts.connect;
    request.idleTimeout = timeouts.idle;
    request.totalTimeout = timeouts.total;
    request.maxBodyBytes = app::LocalLLMProvider::maxAnswerBytes;
    return request;
}

// The reference for the card: the provider's request through the HTTP layer alone, on this
// thread and made before the timing.
void FirstPieceOfTheProvidersRequestThroughHTTPLayer(benchmark::State& state) {
    PopupRig rig(false);
    const auto request = providersRequest(rig);
    if (!request) {
        state.SkipWithError("no local provider");
        return;
    }
    app::HTTPClient::Handlers handlers;
    handlers.onLine = [](std::string_view line) { return !line.starts_with("data:"); };
    for (auto _ : state) benchmark::DoNotOptimize(app::HTTPClient::perform(*request, handlers).status);
    state.counters["body bytes"] = static_cast<double>(request->body.size());
}
BENCHMARK(FirstPieceOfTheProvidersRequestThroughHTTPLayer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of the card's design: the same request made on a standing thread that sleeps
// between runs and is woken for each, its first line posted back to this thread, which drains
// its main queue in a loop as the card's benchmark does. What the card costs above this is the
// controller's and the provider's own work.
void FirstPieceOfTheProvidersRequestOnAWokenThread(benchmark::State& state) {
    PopupRig rig(false);
    const auto request = providersRequest(rig);
    if (!request) {
        state.SkipWithError("no local provider");
        return;
    }
    core::StandingWorkers threads("AI stream benchmark", "AI stream");
    bool arrived = false;  // this thread's own
    for (auto _ : state) {
        arrived = false;
        threads.run([&] {
            app::HTTPClient::Handlers handlers;
            handlers.onLine = [&](std::string_view line) {
                if (!line.starts_with("data:")) return true;
                core::MainQueue::post([&] { arrived = true; });
                return false;
            };
            app::HTTPClient::perform(*request, handlers);
        });
        while (!arrived) rig.mainQueue.drain();
        state.PauseTiming();
        // As for the card, each run meets an idle thread.
        while (threads.idleCount() != threads.threadCount()) std::this_thread::yield();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPieceOfTheProvidersRequestOnAWokenThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr std::size_t kAnswerBytes = 1024 * 1024;
constexpr std::size_t kPieceBytes = 4096;

std::vector<std::string> answerPieces() {
    std::string answer = "<title>Long Answer</title><result>";
    while (answer.size() < kAnswerBytes) answer += "All work and no play makes a long answer. ";
    answer += "</result>";
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < answer.size(); at += kPieceBytes) pieces.push_back(answer.substr(at, kPieceBytes));
    return pieces;
}

void MebibyteAnswerMainThread(benchmark::State& state) {
    const auto pieces = answerPieces();
    PopupRig rig(false);
    using Provider = popuptest::FakeStreamingProvider;
    for (auto _ : state) {
        rig.controller->show(rig.selection(), true);
        rig.mainQueue.drain();
        double mainThread = 0;
        const auto timedDrain = [&] {
            const auto start = std::chrono::steady_clock::now();
            rig.mainQueue.drain();
            mainThread += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::vector<Provider::Step> script;
        for (const auto& piece : pieces) {
            script.push_back(Provider::piece(piece));
            script.push_back(Provider::pause(timedDrain));  // one batch per piece
        }
        rig.provider->script(std::move(script));
        rig.controller->runAIPreset("Fix", "Fixed");
        rig.workers->runAll();
        timedDrain();
        state.SetIterationTime(mainThread);
        rig.controller->hide();
    }
}
BENCHMARK(MebibyteAnswerMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void MebibyteAnswerExtractionsAlone(benchmark::State& state) {
    const auto pieces = answerPieces();
    for (auto _ : state) {
        std::string received;
        for (const auto& piece : pieces) {
            received += piece;
            benchmark::DoNotOptimize(app::AIRequestSupport::extractTitleText(received));
            benchmark::DoNotOptimize(app::AIRequestSupport::extractResultText(received));
        }
        benchmark::DoNotOptimize(app::AIRequestSupport::extractTitleText(received));
        benchmark::DoNotOptimize(app::AIRequestSupport::extractResultText(received));
    }
}
BENCHMARK(MebibyteAnswerExtractionsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
