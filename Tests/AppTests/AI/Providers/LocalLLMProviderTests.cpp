#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "Core/System/Json.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/AI/Providers/LocalLLMPreset.hpp"
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

using app::AIError;
using app::LocalLLMProvider;
using testsupport::LoopbackHTTPServer;
using testsupport::eventually;
using Connection = LoopbackHTTPServer::Connection;
using Pieces = std::vector<std::string>;
using namespace std::chrono_literals;

std::string sse(std::string_view content) {
    return "data: " + core::json::Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

std::string ndjson(std::string_view response, bool done) {
    return core::json::Json{{"response", response}, {"done", done}}.dump() + "\n";
}

/// A server that answers each path with its own script; other paths get 404.
class Routes {
public:
    using Script = std::function<void(const LoopbackHTTPServer::Request&, Connection&)>;
    explicit Routes(std::map<std::string, Script> routes)
        : routes_(std::move(routes)), server_([this](const auto& request, auto& connection) {
              const auto found = routes_.find(request.path);
              if (found == routes_.end()) {
                  connection.respond(404, "text/plain", "not found");
              } else {
                  found->second(request, connection);
              }
          }) {}
    LoopbackHTTPServer& server() { return server_; }
    std::string base(std::string_view path = "/v1") { return server_.url(path); }

private:
    std::map<std::string, Script> routes_;
    LoopbackHTTPServer server_;
};

Pieces streamPieces(const LocalLLMProvider& provider, const std::string& text = "some text") {
    Pieces pieces;
    provider.processStream("Fix", text, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

TEST(LocalLLMProvider, EndpointsOfABaseURL) {
    struct Case {
        const char* base;
        const char* chat;
        const char* models;
        const char* native;
    };
    const Case cases[] = {
        {"http://h:1234/v1", "http://h:1234/v1/chat/completions", "http://h:1234/v1/models", "http://h:1234"},
        {"http://h:1234/v1/", "http://h:1234/v1/chat/completions", "http://h:1234/v1/models", "http://h:1234"},
        {"http://h:11434", "http://h:11434/v1/chat/completions", "http://h:11434/v1/models", "http://h:11434"},
        {"http://v1.lan:8080", "http://v1.lan:8080/v1/chat/completions", "http://v1.lan:8080/v1/models",
         "http://v1.lan:8080"},
        {"http://h/api/v1beta", "http://h/api/v1beta/v1/chat/completions", "http://h/api/v1beta/v1/models",
         "http://h/api/v1beta"},
        {"http://h/proxy/v1", "http://h/proxy/v1/chat/completions", "http://h/proxy/v1/models", "http://h/proxy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalLLMProvider::resolveChatCompletionsURL(c.base).value_or("none"), c.chat) << c.base;
        EXPECT_EQ(LocalLLMProvider::resolveModelsURL(c.base).value_or("none"), c.models) << c.base;
        EXPECT_EQ(LocalLLMProvider::nativeRoot(c.base), c.native) << c.base;
    }
    EXPECT_FALSE(LocalLLMProvider::resolveChatCompletionsURL("not a url"));

    const LocalLLMProvider blank("  ", " \n", false);
    EXPECT_EQ(blank.baseURL(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(blank.model(), "default");
    EXPECT_EQ(blank.type(), app::AIProviderType::local);
}

TEST(LocalLLMProvider, PresetsAndRequestBodies) {
    EXPECT_EQ(app::defaultBaseURL(app::LocalLLMPreset::ollama), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(app::defaultBaseURL(app::LocalLLMPreset::jan), "http://127.0.0.1:1337/v1");
    EXPECT_EQ(app::displayName(app::LocalLLMPreset::llamacpp), "llama.cpp / LocalAI");
    EXPECT_EQ(app::primaryModel(app::LocalLLMPreset::lmstudio), "qwen2.5-coder-7b-instruct");
    EXPECT_EQ(app::defaultModels(app::LocalLLMPreset::ollama).size(), 5u);
    EXPECT_FALSE(core::fromRaw<app::LocalLLMPreset>("LMStudio"));

    for (const bool off : {true, false}) {
        const LocalLLMProvider provider("http://h/v1", " m ", off);
        const auto chat = provider.chatRequestBody("sys", "user");
        EXPECT_EQ(chat, core::json::parse(R"({"model":"m","messages":[{"role":"system","content":"sys"},)"
                                          R"({"role":"user","content":"user"}],"stream":true)" +
                                          std::string(off ? R"(,"reasoning_effort":"none"})" : "}")));
        const auto generate = provider.generateRequestBody("sys", "user");
        EXPECT_EQ(generate, core::json::parse(R"({"model":"m","prompt":"sys\n\nuser","stream":true)" +
                                              std::string(off ? R"(,"think":false})" : "}")));
    }
}

TEST(LocalLLMProvider, StreamsServerSentEvents) {
    struct Case {
        std::string body;
        Pieces expected;
    };
    const std::string twoChoices = R"(data: {"choices":[{"delta":{"content":"A"}},{"delta":{"content":"B"}}]})"
                                   "\n";
    const Case cases[] = {
        {": comment\nevent: message\n" + sse("Hel") + twoChoices + R"(data: {"choices":[{"delta":{}}]})" "\n" +
             sse("") + "data: not json\n" + sse("lo") + "data: [DONE]\n" + sse("after done"),
         {"Hel", "A", "lo"}},
        {sse("x") + "data:[DONE]\n" + sse("after done"), {"x"}},
        // Closed without [DONE], the last line without its line end.
        {sse("one") + "data: {\"choices\":[{\"delta\":{\"content\":\"two\"}}]}", {"one", "two"}},
    };
    for (const auto& c : cases) {
        Routes routes({{"/v1/chat/completions", [&](const auto&, auto& connection) {
                            connection.writeHead(200, "text/event-stream");
                            connection.write(c.body);
                        }}});
        const LocalLLMProvider provider(routes.base(), "m", true);
        EXPECT_EQ(streamPieces(provider), c.expected) << c.body;
        const auto requests = routes.server().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
        const auto body = core::json::parse(requests[0].body).value_or(nullptr);
        EXPECT_EQ(body["messages"][1]["content"], "<text>\nsome text\n</text>");
        EXPECT_EQ(body["reasoning_effort"], "none");
    }
}

TEST(LocalLLMProvider, ChunksThatCutCharactersAndLines) {
    const std::string answer = "Grüße, 漢字 and 🎉";
    const auto body = sse("Grüße, ") + sse("漢字") + sse(" and 🎉") + "data: [DONE]\n";
    Routes routes({{"/v1/chat/completions", [&](const auto&, auto& connection) {
                        connection.writeHead(200, "text/event-stream");
                        // Every byte on its own: every line and every character is cut.
                        for (const char byte : body) {
                            connection.write(std::string(1, byte));
                            std::this_thread::sleep_for(200us);  // shapes the traffic only
                        }
                    }}});
    const LocalLLMProvider provider(routes.base(), "m", false);
    EXPECT_EQ(provider.process("Fix", "text"), answer);
}

TEST(LocalLLMProvider, FallsBackToTheNativeEndpoint) {
    std::atomic<int> closedByClient = -1;
    Routes routes({{"/api/generate", [&](const auto&, auto& connection) {
                        connection.writeHead(200, "application/x-ndjson");
                        connection.write(ndjson("<result>Na", false) + "\n" + ndjson("", false) + "{bad json\n" +
                                         R"({"response":7})" "\n" + ndjson("tive</result>", false) +
                                         ndjson("", true) + ndjson("after done", false));
                        // Still open: the done line alone ends the stream.
                        closedByClient = connection.waitForPeerClose(10s) ? 1 : 0;
                    }}});
    const LocalLLMProvider provider(routes.base(), "m", true);
    EXPECT_EQ(streamPieces(provider), (Pieces{"<result>Na", "tive</result>"}));
    EXPECT_TRUE(eventually([&] { return closedByClient != -1; }));
    EXPECT_EQ(closedByClient, 1);
    EXPECT_EQ(routes.server().paths(), (std::vector<std::string>{"/v1/chat/completions", "/api/generate"}));
    const auto native = core::json::parse(routes.server().requests()[1].body).value_or(nullptr);
    EXPECT_EQ(native["think"], false);
    EXPECT_EQ(native["stream"], true);
}

TEST(LocalLLMProvider, NativeFailureIsTheErrorReported) {
    Routes routes({{"/v1/chat/completions",
                    [](const auto&, auto& connection) { connection.respond(500, "text/plain", "chat broke"); }},
                   {"/api/generate", [](const auto&, auto& connection) {
                        connection.respond(503, "text/plain", "  " + std::string(5000, 'z'));
                    }}});
    const LocalLLMProvider provider(routes.base(), "m", false);
    try {
        streamPieces(provider);
        ADD_FAILURE() << "no error";
    } catch (const AIError& error) {
        EXPECT_EQ(error, AIError::httpStatus(503, std::string(200, 'z')));
        EXPECT_EQ(error.description(),
                  "The AI server at " + routes.base() + " refused the request (HTTP 503): " + std::string(200, 'z'));
    }

    // Nothing is sent for an input the validation refuses.
    EXPECT_THROW(streamPieces(provider, "  "), AIError);
    EXPECT_EQ(routes.server().requests().size(), 2u);
}

/// A loopback port that refuses connections for as long as it lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() { ::close(socket_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

TEST(LocalLLMProvider, FailuresAreToldInTheUsersWordsWithTheServersAddress) {
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const auto down = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/v1";
    try {
        streamPieces(LocalLLMProvider(down, "m", false));
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.description(), "Couldn't reach the AI server at " + down + ". Is it running?");
    }
    // A password in the address is never shown.
    try {
        streamPieces(LocalLLMProvider("http://me:secret@127.0.0.1:" + std::to_string(refusing.port()) + "/v1", "m", false));
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.description(), "Couldn't reach the AI server at " + down + ". Is it running?");
    }

    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;  // after "The AI server at <base>"
    };
    const Case cases[] = {
        {"an error status with the server's message", 500, "model not loaded", " refused the request (HTTP 500): model not loaded"},
        {"an error status without a message", 404, "", " refused the request (HTTP 404)."},
        {"an answer in no known format", 200, "<html>hello</html>\n", " answered in a format Velloq does not understand."},
    };
    for (const auto& c : cases) {
        Routes routes({{"/v1/chat/completions", [&](const auto&, auto& connection) { connection.respond(c.status, "text/html", c.body); }},
                       {"/api/generate", [&](const auto&, auto& connection) { connection.respond(c.status, "text/html", c.body); }}});
        try {
            streamPieces(LocalLLMProvider(routes.base(), "m", false));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AIError& error) {
            EXPECT_EQ(error.description(), "The AI server at " + routes.base() + c.expected) << c.name;
        }
    }
}

TEST(LocalLLMProvider, StallsAndClosedConnections) {
    struct Case {
        const char* name;
        bool pieceBeforeStall;
        Pieces expected;          // with the native answer when it falls back
        bool fails;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        // Stalled before any piece: the native endpoint answers instead.
        {"stall first", false, {"native"}, false, {"/v1/chat/completions", "/api/generate"}},
        // Stalled after a piece: that error ends the stream, no second answer follows.
        {"stall later", true, {"chat"}, true, {"/v1/chat/completions"}},
    };
    for (const auto& c : cases) {
        std::atomic<bool> peerClosed = false;
        Routes routes({{"/v1/chat/completions",
                        [&](const auto&, auto& connection) {
                            connection.writeHead(200, "text/event-stream");
                            if (c.pieceBeforeStall) connection.write(sse("chat"));
                            peerClosed = connection.waitForPeerClose(10s);
                        }},
                       {"/api/generate", [](const auto&, auto& connection) {
                            connection.writeHead(200, "application/x-ndjson");
                            connection.write(ndjson("native", true));
                        }}});
        // The idle limit also bounds the answers that do come (the piece, the native fallback):
        // a server thread a loaded machine runs late must not look like a stalled one.
        const LocalLLMProvider provider(routes.base(), "m", false, {.connect = 2s, .idle = 1s});
        Pieces pieces;
        bool failed = false;
        try {
            provider.processStream("Fix", "text", [&](std::string_view piece) { pieces.emplace_back(piece); });
        } catch (const core::Error& error) {
            failed = true;
            EXPECT_EQ(error.description(), "The AI server at " + routes.base() + " did not answer in time.") << c.name;
        }
        EXPECT_EQ(pieces, c.expected) << c.name;
        EXPECT_EQ(failed, c.fails) << c.name;
        EXPECT_EQ(routes.server().paths(), c.paths) << c.name;
        EXPECT_TRUE(eventually([&] { return peerClosed.load(); })) << c.name;
    }

    // A server that closes in the middle of the answer ends it there, normally.
    Routes closing({{"/v1/chat/completions", [](const auto&, auto& connection) {
                         connection.writeHead(200, "text/event-stream");
                         connection.write(sse("partial") + "data: {\"choi");
                     }}});
    EXPECT_EQ(streamPieces(LocalLLMProvider(closing.base(), "m", false)), Pieces{"partial"});
}

TEST(LocalLLMProvider, AServerThatNeverEndsMeetsTheTotalDeadline) {
    // Keep-alive lines well inside the idle limit, for ever: only the total deadline ends it, and
    // it covers the chat request and its fallback together.
    struct Case {
        const char* name;
        bool pieceFirst;
        std::chrono::milliseconds trickle;
        std::chrono::milliseconds total;
    };
    const Case cases[] = {{"a piece, then keep-alive lines", true, 20ms, 1s},
                          {"a newline every two seconds", false, 2s, 10s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop = false;
        const auto trickle = [&](auto& connection) {
            while (!stop && connection.write("\n")) {
                for (auto waited = 0ms; !stop && waited < c.trickle; waited += 10ms) std::this_thread::sleep_for(10ms);
            }
        };
        Routes routes({{"/v1/chat/completions",
                        [&](const auto&, auto& connection) {
                            connection.writeHead(200, "text/event-stream");
                            if (c.pieceFirst) connection.write(sse("chat"));
                            trickle(connection);
                        }},
                       {"/api/generate", [&](const auto&, auto& connection) {
                            connection.writeHead(200, "application/x-ndjson");
                            trickle(connection);
                        }}});
        // The first piece is written at once, yet it must arrive within the total: room for a
        // server thread a loaded machine runs late.
        const LocalLLMProvider provider(routes.base(), "m", false, {.connect = 2s, .idle = 3s, .total = c.total});
        Pieces pieces;
        const auto start = std::chrono::steady_clock::now();
        try {
            provider.processStream("Fix", "text", [&](std::string_view piece) { pieces.emplace_back(piece); });
            ADD_FAILURE() << "the stream ended by itself";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.description(), "The AI server at " + routes.base() + " did not answer in time.");
        }
        const auto took = std::chrono::steady_clock::now() - start;
        stop = true;
        EXPECT_EQ(pieces, c.pieceFirst ? Pieces{"chat"} : Pieces{});
        // The deadline passed during the chat request: no fallback, and nothing past the total
        // but the transfer library's own check.
        EXPECT_EQ(routes.server().paths(), std::vector<std::string>{"/v1/chat/completions"});
        EXPECT_GE(took, c.total);
        EXPECT_LT(took, c.total + 3s) << std::chrono::duration<double>(took).count() << " s";
    }
}

TEST(LocalLLMProvider, InvalidBytesAreReplacedAndNULNeverArrives) {
    const std::string chat = "data: {\"choices\":[{\"delta\":{\"content\":\"a\xff" "b\"}}]}\n" +
                             sse(std::string("c\0d", 3)) + "data: [DONE]\n";
    Routes routes({{"/v1/chat/completions", [&](const auto&, auto& connection) {
                        connection.writeHead(200, "text/event-stream");
                        connection.write(chat);
                    }}});
    EXPECT_EQ(streamPieces(LocalLLMProvider(routes.base(), "m", false)), (Pieces{"a\uFFFD" "b", "cd"}));

    const std::string native = "{\"response\":\"\xc3(\",\"done\":false}\n" + ndjson(std::string("\0", 1), false) +
                               ndjson("end", true);
    Routes nativeOnly({{"/api/generate", [&](const auto&, auto& connection) {
                            connection.writeHead(200, "application/x-ndjson");
                            connection.write(native);
                        }}});
    EXPECT_EQ(streamPieces(LocalLLMProvider(nativeOnly.base(), "m", false)), (Pieces{"\uFFFD(", "end"}));
}

TEST(LocalLLMProvider, CancellingMidStreamClosesTheConnectionWithoutFallback) {
    std::atomic<bool> peerClosed = false;
    Routes routes({{"/v1/chat/completions", [&](const auto&, auto& connection) {
                        connection.writeHead(200, "text/event-stream");
                        connection.write(sse("first"));
                        peerClosed = connection.waitForPeerClose(10s);
                    }}});
    const LocalLLMProvider provider(routes.base(), "m", false);
    core::CancellationToken token;
    std::atomic<int> pieces = 0;
    auto outcome = std::async(std::launch::async, [&] {
        try {
            core::Task::run(token, [&] { provider.processStream("Fix", "text", [&](std::string_view) { ++pieces; }); });
        } catch (const core::CancellationError&) {
            return std::string("cancelled");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("ended");
    });
    ASSERT_TRUE(eventually([&] { return pieces == 1; }));
    token.cancel();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "cancelled");
    EXPECT_TRUE(eventually([&] { return peerClosed.load(); }));
    EXPECT_EQ(routes.server().paths(), std::vector<std::string>{"/v1/chat/completions"});
}

TEST(LocalLLMProvider, ListsModels) {
    using Names = std::vector<std::string>;
    const auto respond = [](std::string body) {
        return [body](const auto&, auto& connection) { connection.respond(200, "application/json", body); };
    };
    struct Case {
        const char* name;
        std::map<std::string, Routes::Script> routes;
        const char* basePath;
        std::optional<Names> expected;  // nothing: invalidResponse
        Names paths;
    };
    const auto tags = respond(R"({"models":[{"name":"llama3.2:latest","size":1},{"name":"Mistral"}]})");
    const Case cases[] = {
        {"ids sorted by bytes", {{"/v1/models", respond(R"({"data":[{"id":"b"},{"id":"a","x":1},{"id":"B"}]})")}},
         "/v1/", Names{"B", "a", "b"}, {"/v1/models"}},
        {"empty data", {{"/v1/models", respond(R"({"data":[]})")}, {"/api/tags", tags}}, "/v1",
         Names{"Mistral", "llama3.2:latest"}, {"/v1/models", "/api/tags"}},
        {"an Ollama root", {{"/api/tags", tags}}, "", Names{"Mistral", "llama3.2:latest"},
         {"/v1/models", "/api/tags"}},
        {"an entry without id", {{"/v1/models", respond(R"({"data":[{"name":"x"}]})")}, {"/api/tags", tags}}, "/v1",
         Names{"Mistral", "llama3.2:latest"}, {"/v1/models", "/api/tags"}},
        {"nothing usable", {{"/v1/models", respond("[]")}, {"/api/tags", respond(R"({"models":[]})")}}, "/v1",
         std::nullopt, {"/v1/models", "/api/tags"}},
        {"not JSON", {{"/api/tags", respond("<html>")}}, "/v1", std::nullopt, {"/v1/models", "/api/tags"}},
    };
    for (const auto& c : cases) {
        Routes routes(c.routes);
        try {
            const auto names = LocalLLMProvider::fetchAvailableModels(routes.base(c.basePath));
            EXPECT_EQ(std::optional<Names>(names), c.expected) << c.name;
        } catch (const AIError& error) {
            EXPECT_FALSE(c.expected) << c.name;
            EXPECT_EQ(error, AIError::invalidResponse()) << c.name;
        }
        EXPECT_EQ(routes.server().paths(), c.paths) << c.name;
    }

    // No server at all, and one that never answers within the limit.
    int closedPort = 0;
    {
        LoopbackHTTPServer gone([](const auto&, auto&) {});
        closedPort = gone.port();
    }
    EXPECT_THROW(LocalLLMProvider::fetchAvailableModels("http://127.0.0.1:" + std::to_string(closedPort) + "/v1"),
                 AIError);
    LoopbackHTTPServer silent([](const auto&, auto& connection) { connection.waitForPeerClose(10s); });
    EXPECT_THROW(LocalLLMProvider::fetchAvailableModels(silent.url("/v1"), 200ms), AIError);
    // The client gave up without an answer: the server's thread may not have read the second
    // request yet.
    EXPECT_TRUE(eventually([&] { return silent.paths() == std::vector<std::string>{"/v1/models", "/api/tags"}; }))
        << ::testing::PrintToString(silent.paths());
}

}  // namespace
