// Token, header and rate checks of the preview server.
#include "serve/security.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "error.h"

namespace hostsim::serve {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool isIpv4(const std::string& text) {
    in_addr a;
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool isIpv6(const std::string& text) {
    in6_addr a;
    return inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

bool isWildcard(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

// The address as a Host header names it: IPv6 in brackets.
std::string hostForm(const std::string& address) { return isIpv6(address) ? "[" + address + "]" : address; }

}  // namespace

std::string makeToken() {
    unsigned char bytes[16];
    if (getentropy(bytes, sizeof bytes) != 0) {
        throw Error(std::string("cannot make the server's token: the kernel gave no random bytes (") +
                    std::strerror(errno) + ")");
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // Every byte is looked at whatever the earlier ones were; volatile keeps the compiler from
    // turning the loop back into an early exit.
    volatile unsigned char diff = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff = diff | (g ^ static_cast<unsigned char>(secret[i]));
    }
    return diff == 0;
}

bool hostAllowed(std::string_view header, const ListenAddress& listen) {
    const std::string host = lower(header);
    std::string name = host, port;
    // "[v6]:port", "[v6]", "name:port" or "name".
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(0, close + 1);
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return false;
            port = host.substr(close + 2);
        }
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    // A browser leaves out the port only when it is the scheme's own.
    const std::string wanted = std::to_string(listen.port);
    if (!(port == wanted || (port.empty() && listen.port == 80))) return false;
    if (name == "localhost" || name == "127.0.0.1" || name == "[::1]") return true;
    if (listen.address == "127.0.0.1" || listen.address == "::1") return false;
    if (name == lower(hostForm(listen.address))) return true;
    if (!isWildcard(listen.address)) return false;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return isIpv6(name.substr(1, name.size() - 2));
    return isIpv4(name);
}

bool originAllowed(std::string_view origin, std::string_view host) {
    return !host.empty() && lower(origin) == "http://" + lower(host);
}

std::string serverUrl(const ListenAddress& listen, const std::string& token) {
    const std::string shown = isWildcard(listen.address) ? "127.0.0.1" : listen.address;
    return "http://" + hostForm(shown) + ":" + std::to_string(listen.port) + "/?token=" + token;
}

RateLimit::RateLimit(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst), last_(Clock::now()) {}

bool RateLimit::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

}  // namespace hostsim::serve
