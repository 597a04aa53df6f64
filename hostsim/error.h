// The one exception type of the substitute host: a message fit to show the user as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace hostsim {

// Thrown for anything the user or the module got wrong: a missing module, a bad description,
// a malformed project, an unknown control name, a value out of range. The text names what was
// wrong, with the value, and what would be accepted.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace hostsim
