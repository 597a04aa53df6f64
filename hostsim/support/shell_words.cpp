// Words for a shell, quoted where bash would read anything into them.
#include "support/shell_words.h"

namespace hostsim {

// Quotes word by word: shellLine joins its arguments with spaces after shellWord has passed each,
// and shellWord turns to shellQuote for those the shell could read into.
std::string shellQuote(const std::string& text) {
    std::string q = "'";
    // No escape works inside single quotes, so a quote closes them, adds \' and reopens them: it's
    // becomes 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string shellWord(const std::string& text) {
    // An empty word must be quoted as '', or it would vanish from the line.
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./:=%,+@-") == std::string::npos;
    return plain ? text : shellQuote(text);
}

std::string shellLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        line += shellWord(a);
    }
    return line;
}

}  // namespace hostsim
