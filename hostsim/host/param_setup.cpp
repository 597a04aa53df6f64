// Parameter set-up from the host's side: add_param checks and copies each definition.
#include <cstring>
#include <string>

#include "embed/param_registration.h"
#include "host/host_state.h"

namespace hostsim {

// Takes one control definition from the module during parameter set-up: enterCall logs it under
// its name, then registerControl checks it against the list that run() supplied, and a refusal is
// noted on the host and returned as an error code.
PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def) {
    PF_Err fault;
    std::string detail;
    // The length is bounded because a name that fills the whole array has no terminating zero.
    if (def) detail.assign(def->name, strnlen(def->name, sizeof def->name));
    HostState* host = enterCall("add_param", &fault, detail);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    auto refuse = [&](PF_Err code, const std::string& why) {
        // Numbers the refused control by the place it would have taken: after 2 accepted ones it
        // is #3.
        noteProblem(*host, "add_param #" + std::to_string(host->registering ? host->registering->size() + 1 : 0) +
                               " (\"" + detail + "\"): " + why);
        return code;
    };
    if (!host->registering) return refuse(PF_Err_INVALID_CALLBACK, "called outside parameter set-up");
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !def)
        return refuse(PF_Err_BAD_CALLBACK_PARAM, "bad effect_ref or null definition");
    std::string why;
    if (PF_Err refused = registerControl(*def, index, *host->registering, &why)) return refuse(refused, why);
    return PF_Err_NONE;
}

}  // namespace hostsim
