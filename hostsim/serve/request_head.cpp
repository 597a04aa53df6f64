// Reading a request's head as far as the connection loop needs it: its end and its body's length.
#include "serve/request_head.h"

#include <algorithm>
#include <cctype>

namespace hostsim::serve {

namespace {

// Looks for the empty line that ends the head, then walks the header lines for the three names the
// connection loop needs, matched without regard to case. readRequestHead keeps nothing between
// calls, so it is called with the bytes from the request's start and scans them anew. The status
// stays Incomplete until the end is found.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Far above any body this server takes, and far below what a size_t holds.
constexpr std::size_t kLengthDigits = 15;

// Starts from a fresh RequestHead, so a length or flag read before the problem is not handed on.
RequestHead bad(std::string why) {
    RequestHead h;
    h.status = RequestHead::Status::Bad;
    h.problem = std::move(why);
    return h;
}

}  // namespace

RequestHead readRequestHead(std::string_view bytes, std::size_t maxHead) {
    RequestHead head;
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > maxHead) {
        // With maxHead 8192, 8192 bytes without an end are still Incomplete, and 8193 are
        // TooLarge.
        if (bytes.size() > maxHead || (end != std::string_view::npos && end + 4 > maxHead)) {
            head.status = RequestHead::Status::TooLarge;
            head.problem = "the request's head is longer than " + std::to_string(maxHead / 1024) + " KiB";
        }
        return head;
    }
    head.headBytes = end + 4;
    std::string_view lines = bytes.substr(0, end);
    // The request line first, then one header a line.
    std::size_t at = lines.find("\r\n");
    while (at != std::string_view::npos) {
        const std::size_t next = lines.find("\r\n", at + 2);
        // at is the line break before the header: with at 14 and next 30, the line is the 14
        // characters from 16. The last header has no break after it and runs to the end.
        const std::string_view line = lines.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
        at = next;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameName(name, "Content-Length")) {
            // A second one is refused even when both give the same number.
            if (head.contentLength) return bad("the request has more than one Content-Length");
            // Digits alone pass, so "+5" and "-5" are refused, and the 15-digit limit keeps stoull
            // below from overflowing.
            if (value.empty() || value.size() > kLengthDigits ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return bad("the Content-Length \"" + std::string(value.substr(0, 40)) + "\" is not a number of bytes");
            }
            head.contentLength = std::stoull(std::string(value));
        } else if (sameName(name, "Transfer-Encoding")) {
            head.chunked = true;
        } else if (sameName(name, "Expect")) {
            head.expectContinue = true;
        }
    }
    head.status = RequestHead::Status::Complete;
    return head;
}

}  // namespace hostsim::serve
