// "key=value key=value" text, as claim files and a farm task's records hold it.
#pragma once

#include <map>
#include <string>

namespace hostsim {

// Words of the form key=value; other words are left out, and a later key wins.
std::map<std::string, std::string> parseKeyValues(const std::string& text);

}  // namespace hostsim
