// Parameter set-up from the host's side: add_param checks and copies each definition.
#include <cstring>

#include "host/host_state.h"
#include "host/param_setup.h"

namespace hostsim {

namespace {

// Far above what any effect registers; a module looping on add_param stops here.
constexpr std::size_t kMaxControls = 1000;

bool knownType(PF_ParamType type, ControlType* out) {
    switch (type) {
        case PF_Param_POINT: *out = ControlType::Point; return true;
        case PF_Param_BUTTON: *out = ControlType::Button; return true;
        case PF_Param_GROUP_START: *out = ControlType::GroupStart; return true;
        case PF_Param_GROUP_END: *out = ControlType::GroupEnd; return true;
        case PF_Param_POPUP: *out = ControlType::Popup; return true;
        case PF_Param_FLOAT_SLIDER: *out = ControlType::Float; return true;
        case PF_Param_CHECKBOX: *out = ControlType::Checkbox; return true;
        case PF_Param_COLOR: *out = ControlType::Color; return true;
        default: return false;
    }
}

std::vector<std::string> splitChoices(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        std::size_t bar = text.find('|', begin);
        parts.push_back(text.substr(begin, bar - begin));
        if (bar == std::string::npos) return parts;
        begin = bar + 1;
    }
}

int openGroups(const std::vector<Control>& controls) {
    int depth = 0;
    for (const Control& c : controls) {
        if (c.type == ControlType::GroupStart) ++depth;
        if (c.type == ControlType::GroupEnd) --depth;
    }
    return depth;
}

// Why the definition cannot be taken, or empty when it can.
std::string checkDefinition(const Control& c) {
    const PF_ParamDef& d = c.def;
    switch (c.type) {
        case ControlType::Popup:
            if (!d.u.pd.namesptr) return "popup without a choice list";
            if (int(c.choiceList.size()) != d.u.pd.num_choices)
                return "popup lists " + std::to_string(c.choiceList.size()) + " choices but num_choices is " +
                       std::to_string(d.u.pd.num_choices);
            if (d.u.pd.dephault < 1 || d.u.pd.dephault > d.u.pd.num_choices)
                return "popup default " + std::to_string(d.u.pd.dephault) + " is not a choice 1.." +
                       std::to_string(d.u.pd.num_choices);
            return {};
        case ControlType::Float:
            if (!(d.u.fs_d.valid_min <= d.u.fs_d.valid_max) || !(d.u.fs_d.slider_min <= d.u.fs_d.slider_max))
                return "float slider with an empty valid or slider range";
            if (!(d.u.fs_d.dephault >= d.u.fs_d.valid_min && d.u.fs_d.dephault <= d.u.fs_d.valid_max))
                return "float slider default outside its valid range";
            return {};
        default:
            return {};
    }
}

}  // namespace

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
    if (index != -1) return refuse(PF_Err_INVALID_INDEX, "index " + std::to_string(index) + ", only -1 (append) is taken");
    if (host->registering->size() >= kMaxControls)
        return refuse(PF_Err_INVALID_INDEX, "more than " + std::to_string(kMaxControls) + " controls");
    if (!memchr(def->name, '\0', sizeof def->name)) return refuse(PF_Err_BAD_CALLBACK_PARAM, "name not terminated");

    Control c;
    if (!knownType(def->param_type, &c.type))
        return refuse(PF_Err_UNRECOGNIZED_PARAM_TYPE, "type " + std::to_string(def->param_type) + " is not offered");
    c.def = *def;
    c.index = int(host->registering->size()) + 1;
    c.id = def->uu.id;
    c.name = def->name;
    if (c.type == ControlType::Button && def->u.button_d.namesptr) c.label = def->u.button_d.namesptr;
    if (c.type == ControlType::Checkbox && def->u.bd.nameptr) c.label = def->u.bd.nameptr;
    if (c.type == ControlType::Popup && def->u.pd.namesptr) {
        c.choices = def->u.pd.namesptr;
        c.choiceList = splitChoices(c.choices);
    }
    if (std::string why = checkDefinition(c); !why.empty()) return refuse(PF_Err_BAD_CALLBACK_PARAM, why);
    if (c.type == ControlType::GroupEnd && openGroups(*host->registering) == 0)
        return refuse(PF_Err_BAD_CALLBACK_PARAM, "group end without an open group");
    for (const Control& other : *host->registering) {
        if (other.id == c.id) return refuse(PF_Err_BAD_CALLBACK_PARAM, "disk id " + std::to_string(c.id) + " used twice");
    }
    host->registering->push_back(std::move(c));
    return PF_Err_NONE;
}

std::string assignPaths(std::vector<Control>& controls) {
    std::vector<std::string> groups;
    for (Control& c : controls) {
        std::string own = c.name.empty() ? c.label : c.name;
        std::string prefix = groups.empty() ? "" : groups.back() + "/";
        switch (c.type) {
            case ControlType::GroupStart:
                c.path = prefix + own;
                groups.push_back(c.path);
                break;
            case ControlType::GroupEnd:
                c.path = groupEndPath(groups.empty() ? "" : groups.back());
                if (!groups.empty()) groups.pop_back();
                break;
            default:
                c.path = prefix + own;
        }
    }
    if (!groups.empty()) return "group \"" + groups.back() + "\" is never closed";
    return {};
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
