// How much of an HTTP request has come: whether its head is whole, and how long its body is, read
// before any worker takes the request.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hostsim::serve {

struct RequestHead {
    enum class Status { Incomplete, Complete, Bad, TooLarge };
    Status status = Status::Incomplete;
    std::size_t headBytes = 0;                 // up to and with the empty line
    std::optional<std::size_t> contentLength;  // Content-Length, when given
    bool chunked = false;                      // a Transfer-Encoding: a length nobody can check first
    bool expectContinue = false;               // the client waits to be told to send its body
    std::string problem;                       // Bad, TooLarge: why, for the client
};

// bytes: what the connection has received of the request so far. A head longer than maxHead
// without its end is TooLarge; a Content-Length that is no number, or two of them (which two
// readers could take differently), is Bad.
RequestHead readRequestHead(std::string_view bytes, std::size_t maxHead);

}  // namespace hostsim::serve
