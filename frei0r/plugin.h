// What every instance shares, written once when the plugin is set up and only read afterwards.
#pragma once

#include <vector>

#include "embed/in_process_module.h"
#include "embed/filter_params.h"

namespace frei0r {

struct Plugin {
    hostsim::InProcessModule module;
    std::vector<hostsim::FilterParam> params;  // point into module.controls()
};

// The module set up (global and parameter set-up, once for the process) and the parameter table
// made, on the first call: f0r_init makes it, before any instance exists. Null when the module
// could not be set up, which is said once on stderr.
const Plugin* plugin();

}  // namespace frei0r
