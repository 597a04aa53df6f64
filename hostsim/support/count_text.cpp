// Counts as people write them.
#include "support/count_text.h"

namespace hostsim {

std::string countOf(long long n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

}  // namespace hostsim
