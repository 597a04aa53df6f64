// The one reader of "digits, separator, digits".
#include "support/digit_pair.h"

namespace hostsim {

// Checks the whole text before converting, so a refused text leaves both outputs untouched.
bool parseDigitPair(const std::string& text, char sep, std::size_t maxLength, long long* a, long long* b) {
    const std::size_t at = text.find(sep);
    // maxLength must be small enough for each side to fit a long long, since stoll throws on
    // overflow.
    if (at == std::string::npos || at == 0 || at + 1 == text.size() || text.size() > maxLength) return false;
    if (text.find(sep, at + 1) != std::string::npos) return false;
    if (text.find_first_not_of(std::string("0123456789") + sep) != std::string::npos) return false;
    *a = std::stoll(text.substr(0, at));
    *b = std::stoll(text.substr(at + 1));
    return true;
}

}  // namespace hostsim
