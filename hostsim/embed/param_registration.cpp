// add_param's checks and the copy of each definition, and the paths of the controls.
#include "embed/param_registration.h"

#include <cstring>
#include <utility>

namespace hostsim {

namespace {

// Far above what any effect registers; a module looping on add_param stops here.
constexpr std::size_t kMaxControls = 1000;

// Writes *out only when it returns true, so the caller may leave its variable unset and must not
// read it after a false.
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

// Keeps empty parts: "A||B" gives three entries, "A|" gives two, and an empty text gives one empty
// entry. checkDefinition compares this count with num_choices, so a stray bar makes the popup
// refused.
std::vector<std::string> splitChoices(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        std::size_t bar = text.find('|', begin);
        // With no bar left, bar is npos and the count is still larger than what remains; substr
        // cuts it to the end of the text, which yields the last part.
        parts.push_back(text.substr(begin, bar - begin));
        if (bar == std::string::npos) return parts;
        begin = bar + 1;
    }
}

// The result can't go below zero for a list built by registerControl, which takes a group end only
// while this is above zero.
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
            // Choices count from 1: with three choices, 1 to 3 pass and 0 is refused.
            if (d.u.pd.dephault < 1 || d.u.pd.dephault > d.u.pd.num_choices)
                return "popup default " + std::to_string(d.u.pd.dephault) + " is not a choice 1.." +
                       std::to_string(d.u.pd.num_choices);
            return {};
        case ControlType::Float:
            // Written as negated comparisons so that a NaN bound, for which every comparison is
            // false, is refused too. Equal ends pass.
            if (!(d.u.fs_d.valid_min <= d.u.fs_d.valid_max) || !(d.u.fs_d.slider_min <= d.u.fs_d.slider_max))
                return "float slider with an empty valid or slider range";
            if (!(d.u.fs_d.dephault >= d.u.fs_d.valid_min && d.u.fs_d.dephault <= d.u.fs_d.valid_max))
                return "float slider default outside its valid range";
            return {};
        default:
            return {};
    }
}

// Sets the reason and hands the code back, so each check in registerControl can refuse in a single
// return statement.
PF_Err refused(std::string* why, PF_Err code, std::string reason) {
    *why = std::move(reason);
    return code;
}

// The control a definition describes, its type and texts read out once.
Control controlFrom(const PF_ParamDef& def, ControlType type, int index) {
    Control c;
    c.type = type;
    c.def = def;
    c.index = index;
    c.id = def.uu.id;
    // Reads up to the terminator, so registerControl must have checked that def.name holds one
    // before calling this.
    c.name = def.name;
    if (c.type == ControlType::Button && def.u.button_d.namesptr) c.label = def.u.button_d.namesptr;
    if (c.type == ControlType::Checkbox && def.u.bd.nameptr) c.label = def.u.bd.nameptr;
    // A null list leaves choiceList empty; checkDefinition tests the pointer itself and refuses
    // the popup.
    if (c.type == ControlType::Popup && def.u.pd.namesptr) {
        c.choices = def.u.pd.namesptr;
        c.choiceList = splitChoices(c.choices);
    }
    return c;
}

}  // namespace

// Every check comes before the one push_back, so a refusal leaves registered as it was. *why is
// written only on refusal.
PF_Err registerControl(const PF_ParamDef& def, PF_ParamIndex index, std::vector<Control>& registered,
                       std::string* why) {
    if (index != -1)
        return refused(why, PF_Err_INVALID_INDEX, "index " + std::to_string(index) + ", only -1 (append) is taken");
    if (registered.size() >= kMaxControls)
        return refused(why, PF_Err_INVALID_INDEX, "more than " + std::to_string(kMaxControls) + " controls");
    if (!memchr(def.name, '\0', sizeof def.name)) return refused(why, PF_Err_BAD_CALLBACK_PARAM, "name not terminated");

    ControlType type;
    if (!knownType(def.param_type, &type))
        return refused(why, PF_Err_UNRECOGNIZED_PARAM_TYPE, "type " + std::to_string(def.param_type) + " is not offered");
    // Indices start at 1, since slot 0 of params[] is the input layer: the first control taken
    // gets 1, and a refused one uses up no number.
    Control c = controlFrom(def, type, int(registered.size()) + 1);
    if (std::string reason = checkDefinition(c); !reason.empty())
        return refused(why, PF_Err_BAD_CALLBACK_PARAM, reason);
    // registered doesn't hold c yet, so the depth is that of the groups opened before this end.
    if (c.type == ControlType::GroupEnd && openGroups(registered) == 0)
        return refused(why, PF_Err_BAD_CALLBACK_PARAM, "group end without an open group");
    // Ids must differ across all types, group starts and ends included, because values and keys
    // are looked up by id.
    for (const Control& other : registered) {
        if (other.id == c.id)
            return refused(why, PF_Err_BAD_CALLBACK_PARAM, "disk id " + std::to_string(c.id) + " used twice");
    }
    registered.push_back(std::move(c));
    return PF_Err_NONE;
}

// The stack holds full paths, not bare names, so the top alone gives the prefix. Group "Line",
// inner group "Stroke" and slider "Width" get "Line", "Line/Stroke" and "Line/Stroke/Width".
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
                // The path is made from the group being closed, so it has to be read before the
                // pop.
                c.path = groupEndPath(groups.empty() ? "" : groups.back());
                if (!groups.empty()) groups.pop_back();
                break;
            default:
                c.path = prefix + own;
        }
    }
    // Names the innermost open group only. By now every control has its path, even when this
    // reports an error.
    if (!groups.empty()) return "group \"" + groups.back() + "\" is never closed";
    return {};
}

}  // namespace hostsim
