// The feed fetcher against a real loopback HTTP server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "Core/System/Error.hpp"
#include "QuorinAction/Updates/HttpFeedFetcher.hpp"

namespace {

/// Answers each connection with the canned response of its request path, until destroyed.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::map<std::string, std::string> responses) : responses_(std::move(responses)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so bind picks a free one and getsockname reads it back below. Tests
        // can then run in parallel without a fixed port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        // Started last, when the socket is already listening and port_ is set, so a client can
        // connect as soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // The order matters: set the flag, shut the socket down to wake a blocked accept, then
        // join before the members used by the thread are destroyed.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // Reads up to the blank line that ends the headers; a GET has no body to wait for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Cuts out the text between the first two spaces. In "GET /feed.xml HTTP/1.1" start is
            // 4 and the next space is at 13, giving the nine characters of /feed.xml.
            const auto start = request.find(' ') + 1;
            const auto path = request.substr(start, request.find(' ', start) - start);
            const auto found = responses_.find(path);
            const std::string response =
                found != responses_.end() ? found->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            std::size_t sent = 0;
            while (sent < response.size()) {
                // A send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a
                // client that hangs up early, as one may during the oversized answer, into an
                // error instead of a SIGPIPE that ends the test process.
                const auto n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    std::map<std::string, std::string> responses_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HttpFeedFetcherTest, FetchesBodiesAndRefusesFailuresPlainHttpAndOversizedAnswers) {
    // One byte over the limit, the smallest body that must be refused.
    const std::string big(app::HttpFeedFetcher::maximumBytes + 1, 'x');
    LoopbackServer server({{"/feed.xml", ok("<rss/>")},
                           {"/moved", "HTTP/1.1 302 Found\r\nLocation: /feed.xml\r\nContent-Length: 0\r\n\r\n"},
                           {"/big", ok(big)}});
    EXPECT_EQ(app::HttpFeedFetcher::fetch(server.url("/feed.xml"), true), "<rss/>");
    EXPECT_EQ(app::HttpFeedFetcher::fetch(server.url("/moved"), true), "<rss/>");
    // The flag says whether plain HTTP is allowed. /feed.xml was fetched above with true, so its
    // failure here comes from the flag alone.
    for (const auto& [path, plain] : std::vector<std::pair<std::string, bool>>{
             {"/feed.xml", false}, {"/missing", true}, {"/big", true}}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(app::HttpFeedFetcher::fetch(server.url(path), plain), core::Error);
    }
}

}  // namespace
