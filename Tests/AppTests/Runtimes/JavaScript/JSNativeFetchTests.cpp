/*
 * Runs scripts against an HTTP server on this machine to pin how `velloq.fetch` builds requests,
 * reports responses, follows redirects and refuses destinations. A test writes the script as text,
 * the fixture hands it to a VelloqJSHost together with a destination policy, and the string that
 * comes back is compared; the server's own record shows what was really sent. A policy decides
 * twice, first on the URL and then on the address being connected to. The standard policy refuses
 * this machine, so tests that need the server use an opened copy. The last two tests call the
 * address and host checks directly, without a script.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <future>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::FetchDestinationPolicy;
using app::JSNativeFetch;
using app::VelloqJSHost;
using testsupport::LoopbackHTTPServer;
using namespace std::chrono_literals;

/// The standard rules, with loopback opened: what these tests' server needs.
std::shared_ptr<FetchDestinationPolicy> openPolicy() {
    // Changes a copy, so the standard rules that other code shares stay as they are.
    auto policy = std::make_shared<FetchDestinationPolicy>(FetchDestinationPolicy::standard());
    policy->allowsURL = [](const core::URL& url) { return url.scheme() == "http" || url.scheme() == "https"; };
    policy->allowsAddress = [](const sockaddr&) { return true; };
    return policy;
}

/// Awaits one fetch and shows what came back: the status, ok and the text, or the error.
std::string fetchScript(const std::string& call, const std::string& use = "r.status + ' ' + r.ok + ' ' + r.text()") {
    // `use` is a JavaScript expression over the response `r`. It sits inside the same try as the
    // await, so an exception from r.json() comes back as "error: ..." just as a failed fetch does.
    return "async function action() { try { var r = await " + call + "; return " + use +
           "; } catch (e) { return 'error: ' + e.message; } }";
}

class JSNativeFetchTest : public ::testing::Test {
  protected:
    // Reduces any result to one string. A toast or another kind of result gets a text of its own,
    // so a wrong kind shows up readably in the failed comparison.
    std::string run(const std::string& script, std::shared_ptr<const FetchDestinationPolicy> policy) {
        VelloqJSHost::Environment environment{testsupport::home() / "outputs"};
        environment.fetchPolicy = std::move(policy);
        VelloqJSHost::Request request{"fetch.action", script};
        // Needed for these scripts: a run that is not async has no `velloq.fetch`, as a later test
        // shows.
        request.isAsync = true;
        request.timeout = 20;
        const auto result = VelloqJSHost(environment).run(request);
        if (const auto* text = result.as<core::result::Text>()) return text->text;
        if (const auto* toast = result.as<core::result::Toast>()) return "toast: " + toast->feedback.message;
        return "other result";
    }
    std::string run(const std::string& script) { return run(script, openPolicy()); }

    // For tests that call the host themselves because they expect an exception, which run() would
    // not turn into a string.
    static VelloqJSHost::Environment openEnvironment() {
        VelloqJSHost::Environment environment{testsupport::home() / "outputs"};
        environment.fetchPolicy = openPolicy();
        return environment;
    }

    /// An async run that waits on a request the server never answers.
    VelloqJSHost::Request hangingRequest(double timeout) const {
        VelloqJSHost::Request request{"fetch.action", fetchScript(fetch("/hang"))};
        request.isAsync = true;
        request.timeout = timeout;
        return request;
    }

    /// `velloq.fetch` of a URL of the server.
    std::string fetch(const std::string& path, const std::string& options = "{}") const {
        // Path and options go into the script unescaped: the path must not contain a single quote,
        // and the options must be valid JavaScript.
        return "velloq.fetch('" + server_.url(path) + "', " + options + ")";
    }

    // GoogleTest builds a new fixture for each test, so every test has its own server with an
    // empty record. Checks such as "exactly one request" and "no requests" rely on that.
    LoopbackHTTPServer server_{[](const LoopbackHTTPServer::Request& request, LoopbackHTTPServer::Connection& c) {
        const auto& path = request.path;
        if (path == "/echo") {
            c.respond(200, "text/plain", request.method + " " + request.body);
        } else if (path == "/missing") {
            c.respond(404, "text/plain", "no such page");
        } else if (path == "/array") {
            c.respond(200, "application/json", "[1]");
        } else if (path == "/number") {
            c.respond(200, "application/json", "42");
        } else if (path == "/html") {
            c.respond(200, "text/html", "<html></html>");
        } else if (path == "/accented") {
            // One two-byte and one four-byte UTF-8 character. The second needs a surrogate pair in
            // JavaScript, so a conversion that handles only 16-bit characters would fail.
            c.respond(200, "application/json", "{\"t\": \"h\xC3\xA9 \xF0\x9F\x98\x80\"}");
        } else if (path == "/bytes") {
            // The byte 0xFF cannot occur in UTF-8, so this body has no valid text.
            c.respond(200, "text/plain", "\xff\xfe ok");
        } else if (path == "/hang") {
            // Sends nothing and returns once the client closes, or after 20 seconds. A connection
            // that finishes sooner therefore shows that the client gave up the request.
            c.waitForPeerClose(20s);
        } else if (path == "/large") {
            // A single byte over the limit, to test the boundary itself.
            c.respond(200, "text/plain", std::string(JSNativeFetch::maxBodyBytes + 1, 'x'));
        } else if (path == "/loop") {
            c.write("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (path.starts_with("/to?")) {
            // Cuts off the four characters "/to?" and redirects to the rest, so "/to?/missing"
            // leads to "/missing". The body "moved" is seen only when a redirect is not followed.
            const auto target = path.substr(4);
            c.write("HTTP/1.1 302 Found\r\nLocation: " + target +
                    "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
        } else {
            // Other paths report the authorization header they received. Names are looked up in
            // lower case, the form in which the server records them.
            c.respond(200, "text/plain", "auth=" + (request.headers.contains("authorization")
                                                        ? request.headers.at("authorization")
                                                        : std::string("none")));
        }
    }};
};

TEST_F(JSNativeFetchTest, RequestsAreBuiltFromTheScriptsOptions) {
    // The method is sent in upper case, and an object body goes through plain string conversion,
    // not JSON.stringify.
    EXPECT_EQ(run(fetchScript(fetch("/echo", "{method: 'post', body: {a: 1}}"))), "200 true POST [object Object]");
    EXPECT_EQ(run(fetchScript(fetch("/echo", "{method: 'put', body: 'text'}"))), "200 true PUT text");
    EXPECT_EQ(run(fetchScript(fetch("/echo"))), "200 true GET ");
    // A method that is not an HTTP token is refused before anything is sent.
    EXPECT_EQ(run(fetchScript(fetch("/echo", "{method: 'GET /x HTTP/1.1\\r\\nX:'}"))).substr(0, 20),
              "error: Fetch failed:");

    // Only string values without line breaks or NUL are sent. Numbers and booleans are dropped and
    // not converted, and a bad entry is left out by itself while the request still goes through.
    // The doubled backslashes leave the escapes for JavaScript to read.
    EXPECT_EQ(run(fetchScript(fetch("/echo", "{headers: {'X-Text': 'kept', 'X-Number': 5, 'X-Bool': true,"
                                             " 'X-Split': 'a\\r\\nInjected: 1', 'X-Nul': 'a\\u0000b'}}"))),
              "200 true GET ");
    const auto sent = server_.requests().back().headers;
    EXPECT_EQ(sent.at("x-text"), "kept");
    // "injected" is on the list because it would appear as a header of its own if the line break
    // in X-Split reached the wire.
    for (const auto* dropped : {"x-number", "x-bool", "x-split", "injected", "x-nul"}) {
        EXPECT_FALSE(sent.contains(dropped)) << dropped;
    }
    // Headers that are not an object give none.
    for (const auto* headers : {"'X-Text: kept'", "null", "5"}) {
        SCOPED_TRACE(headers);
        EXPECT_EQ(run(fetchScript(fetch("/echo", std::string("{headers: ") + headers + "}"))), "200 true GET ");
        EXPECT_FALSE(server_.requests().back().headers.contains("x-text"));
    }
}

TEST_F(JSNativeFetchTest, ResponsesGiveStatusTextAndJSON) {
    struct Case {
        const char* name;
        std::string script;
        std::string expected;
    };
    // An HTTP error status is still a resolved response, with ok false. json() takes the array but
    // rejects a bare number with the same message as HTML, although 42 is valid JSON. Text that is
    // not UTF-8 gives an empty string and no error. In the run of forty, each response adds its
    // element 1, hence "40".
    for (const auto& [name, script, expected] : std::vector<Case>{
             {"404", fetchScript(fetch("/missing")), "404 false no such page"},
             {"json array", fetchScript(fetch("/array"), "JSON.stringify(r.json())"), "[1]"},
             {"json number", fetchScript(fetch("/number"), "r.json()"), "error: Invalid JSON response"},
             {"json html", fetchScript(fetch("/html"), "r.json()"), "error: Invalid JSON response"},
             {"invalid UTF-8", fetchScript(fetch("/bytes"), "'[' + r.text() + ']'"), "[]"},
             {"json of accented text",
              fetchScript(fetch("/accented"), "r.json().t === JSON.parse(r.text()).t && r.json().t"),
              "h\xC3\xA9 \xF0\x9F\x98\x80"},
             {"many in one run",
              "async function action() { var n = 0; for (var i = 0; i < 40; i++) {"
              " n += (await " + fetch("/array") + ").json()[0]; } return n; }",
              "40"},
             {"no headers member", fetchScript(fetch("/echo"), "Object.keys(r).sort().join()"), "json,ok,status,text"},
             {"too large", fetchScript(fetch("/large")), "error: Fetch failed: response too large"},
             {"redirects followed", fetchScript(fetch("/to?/missing")), "404 false no such page"},
             {"too many redirects", fetchScript(fetch("/loop")), "error: Fetch failed: too many redirects"},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(script), expected);
    }
    // Eleven requests: the first and ten redirects.
    std::size_t loops = 0;
    // The record also holds the requests of the other cases, so only the "/loop" paths are
    // counted; each match adds 1.
    for (const auto& path : server_.paths()) loops += path == "/loop";
    EXPECT_EQ(loops, 11u);

    // isAsync is left alone here, and in such a run the function is simply not there.
    VelloqJSHost::Request sync{"fetch.action", "function action() { return 'fetch ' + typeof velloq.fetch; }"};
    const auto result = VelloqJSHost(VelloqJSHost::Environment{testsupport::home() / "outputs"}).run(sync);
    EXPECT_EQ(testsupport::the<core::result::Text>(result).text, "fetch undefined");
}

TEST_F(JSNativeFetchTest, FetchAlwaysGivesAPromiseThatABadArgumentRejects) {
    // Whether the call itself threw, then how its promise ended.
    const auto outcome = [](const std::string& arguments) {
        return "async function action() { var p; try { p = velloq.fetch(" + arguments +
               "); } catch (e) { return 'threw: ' + e.message; }"
               " var kind = p instanceof Promise ? 'promise' : typeof p;"
               " try { await p; return kind + ' resolved'; } catch (e) { return kind + ' rejected: ' + e.message; } }";
    };
    struct Case {
        const char* name;
        std::string arguments;
        std::string expected;
    };
    // The URL argument is turned into text first, so an object with a toString works and an
    // exception from toString becomes the rejection. A missing argument becomes the text
    // "undefined", and a symbol its description; both are then refused as destinations. Options
    // that are not an object count as none.
    for (const auto& [name, arguments, expected] : std::vector<Case>{
             {"a URL whose conversion throws", "{toString: function() { throw new Error('no text'); }}",
              "promise rejected: no text"},
             {"a symbol", "Symbol('s')", "promise rejected: Destination not allowed: Symbol(s)"},
             {"no URL", "", "promise rejected: Destination not allowed: undefined"},
             {"an object URL", "{toString: function() { return '" + server_.url("/echo") + "'; }}",
              "promise resolved"},
             {"options that are not an object", "'" + server_.url("/echo") + "', 'GET'", "promise resolved"},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(outcome(arguments)), expected);
    }
    EXPECT_EQ(run(fetchScript(fetch("/echo", "0"))), "200 true GET ");
}

TEST_F(JSNativeFetchTest, CredentialsStopAtARedirectToAnotherHost) {
    const std::string port = std::to_string(server_.port());
    // localhost to 127.0.0.1: another host, the same server.
    const auto call = [&](const std::string& target) {
        return "velloq.fetch('http://localhost:" + port + "/to?" + target +
               "', {headers: {Authorization: 'Bearer t'}})";
    };
    // "/same" is a relative target, so the host stays localhost and the header goes along.
    EXPECT_EQ(run(fetchScript(call("/same"), "r.text()")), "auth=Bearer t");
    EXPECT_EQ(run(fetchScript(call("http://127.0.0.1:" + port + "/other"), "r.text()")), "auth=none");
}

TEST_F(JSNativeFetchTest, CancellingTheRunAbortsItsRequestAndNothingSettlesLater) {
    const auto environment = openEnvironment();
    // The limit of 30 seconds is longer than the 20 the server waits, so the script's own time-out
    // cannot be what ends the run.
    const auto request = hangingRequest(30);
    core::CancellationToken token;
    // The run blocks, so it needs a thread of its own. The lambda holds references to locals
    // declared before the future; if an ASSERT leaves early, the future's destructor waits for the
    // thread before those locals go.
    auto outcome = std::async(std::launch::async, [&] {
        core::Task::run(token, [&] { VelloqJSHost(environment).run(request); });
    });
    // Cancelling before the request has arrived could stop the run too early and would prove
    // nothing about aborting a request.
    ASSERT_TRUE(testsupport::eventually([&] { return server_.requests().size() == 1; }));
    const auto cancelled = std::chrono::steady_clock::now();
    token.cancel();
    // get() rethrows on this thread what the run threw on the other.
    EXPECT_THROW(outcome.get(), core::CancellationError);
    // The server sees the connection closed: the request was aborted, not left to run.
    ASSERT_TRUE(testsupport::eventually([&] { return server_.finishedConnections() == 1; }));
    // The time is only recorded for the report; no limit is set on it, so a slow machine does not
    // fail the test.
    RecordProperty("abortMilliseconds", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - cancelled)
                                                           .count()));
}

TEST_F(JSNativeFetchTest, TheRunsTimeLimitEndsARequestItWaitsOn) {
    const auto environment = openEnvironment();
    // One second is far below the server's 20, so only the run's own limit can end it.
    const auto request = hangingRequest(1);
    const auto started = std::chrono::steady_clock::now();
    try {
        VelloqJSHost(environment).run(request);
        ADD_FAILURE() << "no time-out";
    } catch (const core::Error& error) {
        // The run's time-out, not the request's failure handed to the script.
        EXPECT_EQ(error.description(), "Script timed out after 1 seconds");
    }
    // Long before the server gives the request up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The run has already ended by now, but the server may notice the closed connection a little
    // later, hence the wait.
    EXPECT_TRUE(testsupport::eventually([&] { return server_.finishedConnections() == 1; }));
}

TEST_F(JSNativeFetchTest, ARequestNotAwaitedIsStillMade) {
    EXPECT_EQ(run("async function action() { velloq.fetch('" + server_.url("/echo") +
                  "', {method: 'POST', body: 'note'}); return 'done'; }"),
              "done");
    // The script returns without awaiting, so the run may end before the server has recorded the
    // request. ASSERT guards front(), which needs a request to exist.
    ASSERT_TRUE(testsupport::eventually([&] { return server_.requests().size() == 1; }));
    EXPECT_EQ(server_.requests().front().body, "note");
}

TEST_F(JSNativeFetchTest, TheStandardPolicyRefusesLocalDestinationsWithoutARequest) {
    // Built with an empty owner, this pointer refers to the shared standard policy without owning
    // it and will not delete it. The policy must therefore outlive every use.
    const auto policy = std::shared_ptr<const FetchDestinationPolicy>(std::shared_ptr<void>(),
                                                                      &FetchDestinationPolicy::standard());
    const std::string port = std::to_string(server_.port());
    // All of these are refused from the URL alone, by scheme or by host text, before any
    // connection. The message repeats the URL as the script wrote it, so LOCALHOST stays in
    // capitals.
    for (const auto& url : std::vector<std::string>{"http://localhost:" + port + "/", "http://a.localhost/", "http://127.0.0.1:" + port + "/",
                                  "http://0.0.0.0/", "http://10.1.2.3/", "http://172.31.0.1/", "http://192.168.1.1/",
                                  "http://169.254.169.254/latest", "http://[::1]:" + port + "/", "http://[fd00::1]/",
                                  "http://[fe80::1%25en0]/", "http://[::ffff:192.168.0.1]/", "https://LOCALHOST/",
                                  "ftp://example.com/", "file:///etc/hosts", "http:///path"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(run(fetchScript("velloq.fetch('" + url + "')"), policy), "error: Destination not allowed: " + url);
    }
    EXPECT_EQ(run(fetchScript("velloq.fetch('not a url')"), policy), "error: Invalid URL: not a url");
    // Several of the URLs above carry the server's real port, so a request that slipped through
    // would be recorded here.
    EXPECT_TRUE(server_.requests().empty());

    // The text rule lets these through; the connection decides.
    for (const auto* url : {"http://172.32.0.1/", "http://x.local/", "http://2130706433/", "http://127.1/"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(JSNativeFetch::isDestinationAllowed(*core::URL::parse(url)));
    }
    EXPECT_FALSE(JSNativeFetch::isDestinationAllowed(*core::URL::parse("http://local/")));
}

TEST_F(JSNativeFetchTest, TheStandardPolicyRefusesEveryConnectionInward) {
    const std::string port = std::to_string(server_.port());
    auto policy = std::make_shared<FetchDestinationPolicy>(FetchDestinationPolicy::standard());
    // A public name that resolves to this machine.
    policy->pinnedAddresses = {"public.example:" + port + ":127.0.0.1"};
    for (const auto& url : std::vector<std::string>{"http://public.example:" + port + "/", "http://2130706433:" + port + "/",
                                  "http://127.1:" + port + "/"}) {
        SCOPED_TRACE(url);
        // This message differs from "Destination not allowed: ..." because the URL passed and the
        // connection was refused.
        EXPECT_EQ(run(fetchScript("velloq.fetch('" + url + "')"), policy),
                  "error: Fetch failed: destination not allowed");
    }
    EXPECT_TRUE(server_.requests().empty());

    // Only the first host opened: the redirect to 127.0.0.1 ends with the redirect itself.
    auto firstOnly = std::make_shared<FetchDestinationPolicy>(FetchDestinationPolicy::standard());
    // Adds localhost to the standard text rule. With every address allowed below, only this rule
    // can stop the second hop.
    firstOnly->allowsURL = [](const core::URL& url) {
        return url.host() == "localhost" || JSNativeFetch::isDestinationAllowed(url);
    };
    firstOnly->allowsAddress = [](const sockaddr&) { return true; };
    // A redirect to a refused URL is not an error: the script gets the 302 itself with its body
    // "moved".
    EXPECT_EQ(run(fetchScript("velloq.fetch('http://localhost:" + port + "/to?http://127.0.0.1:" + port + "/second')"),
                  firstOnly),
              "302 false moved");
    // The single recorded path shows that "/second" was never asked for.
    EXPECT_EQ(server_.paths(), std::vector<std::string>{"/to?http://127.0.0.1:" + port + "/second"});
}

TEST(FetchDestinationPolicy, AddressesInwardAreRefused) {
    const auto allowed = [](const std::string& text) {
        sockaddr_storage storage{};
        if (text.find(':') != std::string::npos) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
            v6.sin6_family = AF_INET6;
            // inet_pton returns 1 only for valid text. Without this check a misspelt entry would
            // leave the address all zero, which is refused anyway, and the list of refused
            // addresses would seem to pass.
            EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
            v4.sin_family = AF_INET;
            EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &v4.sin_addr), 1) << text;
        }
        return FetchDestinationPolicy::isPublicAddress(reinterpret_cast<const sockaddr&>(storage));
    };
    for (const auto* address :
         {"127.0.0.1", "127.255.0.9", "0.0.0.0", "0.1.2.3", "10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.0.1",
          "169.254.169.254", "100.64.0.1", "100.127.255.255", "198.18.0.1", "198.19.255.255", "224.0.0.1",
          "239.255.255.250", "240.0.0.1", "255.255.255.255", "::", "::1", "fc00::1", "fdff::1", "fe80::1", "febf::1",
          "ff02::1", "64:ff9b::7f00:1", "2002:7f00:1::", "::ffff:127.0.0.1", "::ffff:8.8.8.8", "::127.0.0.1"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(allowed(address));
    }
    for (const auto* address : {"8.8.8.8", "1.1.1.1", "172.32.0.1", "172.15.255.255", "100.63.255.255",
                                "100.128.0.1", "198.17.255.255", "198.20.0.1", "192.169.0.1", "223.255.255.255",
                                "2001:4860:4860::8888", "2606:4700::1111", "fec0::1"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(allowed(address));
    }
    // A family that is neither IPv4 nor IPv6 is refused, so an unknown kind of address does not
    // pass by default.
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_FALSE(FetchDestinationPolicy::isPublicAddress(unix));
}

TEST(JSNativeFetchHosts, LocalAndPrivateHostTexts) {
    // The host is judged as text after spaces, letter case, brackets and an IPv6 zone such as
    // "%en0" or "%25en0" are disregarded. A mapped address is judged by the IPv4 address inside
    // it.
    for (const auto* host : {"localhost", " LocalHost ", "local", "ip6-localhost", "a.b.localhost", "127.0.0.1",
                             "0.0.0.0", "10.1.2.3", "172.16.0.1", "172.31.0.1", "192.168.1.1", "169.254.169.254", "::1",
                             "[::1]", "::", "fd00::1", "fc12::1", "fe80::1%en0", "[fe80::1%25en0]", "::ffff:192.168.0.1"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(JSNativeFetch::isLocalOrPrivateHost(host));
    }
    for (const auto* host : {"example.com", "x.local", "172.32.0.1", "172.15.0.1", "8.8.8.8", "2130706433", "127.1",
                             "::ffff:8.8.8.8", "2001:db8::1"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(JSNativeFetch::isLocalOrPrivateHost(host));
    }
}

}  // namespace
