// The one expression form this host evaluates: thisComp.layer("NAME").toComp([0,0,0]).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostsim {

// The layer name the expression refers to, as UTF-16 code units (a JavaScript string), or
// nullopt with *why saying what is not of the form. Whitespace between the tokens and one
// trailing ';' are taken, the string literal may use either quote and is unescaped as
// JavaScript does (\" \' \\ \b \f \n \r \t \v \0, \xHH, \uHHHH, \u{H...}, line continuations,
// legacy octal escapes, any other escaped character standing for itself); the point must be
// [0,0,0].
std::optional<std::u16string> parseLayerToComp(std::string_view expression, std::string* why);

}  // namespace hostsim
