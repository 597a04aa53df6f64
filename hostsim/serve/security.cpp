// Token, header and rate checks of the preview server.
#include "serve/security.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/markup_text.h"
#include "support/error.h"
#include "support/hex_text.h"

namespace hostsim::serve {

namespace {

// Settles who may talk to the server and how the browser first reaches it. Secrets, Host and
// Origin headers are compared as text, headers in lowercase, and a shared bucket limits the rate.
// originAllowed compares only with the Host text it is given, so hostAllowed must have accepted
// that text first. The URL with the token comes from the same listening address and can be handed
// over through a short-lived HTML page, which lives as long as its object.
std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter is needed: std::tolower is undefined for negative values other
    // than EOF, which a plain char past ASCII may be.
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
    std::string token;
    // Two digits a byte keep leading zeros (10 gives "0a"), so the length is 32 whatever the bytes
    // are.
    for (unsigned char b : bytes) token += hexDigits(b, 2);
    return token;
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // Every byte is looked at whatever the earlier ones were; volatile keeps the compiler from
    // turning the loop back into an early exit.
    volatile unsigned char diff = given.size() == secret.size() ? 0 : 1;
    // The loop runs over the secret's length and reads zeros past the end of a shorter given. A
    // length mismatch has already set diff, so "abcd" against "abc" fails though all three
    // compared bytes agree.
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
        // Brackets are handled first because an IPv6 address has colons of its own. "[::1]:8080"
        // splits into "[::1]" and "8080"; anything but a colon after the bracket is refused.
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
    // The port is compared as text, so "08080" does not pass for 8080.
    if (!(port == wanted || (port.empty() && listen.port == 80))) return false;
    if (name == "localhost" || name == "127.0.0.1" || name == "[::1]") return true;
    // A server bound to loopback answers to the three names above and to nothing else.
    if (listen.address == "127.0.0.1" || listen.address == "::1") return false;
    if (name == lower(hostForm(listen.address))) return true;
    if (!isWildcard(listen.address)) return false;
    // inet_pton takes no brackets, so they come off first. A name without them must be a dotted
    // IPv4 address, which is where DNS names fail.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return isIpv6(name.substr(1, name.size() - 2));
    return isIpv4(name);
}

bool originAllowed(std::string_view origin, std::string_view host) {
    return !host.empty() && lower(origin) == "http://" + lower(host);
}

std::string serverUrl(const ListenAddress& listen, const std::string& token) {
    // A wildcard is an address to listen on, not one to browse to, so loopback is shown in its
    // place.
    const std::string shown = isWildcard(listen.address) ? "127.0.0.1" : listen.address;
    return "http://" + hostForm(shown) + ":" + std::to_string(listen.port) + "/?token=" + token;
}

// The bucket starts full, so a first burst passes at once.
RateLimit::RateLimit(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst), last_(Clock::now()) {}

bool RateLimit::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    // With rate 10, burst 20 and 2 tokens left, half a second brings the bucket to 7; a long idle
    // time never lifts it above 20.
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    // Moved on even when the request is then refused, because the elapsed time is already credited
    // in tokens_, fractions included.
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

namespace {

// A folder only this user can enter, as $XDG_RUNTIME_DIR must be.
bool privateFolder(const char* path) {
    struct stat st;
    return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

RedirectPage::RedirectPage(const std::string& url) {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); privateFolder(runtime)) {
        base = runtime;
    } else {
        // A relative folder would make no file:// URL.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/spanlet-serve-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkdtemp replaces the X's in place, so it needs a writable buffer ending in NUL.
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            throw Error("cannot make a folder in " + pattern.substr(0, pattern.rfind('/')) +
                        " for the page that opens the browser: " + std::strerror(errno));
        }
        folder_ = base = name.data();
    }
    path_ = base + "/spanlet-serve-" + std::to_string(getpid()) + ".html";
    ::unlink(path_.c_str());  // one a process of this PID left behind, in a folder of this user's
    const std::string href = markupEscaped(url);
    const std::string page = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"0;url=" +
                             href + "\">\n<title>Spanlet preview</title>\n<a href=\"" + href +
                             "\">Open the Spanlet preview</a>\n";
    // O_EXCL fails if the name exists in any form, and mode 0600 applies from the moment of
    // creation, before the token is written.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    int error = errno;
    for (std::size_t done = 0; written && done < page.size();) {
        const ssize_t n = ::write(fd, page.data() + done, page.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure too; otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            error = errno;
            written = false;
        } else {
            done += std::size_t(n);
        }
    }
    // close can report a write error that came late. An earlier error is kept, as it is the cause.
    if (fd >= 0 && ::close(fd) != 0 && written) {
        error = errno;
        written = false;
    }
    if (!written) {
        // The destructor does not run when a constructor throws, so the cleanup is done here. The
        // file goes before the folder because rmdir removes only empty folders.
        if (fd >= 0) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
        throw Error("cannot write the page that opens the browser, " + path_ + ": " + std::strerror(error));
    }
}

RedirectPage::~RedirectPage() {
    ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

std::string RedirectPage::fileUrl() const {
    std::string url = "file://";
    for (unsigned char c : path_) {
        // Slashes stay as they are so the path keeps its parts; a space becomes "%20".
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%' + hexDigits(c, 2, true);
        }
    }
    return url;
}

}  // namespace hostsim::serve
