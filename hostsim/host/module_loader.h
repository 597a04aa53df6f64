// Inside the host: the loaded module and its description.
#pragma once

#include <string>

#include "host/host_state.h"

namespace hostsim {

struct LoadedModule {
    PluginDescription description;
    ModuleHandle handle;
    PF_EntryPointFunc entry = nullptr;
};

// Throws Error naming the file and what was wrong with it.
PluginDescription readDescription(const std::string& path);
LoadedModule loadModule(const std::string& modulePath);

}  // namespace hostsim
