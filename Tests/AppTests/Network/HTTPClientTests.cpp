/*
 * Drives the HTTP client against a small server on the loopback address, whose handler writes
 * exact bytes, often in pieces or as a deliberately broken answer. Requests go through perform(),
 * which hands the body to line handlers, or through fetch(), which collects it up to a limit. The
 * server's record of requests shows what was really sent, or that nothing was. Flags shared with a
 * server handler are atomic, since the handler runs beside the test, and they are declared before
 * the server so that they outlive it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

#include "Core/System/Task.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

using app::HTTPBodyMode;
using app::HTTPClient;
using app::HTTPRequest;
using testsupport::LoopbackHTTPServer;
using testsupport::eventually;
using namespace std::chrono_literals;

/// Writes each piece on its own, so that the client reads them as separate chunks.
void writeApart(LoopbackHTTPServer::Connection& connection, const std::vector<std::string>& pieces) {
    // TCP keeps no boundaries between writes, so without a pause the pieces could reach the client
    // joined together.
    for (const auto& piece : pieces) {
        connection.write(piece);
        std::this_thread::sleep_for(2ms);  // shapes the traffic; nothing waits on it
    }
}

// Collects the lines of one answer. The handler refers to local variables, which works because
// perform() returns only when the request is over. If it throws, the status is left untouched.
std::vector<std::string> readLines(const HTTPRequest& request, int* status = nullptr) {
    std::vector<std::string> lines;
    HTTPClient::Handlers handlers;
    handlers.onLine = [&](std::string_view line) {
        // The view does not own its bytes, so the line is copied for use after the handler
        // returns.
        lines.emplace_back(line);
        return true;
    };
    const auto response = HTTPClient::perform(request, handlers);
    if (status) *status = response.status;
    return lines;
}

HTTPRequest get(const LoopbackHTTPServer& server, std::string_view path = "/") {
    HTTPRequest request;
    request.url = server.url(path);
    return request;
}

TEST(HTTPClient, LinesAreCutOnRawBytesAndDecodedWhole) {
    const std::string accent = "é";  // two bytes, sent in two chunks
    const std::string han = "漢";    // three bytes
    LoopbackHTTPServer server([&](const auto&, auto& connection) {
        connection.writeHead(200, "text/plain");
        writeApart(connection, {"fir", "st\r", "\nsec", accent.substr(0, 1), accent.substr(1) + "ond\n\n",
                                han.substr(0, 2), han.substr(2) + "\r\nlast without end"});
    });
    int status = 0;
    // The CR and LF after "first" arrive in different chunks, and so do the bytes of both
    // characters. A line ends at LF and loses a CR before it, an empty line is kept, and the rest
    // without an LF is delivered when the answer ends.
    EXPECT_EQ(readLines(get(server), &status),
              (std::vector<std::string>{"first", "sec" + accent + "ond", "", han, "last without end"}));
    EXPECT_EQ(status, 200);
}

TEST(HTTPClient, AnAnswerFramedByChunksByLengthOrByCloseArrivesWhole) {
    LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/chunks") {
            // Chunk sizes are hexadecimal and may carry an extension after a semicolon. The 6
            // bytes "first" and LF are split over two writes, and the line "last" spans the 9-byte
            // and the 3-byte chunk. The trailer after the final chunk must not turn up as a line.
            writeApart(connection, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "6;name=value\r\nfir",
                                    "st\n\r\n", "9\r\nsecond\nla\r\n3\r\nst\n\r\n", "0\r\nX-Trailer: 1\r\n\r\n"});
        } else if (request.path == "/length") {
            // Bytes past the stated length are not part of the answer.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\nfirst\nsecond\nlast\nextra\n");
            // Keeps the connection open, so that the client has to stop by counting 18 bytes (6 +
            // 7 + 5) and not because the server closed.
            connection.waitForPeerClose(10s);
        } else {
            connection.writeHead(200, "text/plain");
            writeApart(connection, {"fir", "st\nsecond\nlast\n"});
        }
    });
    for (const auto* path : {"/chunks", "/length", "/close"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readLines(get(server, path)), (std::vector<std::string>{"first", "second", "last"}));
    }
}

TEST(HTTPClient, AnAnswerCutShortOrMissingFailsWithTheCodeTheUserIsToldOf) {
    // "/nothing" matches none of the branches, so its connection ends without a byte. "/chunks"
    // announces 5 bytes but sends 2, and "/short" sends far fewer than its stated 100.
    LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/short") connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
        if (request.path == "/chunks") connection.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab");
        if (request.path == "/garbage") connection.write("SSH-2.0-OpenSSH\r\n\r\n");
    });
    struct Case {
        const char* path;
        std::int64_t code;
    };
    // The transfer library's codes: 52 nothing answered, 18 cut short, 8 no HTTP.
    for (const auto& c : {Case{"/nothing", 52}, Case{"/short", 18}, Case{"/chunks", 18}, Case{"/garbage", 8}}) {
        SCOPED_TRACE(c.path);
        try {
            HTTPClient::fetch(get(server, c.path), 1000);
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.domain(), HTTPClient::errorDomain);
            EXPECT_EQ(error.code(), c.code) << error.description();
        }
    }
}

TEST(HTTPClient, StatusDecidesHowTheBodyIsRead) {
    LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/redirect") {
            connection.write("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
        } else {
            connection.respond(503, "text/plain", std::string(5000, 'e'));
        }
    });
    // Only part of an error body is kept.
    auto response = HTTPClient::fetch(get(server, "/busy"), 1025);
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, std::string(1025, 'e'));

    // Redirects are not followed.
    response = HTTPClient::fetch(get(server, "/redirect"), 100);
    EXPECT_EQ(response.status, 302);
    // Following the redirect would have added "/elsewhere" to this list.
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/busy", "/redirect"}));

    // A discarded body ends the request without reading it.
    HTTPClient::Handlers handlers;
    // Called with the status before the body, so it can decide how the body is treated.
    handlers.onHead = [](int) { return HTTPBodyMode::discard; };
    // Returns nothing useful on purpose: a single delivered line is already a failure.
    handlers.onLine = [](std::string_view) -> bool { throw std::logic_error("read a discarded body"); };
    EXPECT_EQ(HTTPClient::perform(get(server, "/busy"), handlers).status, 503);
}

TEST(HTTPClient, IdleTimeOutEndsAStalledRequestButNotASlowOne) {
    std::atomic<bool> peerClosed = false;
    LoopbackHTTPServer server([&](const auto& request, auto& connection) {
        connection.writeHead(200, "text/plain");
        if (request.path == "/stall") {
            connection.write("one\n");
            peerClosed = connection.waitForPeerClose(10s);
        } else {
            // Twelve pauses of 100 ms make about 1.2 s in all, longer than the 1000 ms limit,
            // while each single pause stays well below it.
            for (int i = 0; i < 12; ++i) {
                connection.write("tick\n");
                std::this_thread::sleep_for(100ms);
            }
        }
    });
    // Ten times the server's pause between lines: room for a loaded machine to schedule it late
    // (most of a second), and still less than the slow answer takes in all.
    constexpr auto idle = 1000ms;
    auto request = get(server, "/stall");
    request.idleTimeout = idle;
    std::vector<std::string> lines;
    HTTPClient::Handlers handlers;
    handlers.onLine = [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    };
    try {
        HTTPClient::perform(request, handlers);
        ADD_FAILURE() << "a stalled request ended normally";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.domain(), HTTPClient::errorDomain);
        EXPECT_EQ(error.description(), "The request timed out.");
    }
    // What arrived before the stall was delivered at once and is not taken back by the error.
    EXPECT_EQ(lines, std::vector<std::string>{"one"});
    // The server sees the close a little after the client has failed, so the flag is polled.
    EXPECT_TRUE(eventually([&] { return peerClosed.load(); }));

    // Longer in total than the idle time-out, but never idle that long.
    request = get(server, "/slow");
    request.idleTimeout = idle;
    EXPECT_EQ(readLines(request).size(), 12u);
}

TEST(HTTPClient, CancellingStopsAtOnceAndClosesTheConnection) {
    std::atomic<bool> peerClosed = false;
    LoopbackHTTPServer server([&](const auto&, auto& connection) {
        connection.writeHead(200, "text/plain");
        connection.write("first\nsecond\n");
        peerClosed = connection.waitForPeerClose(10s);
    });

    // Cancelled from a line handler: the rest of the chunk is dropped.
    core::CancellationToken token;
    std::vector<std::string> lines;
    HTTPClient::Handlers handlers;
    handlers.onLine = [&](std::string_view line) {
        lines.emplace_back(line);
        // The handler still returns true, so it is the token and not the return value that ends
        // the request.
        token.cancel();
        return true;
    };
    // The token is given to Task::run() and not to perform(), which has to find it through the
    // running task.
    EXPECT_THROW(core::Task::run(token, [&] { HTTPClient::perform(get(server), handlers); }), core::CancellationError);
    EXPECT_EQ(lines, std::vector<std::string>{"first"});
    // This wait also serves the next part: the first handler has written its flag by now, so it
    // cannot overwrite the reset below.
    EXPECT_TRUE(eventually([&] { return peerClosed.load(); }));

    // Cancelled from another thread while the request waits for bytes.
    peerClosed = false;
    core::CancellationToken other;
    std::atomic<int> received = 0;
    handlers.onLine = [&](std::string_view) {
        ++received;
        return true;
    };
    // The request blocks its thread, so it runs on another one while this thread cancels it. The
    // result is true only if it ended by cancellation.
    auto finished = std::async(std::launch::async, [&] {
        try {
            core::Task::run(other, [&] { HTTPClient::perform(get(server), handlers); });
        } catch (const core::CancellationError&) {
            return true;
        }
        return false;
    });
    // After two lines the server sends nothing more, so from here on the request is waiting for
    // bytes when the cancel comes.
    ASSERT_TRUE(eventually([&] { return received == 2; }));
    other.cancel();
    // Five seconds is less than the ten the server keeps the connection open, so a request that
    // ended only because the server gave up would be too late.
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(finished.get());
    EXPECT_TRUE(eventually([&] { return peerClosed.load(); }));
}

TEST(HTTPClient, FailuresAreErrorsOfTheLayer) {
    int closedPort = 0;
    {
        // The server is started just to obtain a free port. Once it is destroyed nothing listens
        // there, and a connection is refused.
        LoopbackHTTPServer gone([](const auto&, auto&) {});
        closedPort = gone.port();
    }
    HTTPRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    EXPECT_THROW(HTTPClient::fetch(refused, 10), core::Error);

    LoopbackHTTPServer big([](const auto&, auto& connection) {
        connection.writeHead(200, "text/plain");
        // Tries to send 64 lines of 1025 bytes, 65,600 in all against a limit of 16,384. The loop
        // stops early when a write fails because the client has gone.
        for (int i = 0; i < 64 && connection.write(std::string(1024, 'x') + "\n"); ++i) {
        }
    });
    auto request = get(big);
    request.maxBodyBytes = 16 * 1024;
    try {
        readLines(request);
        ADD_FAILURE() << "no limit";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.domain(), HTTPClient::errorDomain);
    }

    HTTPRequest other;
    // A scheme other than HTTP has to end in the layer's error type as well.
    other.url = "ftp://127.0.0.1/";
    EXPECT_THROW(HTTPClient::fetch(other, 10), core::Error);
}

TEST(HTTPClient, LoopbackRequestsBypassAProxyFromTheEnvironment) {
    LoopbackHTTPServer server([](const auto&, auto& connection) { connection.respond(200, "text/plain", "direct"); });
    int closedPort = 0;
    {
        LoopbackHTTPServer gone([](const auto&, auto&) {});
        closedPort = gone.port();
    }
    // The proxy address is a dead port, so a request sent through it could not succeed; getting
    // "direct" back shows that the proxy was bypassed.
    const auto proxy = "http://127.0.0.1:" + std::to_string(closedPort);
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.c_str(), 1);
    ::setenv("NO_PROXY", "", 1);
    const auto response = HTTPClient::fetch(get(server), 100);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(response.body, "direct");

    for (const char* url : {"http://127.0.0.1:1/", "http://localhost/v1", "http://[::1]:8080", "http://127.1.2.3"}) {
        EXPECT_TRUE(HTTPClient::isLoopback(url)) << url;
    }
    // "127.example.com" shows that a leading "127." is not enough, since it is an ordinary host
    // name that may point anywhere.
    for (const char* url : {"http://example.com/", "http://10.0.0.1/", "http://127.example.com/", "nonsense"}) {
        EXPECT_FALSE(HTTPClient::isLoopback(url)) << url;
    }
}

TEST(HTTPClient, AProxyFromTheEnvironmentIsNeverUsedWhenRefused) {
    LoopbackHTTPServer server([](const auto&, auto& connection) { connection.respond(200, "text/plain", "direct"); });
    int closedPort = 0;
    {
        LoopbackHTTPServer gone([](const auto&, auto&) {});
        closedPort = gone.port();
    }
    const auto proxy = "http://127.0.0.1:" + std::to_string(closedPort);
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("NO_PROXY", "", 1);
    // A name that is not loopback by its text, answered with the server's address.
    HTTPRequest request;
    request.url = "http://service.example:" + std::to_string(server.port()) + "/";
    // An entry has the form host:port:address and replaces the name lookup, so no DNS is needed.
    request.pinnedAddresses = {"service.example:" + std::to_string(server.port()) + ":127.0.0.1"};
    // This failure proves that the proxy settings are in force for this name; without it the
    // success below would say nothing about noProxy.
    EXPECT_THROW(HTTPClient::fetch(request, 100), core::Error);  // through the dead proxy
    request.noProxy = true;
    const auto response = HTTPClient::fetch(request, 100);
    ::unsetenv("http_proxy");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(response.body, "direct");
}

TEST(HTTPClient, EveryAddressPassesTheHookBeforeAConnectionOpens) {
    LoopbackHTTPServer server([](const auto&, auto& connection) { connection.respond(200, "text/plain", "reached"); });
    std::vector<int> families;
    auto request = get(server);
    // The hook gets the resolved address, not the text of the URL, and its answer decides whether
    // a connection is opened.
    request.allowsAddress = [&](const sockaddr& address) {
        families.push_back(address.sa_family);
        return false;
    };
    try {
        HTTPClient::fetch(request, 100);
        ADD_FAILURE() << "connected";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.code(), HTTPClient::destinationRefusedCode);
    }
    // One entry means the hook was asked once, for the IPv4 address, and the refusal was not
    // followed by another try.
    EXPECT_EQ(families, std::vector<int>{AF_INET});
    // The refusal came before anything was sent, so the server has no request on record.
    EXPECT_TRUE(server.requests().empty());

    request.allowsAddress = [](const sockaddr&) { return true; };
    EXPECT_EQ(HTTPClient::fetch(request, 100).body, "reached");
}

TEST(HTTPClient, ARequestLeavesNothingToTheNextOnItsThread) {
    LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/lines") {
            connection.writeHead(200, "text/plain");
            connection.write("first\nsecond\n");
            // Holds the connection open so that the cancelled request cannot end by itself first.
            connection.waitForPeerClose(10s);
        } else {
            connection.respond(200, "text/plain", request.method + " " + request.body);
        }
    });
    // Each request below runs on this thread right after one that set what it must not see.
    auto put = get(server);
    put.method = "PUT";
    put.body = "sent";
    put.headers = {{"X-First", "1"}};
    EXPECT_EQ(HTTPClient::fetch(put, 100).body, "PUT sent");
    // The reply echoes the method and the body, so "GET " with nothing after it shows that neither
    // the PUT nor its body was carried over.
    EXPECT_EQ(HTTPClient::fetch(get(server), 100).body, "GET ");
    // The server's record keeps header names in lower case, so the lookup has to use that form.
    EXPECT_FALSE(server.requests().back().headers.contains("x-first"));

    auto refused = get(server);
    refused.allowsAddress = [](const sockaddr&) { return false; };
    EXPECT_THROW(HTTPClient::fetch(refused, 100), core::Error);
    // Were the refusing hook still in place, this request would fail like the one before it.
    EXPECT_EQ(HTTPClient::fetch(get(server), 100).body, "GET ");

    // A pinned answer is its request's alone: nothing listens on 127.0.0.2.
    const auto port = std::to_string(server.port());
    HTTPRequest pinned;
    pinned.url = "http://localhost:" + port + "/";
    pinned.pinnedAddresses = {"localhost:" + port + ":127.0.0.2"};
    EXPECT_THROW(HTTPClient::fetch(pinned, 100), core::Error);
    pinned.pinnedAddresses.clear();
    EXPECT_EQ(HTTPClient::fetch(pinned, 100).body, "GET ");

    // Cancelled halfway, then a request that runs to its end.
    core::CancellationToken token;
    HTTPClient::Handlers handlers;
    handlers.onLine = [&](std::string_view) {
        token.cancel();
        return true;
    };
    EXPECT_THROW(core::Task::run(token, [&] { HTTPClient::perform(get(server, "/lines"), handlers); }),
                 core::CancellationError);
    EXPECT_EQ(HTTPClient::fetch(get(server), 100).body, "GET ");
    // The six are the PUT, the GET after it, the GET after the refusal, the unpinned localhost
    // request, "/lines" and the last GET. The refused and the wrongly pinned requests never
    // reached the server.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(HTTPClient, MethodsAndHeadersThatCouldSplitTheRequestAreNotSent) {
    LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/redirect") {
            connection.write(
                "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                "HTTP/1.1 302 Found\r\nLocation: /elsewhere?a=1\r\nX-Note:  spaced  \r\nContent-Length: 0\r\n\r\n");
        } else {
            connection.respond(200, "text/plain", request.method);
        }
    });
    auto request = get(server);
    // The first of these would put a complete request line and a Host header in place of the
    // method if it were written out unchecked.
    for (const auto* method : {"GET /x HTTP/1.1\r\nHost: a", "", "GE T", "P\nOST"}) {
        request.method = method;
        try {
            HTTPClient::fetch(request, 100);
            ADD_FAILURE() << method;
        } catch (const core::Error& error) {
            EXPECT_EQ(error.code(), HTTPClient::invalidMethodCode) << method;
        }
    }
    // All four were turned down before a request was sent, not answered with an error by the
    // server.
    EXPECT_TRUE(server.requests().empty());

    request.method = "PATCH";
    // Unlike a bad method, a bad header does not fail the request: it is left out and the rest is
    // sent.
    request.headers = {{"X-Kept", "yes"},
                       {"X-Split", "a\r\nInjected: 1"},
                       {"X-Line", "a\nb"},
                       {std::string("X-Nul"), std::string("a\0b", 3)},
                       {"Bad Name", "v"},
                       {"Bad:Name", "v"}};
    EXPECT_EQ(HTTPClient::fetch(request, 100).body, "PATCH");
    const auto sent = server.requests().back().headers;
    EXPECT_EQ(sent.at("x-kept"), "yes");
    // "injected" would appear if the CRLF in a value had started a new header line, and "bad" if
    // "Bad:Name" had been cut at its first colon.
    for (const auto* name : {"x-split", "injected", "x-line", "x-nul", "bad name", "bad"}) {
        EXPECT_FALSE(sent.contains(name)) << name;
    }

    // The final head's fields, and where a redirect points, made absolute.
    const auto response = HTTPClient::fetch(get(server, "/redirect"), 100);
    EXPECT_EQ(response.status, 302);
    // The Location field is relative, so it is resolved against the request's URL, with its query
    // kept.
    EXPECT_EQ(response.redirectURL, server.url("/elsewhere?a=1"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Location", "/elsewhere?a=1"}, {"X-Note", "spaced"}, {"Content-Length", "0"}};
    // X-Interim is absent because it belongs to the 100 answer. The blanks around "spaced" are
    // trimmed, and the fields keep their order and spelling.
    EXPECT_EQ(response.headers, expected);
}

}  // namespace
