// Where JSON text stops being JSON, said in a reader's words.
#pragma once

#include <cstddef>
#include <string>

namespace hostsim {

// "at line 3, column 7 (near \"tru}\"): expected a value ..." or "it ends at line 3, column 1 with
// 2 arrays or objects still open; expected ',' or '}'", for text that a JSON parser refused at
// byte offset failedAt (1-based, as parsers count characters read). Looks only at the tokens up
// to there, which the parser found sound.
std::string describeJsonSyntax(const std::string& text, std::size_t failedAt);

// "at line 2, column 7, the number \"1e400\" is beyond the largest a number may be ...", for text
// whose syntax is sound but which holds a number no double can (the parser's overflow).
std::string describeNumberOverflow(const std::string& text);

}  // namespace hostsim
