// Texts of the Create Nulls button: null names, the tying expressions, host buffers and UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pf_basic.h"

namespace spanlet {

// The text a host wrote into a fixed-size 8-bit buffer: up to the first NUL, and never past the
// buffer's end even when the host left it unterminated.
std::string textFromHostBuffer(const char* buffer, std::size_t capacity);

struct NullNames {
    std::string start;
    std::string end;
};

// B + "_" + E + "_Start" / "_End", where B is the layer name, or the source name when the user
// never named the layer.
NullNames composeNullNames(std::string_view layerName, std::string_view sourceName,
                           std::string_view effectName);

// The name as the body of a double-quoted expression string literal that evaluates to exactly
// the name: backslash, double quote and control characters escaped; ill-formed UTF-8 becomes
// U+FFFD, as it does in the null's UTF-16 name.
std::string escapeForExpressionString(std::string_view name);

// thisComp.layer("<name>").toComp([0,0,0]) with the name escaped.
std::string tieExpression(std::string_view nullName);

// UTF-8 to UTF-16; each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// The form the host takes a UTF-16 name in: code units with a terminating zero.
std::vector<A_UTF16Char> hostUtf16(std::string_view utf8Text);

}  // namespace spanlet
