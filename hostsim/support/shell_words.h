// Words and command lines for a POSIX shell, to print for a user or hand to sh -c.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// text as one word for the shell, single-quoted: nothing in it (spaces, $, `, quotes) is interpreted.
std::string shellQuote(const std::string& text);
// text as it stands when the shell reads nothing into it (letters, digits, _./:=%,+@-), else quoted.
std::string shellWord(const std::string& text);
// argv as a line a user can paste into a shell: words of safe characters as they are, others quoted.
std::string shellLine(const std::vector<std::string>& argv);

}  // namespace hostsim
