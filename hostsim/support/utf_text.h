// Text encodings at the host's edges: the module's 8-bit text is UTF-8, AEGP names are UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pf_basic.h"

namespace hostsim {

// Each maximal ill-formed subsequence becomes one U+FFFD, so a stray byte never swallows the
// character after it and the result is always valid UTF-8 (the project file is JSON).
std::u16string utf8ToUtf16(std::string_view text);
std::string validUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Text fit for a terminal: control characters (C0, DEL and C1, which a project could use to send
// escape sequences) shown as \xNN or \uNNNN, ill-formed UTF-8 replaced; newlines kept when asked.
std::string printable(std::string_view text, bool keepNewlines = false);

// A NUL-terminated UTF-16 name from the module, read at most maxUnits code units far. Returns
// false when no terminator comes within that bound.
bool readUtf16Name(const A_UTF16Char* name, std::size_t maxUnits, std::u16string* out);

// Copies text into an 8-bit buffer of capacity bytes, terminator included, cutting it at a
// character boundary when it does not fit, as a host filling a fixed-size name buffer does.
void copyToNameBuffer(const std::string& text, A_char* buffer, std::size_t capacity);

}  // namespace hostsim
