// The preview server's checks on who may talk to it: the token, the Host and Origin headers, and
// how fast requests may come.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace hostsim::serve {

// 128 random bits from the kernel as 32 lowercase hex digits. Throws Error when the kernel has
// none to give.
std::string makeToken();

// Equal texts, in a time that depends only on the lengths (the token's is public: 32).
bool sameSecret(std::string_view given, std::string_view secret);

// Where the server listens: the address it was bound to and its port.
struct ListenAddress {
    std::string address;  // "127.0.0.1", "::1", "0.0.0.0", "192.0.2.7", ...
    int port = 0;
};

// The Host header a request may carry. A rebinding attack reaches the server through a name the
// attacker's DNS points at loopback, so only names that cannot be rebound are taken: localhost,
// 127.0.0.1 and [::1] with the server's port; when it listens elsewhere (--listen), that
// address; when it listens on every address, any IP address (an address is no name to rebind).
bool hostAllowed(std::string_view host, const ListenAddress& listen);

// A state-changing request must come from the page the server itself served: Origin is
// "http://" followed by the request's (already checked) Host header.
bool originAllowed(std::string_view origin, std::string_view host);

// The URL the server prints: http://ADDRESS:PORT/?token=TOKEN, IPv6 addresses in brackets.
std::string serverUrl(const ListenAddress& listen, const std::string& token);

// A page of this user's alone that sends the browser on to url, for --open: a command line is
// readable by every user of the machine (ps) for as long as the browser it starts runs, and the
// URL carries the token. It goes in $XDG_RUNTIME_DIR when that is this user's private folder,
// else in a private folder made in $TMPDIR (or /tmp); both go when the page does. Throws Error
// when it cannot be written.
class RedirectPage {
public:
    explicit RedirectPage(const std::string& url);
    ~RedirectPage();
    RedirectPage(const RedirectPage&) = delete;
    RedirectPage& operator=(const RedirectPage&) = delete;

    const std::string& path() const { return path_; }
    // file://PATH, the path's bytes percent-encoded where a URL needs it.
    std::string fileUrl() const;

private:
    std::string folder_;  // made for the page, so removed with it; empty in $XDG_RUNTIME_DIR
    std::string path_;
};

// A token bucket shared by all clients: `rate` requests a second on average, bursts of `burst`.
class RateLimit {
public:
    RateLimit(double rate, double burst);
    // False when the request is over the limit.
    bool take();

private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    double rate_, burst_, tokens_;
    Clock::time_point last_;
};

}  // namespace hostsim::serve
