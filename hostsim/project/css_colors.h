// The CSS named colours.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pf_basic.h"

namespace hostsim {

// The opaque colour a CSS colour name (in lower case) stands for; none for any other text.
std::optional<PF_Pixel> cssNamedColor(const std::string& lowerName);
// Every name, in alphabetical order.
std::vector<std::string> cssColorNames();

}  // namespace hostsim
