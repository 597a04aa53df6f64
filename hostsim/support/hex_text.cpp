// Hex digits without a printf format per caller.
#include "support/hex_text.h"

namespace hostsim {

std::string hexDigits(std::uint64_t v, int digits, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[std::size_t(i)] = symbols[v & 15];
    return s;
}

}  // namespace hostsim
