// Parameter set-up from the host's side: add_param checks and copies each definition.
#include <cstring>
#include <string>

#include "embed/param_registration.h"
#include "host/host_state.h"

namespace hostsim {

PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def) {
    PF_Err fault;
    std::string detail;
    if (def) detail.assign(def->name, strnlen(def->name, sizeof def->name));
    HostState* host = enterCall("add_param", &fault, detail);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    auto refuse = [&](PF_Err code, const std::string& why) {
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

const char* typeName(ControlType type) {
    switch (type) {
        case ControlType::Point: return "point";
        case ControlType::Button: return "button";
        case ControlType::GroupStart: return "group_start";
        case ControlType::GroupEnd: return "group_end";
        case ControlType::Popup: return "popup";
        case ControlType::Float: return "float";
        case ControlType::Checkbox: return "checkbox";
        case ControlType::Color: return "color";
    }
    return "unknown";
}

std::string groupEndPath(const std::string& groupPath) { return groupPath + "/(end)"; }

A_FloatPoint defaultPointPixels(const Control& control, int layerWidth, int layerHeight) {
    return A_FloatPoint{control.def.u.td.x_dephault / 65536.0 * layerWidth / 100.0,
                        control.def.u.td.y_dephault / 65536.0 * layerHeight / 100.0};
}

const Control* findControlById(const std::vector<Control>& controls, A_long id) {
    for (const Control& c : controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

}  // namespace hostsim
