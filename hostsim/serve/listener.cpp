// The preview server's listening socket: its own port or none.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/connections.h"
#include "support/error.h"

namespace hostsim::serve {

namespace {

// Enough for a burst of browser connections arriving while the loop is busy for a moment.
constexpr int kBacklog = 128;

// Holds the descriptor until listenOn hands it over, so each throw after socket() closes it; -1
// means there is nothing to close.
struct Socket {
    int fd;
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// error is an errno value the caller read straight after the failing call, before the string
// building here could change errno.
std::string refusal(const std::string& address, int port, int error) {
    const std::string where = "port " + std::to_string(port) + " on " + address;
    if (error == EADDRINUSE) {
        return "cannot listen on " + where + ": another program (perhaps another spanlet-host serve) is using it; "
               "choose another --port, or leave --port out for a free one";
    }
    if (error == EACCES) {
        return "cannot listen on " + where + ": " + std::strerror(error) + " (ports below 1024 are root's); choose a port "
               "from 1024 to 65535";
    }
    return "cannot listen on " + where + ": " + std::strerror(error);
}

}  // namespace

Listener listenOn(const std::string& address, int port) {
    // Large enough for either family, and zeroed, so fields not set below, such as the IPv6 scope
    // id, stay 0.
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // Network byte order: 8080 (0x1F90) is stored as the bytes 1F 90. Port 0 asks the kernel
        // for a free one.
        v4->sin_port = htons(std::uint16_t(port));
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(std::uint16_t(port));
        size = sizeof *v6;
    } else {
        throw Error("--listen \"" + address + "\" is not an IP address (e.g. 127.0.0.1 or ::1)");
    }
    // Close-on-exec keeps the port out of the programs serve starts (xdg-open, the render), which
    // could otherwise hold it after the server ends.
    Socket s{socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) throw Error(refusal(address, port, errno));
    const int yes = 1;
    // Set before bind to count: a restart can then take a port whose old connections linger in
    // TIME_WAIT, while on Linux one still being listened on gives EADDRINUSE.
    setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (storage.ss_family == AF_INET6 && IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr)) {
        // "::" takes IPv4 clients too, as a wildcard should.
        const int no = 0;
        setsockopt(s.fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(s.fd, kBacklog) != 0) {
        throw Error(refusal(address, port, errno));
    }
    sockaddr_storage bound{};
    socklen_t boundSize = sizeof bound;
    // With port 0 only the kernel knows the number chosen, and the printed URL needs it.
    getsockname(s.fd, reinterpret_cast<sockaddr*>(&bound), &boundSize);
    const int actual = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    Listener l{s.fd, actual};
    // The caller owns the descriptor from here; left in s, it would be closed on return.
    s.fd = -1;
    return l;
}

}  // namespace hostsim::serve
