// key=value words.
#include "support/key_values.h"

#include <sstream>

namespace hostsim {

// Splits the text at whitespace and cuts each word at its first '=', so "a=b=c" maps a to "b=c"
// and "a=" maps a to an empty value.
std::map<std::string, std::string> parseKeyValues(const std::string& text) {
    std::map<std::string, std::string> record;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        auto eq = word.find('=');
        if (eq != std::string::npos) record[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return record;
}

}  // namespace hostsim
