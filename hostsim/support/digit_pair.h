// Two whole numbers written with a separator between them, as sizes (1920x1080) and ratios (1/2).
#pragma once

#include <cstddef>
#include <string>

namespace hostsim {

// "A<sep>B" with A and B plain decimal digits, at most maxLength characters in all: no sign,
// blank, empty side or second separator (stoll alone would take signs and leading blanks).
// False for anything else; the caller checks the range and words the error.
bool parseDigitPair(const std::string& text, char sep, std::size_t maxLength, long long* a, long long* b);

}  // namespace hostsim
