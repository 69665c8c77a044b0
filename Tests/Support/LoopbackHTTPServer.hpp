/*
 * Listens on a loopback port the kernel picks and runs a test's handler against each request that
 * arrives whole. One acceptor thread takes connections and starts a worker thread for each; the
 * worker parses the request, records it, calls the handler, then closes the socket. The test's
 * thread reads the recorded requests and the finished count meanwhile, so the lists are shared
 * under one mutex and the flags and counter are atomic. The destructor waits for these threads, so
 * a handler has to return before the server can go away.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

/// Polls `condition` until it holds (true) or ten seconds have passed (false).
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// A real HTTP/1.1 server on 127.0.0.1 for tests and benchmarks. Each connection is served on
/// a thread of its own by the handler, which reads the request and writes whatever bytes it
/// likes (a status line, chunks cut anywhere, pauses), then the connection closes. Requests
/// are recorded for the test to look at.
class LoopbackHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names lower-cased
        std::string body;
    };

    /// One accepted connection, handed to the handler.
    class Connection {
    public:
        // The descriptor is borrowed: `serve` closes it after the handler returns, so a handler
        // must not keep the connection beyond its call.
        explicit Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

        /// Writes every byte; false once the peer is gone.
        bool write(std::string_view bytes) {
            while (!bytes.empty()) {
                // `send` may take only part of the bytes: of 10 it may accept 4, and the loop goes
                // on with the other 6. MSG_NOSIGNAL turns a write to a closed peer into an error
                // return, where SIGPIPE would end the test process.
                const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (sent <= 0) return false;
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            }
            return true;
        }
        /// A response head of a streamed body, closed by closing the connection.
        bool writeHead(int status, std::string_view contentType) {
            return write("HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + std::string(contentType) +
                         "\r\nConnection: close\r\n\r\n");
        }
        /// A whole response with a length.
        bool respond(int status, std::string_view contentType, std::string_view body) {
            return write("HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + std::string(contentType) +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n") &&
                   write(body);
        }
        /// Waits, without sending, until the peer closes the connection (true) or the time is
        /// up or the server stops (false).
        bool waitForPeerClose(std::chrono::milliseconds limit) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            char scratch[4096];
            while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd_, POLLIN, 0};
                // Waiting in slices of 20 ms lets the loop notice the deadline and a stopping
                // server. Bytes that arrive are thrown away; an end of stream or a receive error
                // such as a reset both count as closed.
                if (::poll(&p, 1, 20) > 0) {
                    const auto got = ::recv(fd_, scratch, sizeof scratch, 0);
                    if (got <= 0) return true;
                }
            }
            return false;
        }

    private:
        int fd_;
        const std::atomic<bool>& stopping_;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    // The handler runs on several worker threads at once when connections overlap, so state it
    // shares needs its own synchronization.
    explicit LoopbackHTTPServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for a free port, so servers in parallel tests do not collide;
        // `getsockname` below reads back which one it was.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHTTPServer() {
        // The order matters: once the flag is set and the acceptor joined, no further worker can
        // be added, and the swapped-out list is complete.
        stopping_ = true;
        acceptor_.join();
        std::vector<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        // Joined without holding the mutex, because a worker still reading its request needs it to
        // record that request.
        for (auto& worker : workers) worker.thread.join();
        ::close(listener_);
    }

    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : requests()) out.push_back(request.path);
        return out;
    }
    /// Connections whose handler has returned.
    int finishedConnections() const { return finished_; }

private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Sends small writes at once instead of letting the kernel hold them back to merge
            // them, which would distort the pauses and timings a handler produces.
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::lock_guard lock(mutex_);
            // Finished workers are joined as new ones start, so that a long benchmark run
            // keeps few threads.
            std::erase_if(workers_, [](Worker& worker) {
                if (!worker.done->load()) return false;
                // Joining under the lock cannot deadlock: the flag is set after `serve` has
                // returned, when the thread needs the mutex no more.
                worker.thread.join();
                return true;
            });
            // The flag is shared on the heap because the worker entry moves as the vector grows or
            // shrinks, while the thread keeps its own pointer.
            auto done = std::make_shared<std::atomic<bool>>(false);
            workers_.push_back({std::thread([this, fd, done] {
                                    serve(fd);
                                    *done = true;
                                }),
                                done});
        }
    }

    void serve(int fd) {
        Request request;
        if (readRequest(fd, request)) {
            {
                // Recorded before the handler runs, so a test can see a request whose answer is
                // still being streamed.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            Connection connection(fd, stopping_);
            handler_(request, connection);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Counted after the close, and also for a connection whose request never arrived whole,
        // which is neither recorded nor handled.
        ++finished_;
    }

    bool readRequest(int fd, Request& request) {
        std::string data;
        char buffer[8192];
        std::size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        const auto head = data.substr(0, headEnd);
        const auto firstLineEnd = head.find("\r\n");
        const auto line = head.substr(0, firstLineEnd);
        const auto space1 = line.find(' ');
        const auto space2 = line.find(' ', space1 + 1);
        request.method = line.substr(0, space1);
        // For "POST /v1/x HTTP/1.1" the spaces are at 4 and 10, so the path is the 5 characters
        // from index 5.
        request.path = line.substr(space1 + 1, space2 - space1 - 1);
        std::size_t position = firstLineEnd == std::string::npos ? head.size() : firstLineEnd + 2;
        while (position < head.size()) {
            auto end = head.find("\r\n", position);
            // The last header has no line break of its own, since the head was cut before the
            // blank line.
            if (end == std::string::npos) end = head.size();
            const auto header = head.substr(position, end - position);
            const auto colon = header.find(':');
            if (colon != std::string::npos) {
                std::string name = header.substr(0, colon);
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto value = header.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(value.begin());
                // A repeated header keeps its last value.
                request.headers[name] = value;
            }
            position = end + 2;
        }
        std::size_t length = 0;
        if (const auto found = request.headers.find("content-length"); found != request.headers.end()) {
            length = std::stoul(found->second);
        }
        // The receive that completed the head may have brought the start of the body too.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < length) {
            const auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            request.body.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> finished_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
    std::vector<Request> requests_;
};

}  // namespace testsupport
