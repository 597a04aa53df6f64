// The preview server's connections: one poll loop accepts them and reads each request's head (and
// a small body) as it trickles in, so a slow or idle socket costs a poll entry and its bytes,
// never a thread; a request that has come whole is answered by one of a bounded set of workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Stream;
}

namespace hostsim::serve {

// A listening TCP socket. SO_REUSEADDR only (a server restarted at once gets its port back while
// old connections linger); never SO_REUSEPORT, under which a second server on the same port would
// share it and take half its clients.
struct Listener {
    int fd = -1;
    int port = 0;
};

// address: an IPv4 or IPv6 address; port 0: a free one. Throws Error naming the address and the
// port, and saying so when another program holds it.
Listener listenOn(const std::string& address, int port);

struct ConnectionLimits {
    // From a request's first byte to its last: a client sending a byte at a time is let go then.
    std::chrono::milliseconds requestTime{5000};
    // Between the requests of a kept-alive connection, and before the first.
    std::chrono::milliseconds idleTime{2000};
    // To write one answer, however slowly the client reads.
    std::chrono::milliseconds answerTime{10000};
    std::size_t headBytes = 16 * 1024;
    // A body up to this is read with the head, so a worker never waits for one; a larger one is
    // refused unread by the server's checks.
    std::size_t bodyBytes = 64 * 1024;
    std::size_t connections = 512;
    // Per address other than loopback: every local client shares 127.0.0.1, so a limit there would
    // shut the page out with whoever holds the connections.
    std::size_t perRemoteAddress = 64;
    std::size_t workers = 16;
    std::size_t requestsPerConnection = 1000;
};

// Answers one request read from stream (httplib's process_request). last: the connection's last
// request. Sets closeAfter when the client or the answer ends the connection. False: it ends.
using AnswerRequest = std::function<bool(httplib::Stream& stream, bool last, bool& closeAfter)>;

class ConnectionLoop {
public:
    ConnectionLoop(Listener listener, ConnectionLimits limits, AnswerRequest answer);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Accepts and answers on threads of its own until stop().
    void start();
    // Stops accepting, closes the connections that wait for a request, lets the workers finish
    // the answers they are writing (each within answerTime), and joins every thread.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace hostsim::serve
