// The plugin's one set-up: the module's global set-up writes its plug-in id once, here.
#include "frei0r/plugin.h"

#include <exception>
#include <iostream>
#include <memory>

// The module linked into the plugin: the same entry point the substitute host loads.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra);

namespace frei0r {

namespace {

std::unique_ptr<Plugin> setUp() {
    try {
        auto made = std::make_unique<Plugin>(Plugin{hostsim::InProcessModule(EntryPointFunc), {}});
        made->params = hostsim::filterParams(made->module.controls());
        return made;
    } catch (const std::exception& e) {
        std::cerr << "spanlet (frei0r): the effect cannot be set up: " << e.what() << "\n";
        return nullptr;
    }
}

}  // namespace

const Plugin* plugin() {
    // A function-local static is made once, the first caller's thread doing it while others wait.
    static const std::unique_ptr<Plugin> made = setUp();
    return made.get();
}

}  // namespace frei0r
