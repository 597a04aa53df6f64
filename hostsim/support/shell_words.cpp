// Words for a POSIX shell: quoted so that nothing in them is interpreted.
#include "support/shell_words.h"

namespace hostsim {

std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string shellLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        const bool plain = !a.empty() && a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                            "0123456789_./:=%,+@-") == std::string::npos;
        line += plain ? a : shellQuote(a);
    }
    return line;
}

}  // namespace hostsim
