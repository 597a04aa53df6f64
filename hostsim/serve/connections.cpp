// The connection loop: one poll loop owns every connection while it waits for a request, workers
// own it while they answer one; a connection goes back and forth until it ends.
#include "serve/connections.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "serve/request_head.h"
#include "support/error.h"

namespace hostsim::serve {

namespace {

using Clock = std::chrono::steady_clock;

// A connection ended after an answer may still be sending (a body it was refused). Closing it
// with bytes unread would reset it, and a client busy writing loses the answer with the reset;
// so it is held open unread for a moment, its writes stalling once the socket buffers fill,
// until it reads the answer and closes, or the moment passes.
constexpr std::chrono::milliseconds kLingerTime{2000};
constexpr std::size_t kReadChunk = 16 * 1024;
// When the process is out of descriptors, the waiting clients are left in the backlog a moment
// instead of being accepted and closed in a busy loop.
constexpr std::chrono::milliseconds kAcceptPause{100};

struct Connection {
    enum class Phase { Idle, Reading, Busy, Lingering };
    int fd = -1;
    std::string peer;
    int peerPort = 0;
    bool loopback = false;
    std::string in;  // received and not yet answered
    Phase phase = Phase::Idle;
    Clock::time_point deadline;
    std::size_t served = 0;
    RequestHead head;  // of the request being answered
};
using ConnectionPtr = std::shared_ptr<Connection>;

int msUntil(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60000));
}

// Waits until fd is ready for events or the time is up; false: the time is up.
bool waitFor(int fd, short events, Clock::time_point by) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, msUntil(by));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// The request as httplib reads it: first what the loop has read, then the socket, each within
// its time.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Connection& c, Clock::time_point readBy, Clock::time_point writeBy)
        : c_(c), readBy_(readBy), writeBy_(writeBy) {}

    bool is_readable() const override { return buffered_ < c_.in.size() || waitFor(c_.fd, POLLIN, readBy_); }
    bool is_writable() const override { return waitFor(c_.fd, POLLOUT, writeBy_); }

    ssize_t read(char* ptr, size_t size) override {
        if (buffered_ < c_.in.size()) {
            const std::size_t n = std::min(size, c_.in.size() - buffered_);
            std::memcpy(ptr, c_.in.data() + buffered_, n);
            buffered_ += n;
            return ssize_t(n);
        }
        for (;;) {
            if (!waitFor(c_.fd, POLLIN, readBy_)) return -1;
            const ssize_t n = recv(c_.fd, ptr, size, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n > 0) fromSocket_ += std::size_t(n);
            return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            if (!waitFor(c_.fd, POLLOUT, writeBy_)) break;
            const ssize_t n = send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n < 0) break;
            done += std::size_t(n);
        }
        return done > 0 ? ssize_t(done) : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peer;
        port = c_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return c_.fd; }

    std::size_t buffered() const { return buffered_; }
    std::size_t consumed() const { return buffered_ + fromSocket_; }

private:
    Connection& c_;
    Clock::time_point readBy_, writeBy_;
    std::size_t buffered_ = 0;
    std::size_t fromSocket_ = 0;
};

bool isLoopback(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) {
        return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24) == 127;
    }
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

std::pair<std::string, int> addressOf(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, ntohs(v4.sin_port)};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return {text, ntohs(v6.sin6_port)};
}

// An answer the loop gives by itself, before any worker sees the request: small, sent at once
// or not at all.
void refuse(int fd, int status, const char* reason, const std::string& message) {
    const std::string body = nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

struct ConnectionLoop::State {
    Listener listener;
    ConnectionLimits limits;
    AnswerRequest answer;
    int wake = -1;

    std::mutex mutex;  // guards what workers and the loop hand each other
    std::condition_variable work;
    std::deque<ConnectionPtr> ready;
    std::vector<std::pair<ConnectionPtr, bool>> answered;  // and whether it stays open
    bool stopping = false;

    // The loop thread's alone.
    std::map<int, ConnectionPtr> connections;
    std::map<std::string, std::size_t> perAddress;
    Clock::time_point acceptPausedUntil{};

    std::thread loop;
    std::vector<std::thread> workers;

    void wakeLoop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void runLoop();
    void takeAnswered();
    void acceptWaiting();
    void readFrom(const ConnectionPtr& c);
    void dispatchIfWhole(const ConnectionPtr& c);
    void expire();
    void closeNow(const ConnectionPtr& c);
    void closeAfterAnswer(const ConnectionPtr& c);
    void runWorker();
    void answerOne(const ConnectionPtr& c);
};

void ConnectionLoop::State::closeNow(const ConnectionPtr& c) {
    if (!c->loopback) {
        auto it = perAddress.find(c->peer);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
    close(c->fd);
    connections.erase(c->fd);
}

void ConnectionLoop::State::closeAfterAnswer(const ConnectionPtr& c) {
    shutdown(c->fd, SHUT_WR);
    c->phase = Connection::Phase::Lingering;
    c->deadline = Clock::now() + kLingerTime;
    c->in.clear();
}

void ConnectionLoop::State::takeAnswered() {
    std::vector<std::pair<ConnectionPtr, bool>> back;
    {
        std::lock_guard<std::mutex> lock(mutex);
        back.swap(answered);
    }
    for (auto& [c, open] : back) {
        if (!open || stopping) {
            closeAfterAnswer(c);
            continue;
        }
        c->phase = c->in.empty() ? Connection::Phase::Idle : Connection::Phase::Reading;
        c->deadline = Clock::now() + (c->in.empty() ? limits.idleTime : limits.requestTime);
        // A client may send its next request before the answer to this one (pipelining).
        dispatchIfWhole(c);
    }
}

void ConnectionLoop::State::acceptWaiting() {
    if (Clock::now() < acceptPausedUntil) return;
    for (;;) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                acceptPausedUntil = Clock::now() + kAcceptPause;
            }
            return;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        std::tie(c->peer, c->peerPort) = addressOf(address);
        c->loopback = isLoopback(address);
        if (connections.size() >= limits.connections ||
            (!c->loopback && perAddress[c->peer] >= limits.perRemoteAddress)) {
            refuse(fd, 503, "Service Unavailable", "too many connections are open; close some and try again");
            close(fd);
            if (!c->loopback && perAddress[c->peer] == 0) perAddress.erase(c->peer);
            continue;
        }
        if (!c->loopback) ++perAddress[c->peer];
        // An answer goes out in more than one write; Nagle's algorithm would hold the last one
        // for the client's delayed acknowledgement, tens of milliseconds a request.
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        c->deadline = Clock::now() + limits.idleTime;
        connections[fd] = c;
    }
}

void ConnectionLoop::State::readFrom(const ConnectionPtr& c) {
    if (c->phase == Connection::Phase::Lingering) return closeNow(c);  // the client has closed
    char buffer[kReadChunk];
    const ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return closeNow(c);
    if (c->phase == Connection::Phase::Idle) {
        c->phase = Connection::Phase::Reading;
        c->deadline = Clock::now() + limits.requestTime;
    }
    c->in.append(buffer, std::size_t(n));
    dispatchIfWhole(c);
}

void ConnectionLoop::State::dispatchIfWhole(const ConnectionPtr& c) {
    if (c->in.empty()) return;
    const RequestHead head = readRequestHead(c->in, limits.headBytes);
    if (head.status == RequestHead::Status::Incomplete) return;
    if (head.status != RequestHead::Status::Complete) {
        const bool large = head.status == RequestHead::Status::TooLarge;
        refuse(c->fd, large ? 431 : 400, large ? "Request Header Fields Too Large" : "Bad Request", head.problem);
        return closeAfterAnswer(c);
    }
    const std::size_t body = head.contentLength.value_or(0);
    // A small body comes with the head before a worker takes the request; a larger one, a chunked
    // one or one the client holds back until asked is the server's checks' to refuse unread.
    const bool withBody = !head.chunked && !head.expectContinue && body <= limits.bodyBytes;
    if (withBody && c->in.size() < head.headBytes + body) return;
    c->head = head;
    c->phase = Connection::Phase::Busy;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready.push_back(c);
    }
    work.notify_one();
}

void ConnectionLoop::State::expire() {
    const auto now = Clock::now();
    std::vector<ConnectionPtr> late;
    for (auto& [fd, c] : connections) {
        if (c->phase != Connection::Phase::Busy && c->deadline <= now) late.push_back(c);
    }
    for (const ConnectionPtr& c : late) {
        if (c->phase == Connection::Phase::Reading) {
            refuse(c->fd, 408, "Request Timeout",
                   "the request did not come whole within " + std::to_string(limits.requestTime.count()) + " ms");
        }
        closeNow(c);
    }
}

void ConnectionLoop::State::runLoop() {
    for (;;) {
        takeAnswered();
        bool busy = false;
        std::vector<pollfd> polled{{wake, POLLIN, 0}};
        std::vector<ConnectionPtr> watched;
        if (stopping) {
            std::vector<ConnectionPtr> waiting;
            for (auto& [fd, c] : connections) {
                if (c->phase == Connection::Phase::Busy) busy = true;
                else waiting.push_back(c);
            }
            for (const ConnectionPtr& c : waiting) closeNow(c);
            if (!busy) return;
        } else {
            polled.push_back({Clock::now() < acceptPausedUntil ? -1 : listener.fd, POLLIN, 0});
        }
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (auto& [fd, c] : connections) {
            if (c->phase == Connection::Phase::Busy) continue;
            next = std::min(next, c->deadline);
            // A whole request waits in the buffer for its turn; nothing more is read meanwhile. A
            // lingering connection is watched for its close alone.
            const bool full = c->in.size() >= limits.headBytes + limits.bodyBytes;
            const short events = c->phase == Connection::Phase::Lingering ? POLLRDHUP : full ? 0 : POLLIN;
            polled.push_back({fd, events, 0});
            watched.push_back(c);
        }
        // A failed poll (out of memory) is tried again on the next turn.
        if (poll(polled.data(), polled.size(), msUntil(next) + 1) < 0) continue;
        if (polled[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
        }
        const std::size_t first = stopping ? 1 : 2;
        if (!stopping && polled[1].revents) acceptWaiting();
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (polled[first + i].revents && connections.count(watched[i]->fd)) readFrom(watched[i]);
        }
        expire();
    }
}

void ConnectionLoop::State::answerOne(const ConnectionPtr& c) {
    ConnectionStream stream(*c, c->deadline, Clock::now() + limits.answerTime);
    bool closeAfter = false;
    bool open = false;
    const bool last = c->served + 1 >= limits.requestsPerConnection;
    try {
        open = answer(stream, last, closeAfter);
    } catch (...) {
        open = false;
    }
    c->served += 1;
    // A body left unread (refused by its headers, or a length no one could check first) would be
    // read as the next request: the connection ends instead.
    const std::size_t end = c->head.headBytes + c->head.contentLength.value_or(0);
    const bool unread = c->head.chunked || stream.consumed() < end;
    c->in.erase(0, std::min(stream.buffered(), c->in.size()));
    {
        std::lock_guard<std::mutex> lock(mutex);
        answered.emplace_back(c, open && !closeAfter && !last && !unread);
    }
    wakeLoop();
}

void ConnectionLoop::State::runWorker() {
    for (;;) {
        ConnectionPtr c;
        {
            std::unique_lock<std::mutex> lock(mutex);
            work.wait(lock, [this] { return stopping || !ready.empty(); });
            if (ready.empty()) return;
            c = std::move(ready.front());
            ready.pop_front();
        }
        answerOne(c);
    }
}

ConnectionLoop::ConnectionLoop(Listener listener, ConnectionLimits limits, AnswerRequest answer)
    : state_(std::make_unique<State>()) {
    state_->listener = listener;
    state_->limits = limits;
    state_->answer = std::move(answer);
    state_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) {
        close(listener.fd);
        throw Error(std::string("cannot start the preview server: ") + std::strerror(errno));
    }
}

ConnectionLoop::~ConnectionLoop() {
    stop();
    close(state_->wake);
    close(state_->listener.fd);
}

void ConnectionLoop::start() {
    State& s = *state_;
    s.loop = std::thread([&s] { s.runLoop(); });
    for (std::size_t i = 0; i < s.limits.workers; ++i) s.workers.emplace_back([&s] { s.runWorker(); });
}

void ConnectionLoop::stop() {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping && !s.loop.joinable()) return;
        s.stopping = true;
    }
    s.wakeLoop();
    if (s.loop.joinable()) s.loop.join();
    s.work.notify_all();
    for (std::thread& t : s.workers) t.join();
    s.workers.clear();
}

}  // namespace hostsim::serve
