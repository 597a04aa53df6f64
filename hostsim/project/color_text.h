// Colours as people type them: hex, rgb(), CSS names.
#pragma once

#include <string>

#include "pf_basic.h"

namespace hostsim {

// "#RGB", "#RRGGBB", "rgb(R, G, B)" (0 to 255 each), a CSS colour name in any case ("Orange"),
// and "#RRGGBBAA" where withAlpha (else refused, saying that what does not have one). Opaque
// unless an alpha is given. Throws Error with what ("Style/Color", "--background") in front,
// the text, and the forms taken (with the nearest names for a mistyped one).
PF_Pixel parseColorText(const std::string& text, bool withAlpha, const std::string& what);

// What parseColorText takes, for help texts: "#RRGGBB, #RGB, rgb(255,128,0) or a CSS name".
std::string colorForms(bool withAlpha);

}  // namespace hostsim
