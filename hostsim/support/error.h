// The one exception type of the substitute host: a message fit to show the user as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace hostsim {

// Thrown for anything the user or the module got wrong: a missing module, a bad description,
// a malformed project, an unknown control name, a value out of range. The text names what was
// wrong, with the value, and what would be accepted.
//
// A NUL quoted from the input is written \0: what() is read up to the first NUL, and the rest
// of the message (what was wrong, what is accepted) would be lost.
struct Error : std::runtime_error {
    explicit Error(const char* message) : std::runtime_error(message) {}
    explicit Error(const std::string& message) : std::runtime_error(visibleNul(message)) {}

private:
    static std::string visibleNul(const std::string& message) {
        if (message.find('\0') == std::string::npos) return message;
        std::string shown;
        for (char c : message) {
            if (c == '\0') {
                shown += "\\0";
            } else {
                shown += c;
            }
        }
        return shown;
    }
};

}  // namespace hostsim
