// Markup escaping.
#include "support/markup_text.h"

namespace hostsim {

// Copies byte by byte without rereading its own output, so an ampersand it writes is not escaped
// again, though a second call on the result would do so.
std::string markupEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace hostsim
