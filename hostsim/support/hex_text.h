// Numbers as hex digits: temporary file names, content hashes, tokens, percent-encoding.
#pragma once

#include <cstdint>
#include <string>

namespace hostsim {

// The low `digits` hex digits of v, leading zeros kept: hexDigits(255, 4) is "00ff".
std::string hexDigits(std::uint64_t v, int digits, bool upper = false);

}  // namespace hostsim
