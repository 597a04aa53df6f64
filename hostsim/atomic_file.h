// Writing a file so that it is either wholly replaced or left exactly as it was.
#pragma once

#include <functional>
#include <string>

namespace hostsim {

// Calls write with the path of a temporary file in path's directory, then renames it over path.
// Throws Error naming path when any step fails; the temporary file is removed on every failure.
void writeAtomically(const std::string& path, const std::function<void(const std::string& tempPath)>& write);

// writeAtomically for text.
void writeTextAtomically(const std::string& path, const std::string& text);

}  // namespace hostsim
