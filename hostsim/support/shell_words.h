// Words for a shell: what the tool prints for a user (or a script) to run.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// text as one word for bash, single-quoted: nothing in it (spaces, $, `, quotes) is interpreted.
std::string shellQuote(const std::string& text);
// text as it stands when the shell reads nothing into it (letters, digits, _./:=%,+@-), else quoted.
std::string shellWord(const std::string& text);
// argv as a line a user can paste into a shell: plain words as they are, the others quoted.
std::string shellLine(const std::vector<std::string>& argv);

}  // namespace hostsim
