// frei0r values to control values and back, NaN and out-of-range values included.
#include "frei0r/param_values.h"

#include <algorithm>
#include <cmath>

#include "frei0r/frei0r_api.h"

namespace frei0r {

namespace {

using hostsim::ControlType;
using hostsim::ControlValue;

// Below 0 is 0, above 1 (infinity too) is 1; a NaN keeps what was there.
double unit(double given, double current) {
    // Tested before the clamp: a NaN compares false with both limits, so clamp would hand it back
    // unchanged.
    if (std::isnan(given)) return current;
    return std::clamp(given, 0.0, 1.0);
}

float unitColor(float given, float current) {
    if (std::isnan(given)) return current;
    return std::clamp(given, 0.0f, 1.0f);
}

// Expects a channel already in 0..1. Rounding to nearest lets a default stored as k / 255 come
// back as k; 0.5 gives 127.5 and so 128.
A_u_char eightBits(float channel) { return static_cast<A_u_char>(std::lround(double(channel) * 255.0)); }

// The inverse of the popup case in controlValue. Choices count from 1, so choice 2 of 3 is 0.5.
double choiceShare(int choice, std::size_t choices) {
    return choices > 1 ? double(choice - 1) / double(choices - 1) : 0.0;
}

}  // namespace

ParamValue defaultParam(const ParamSlot& slot) {
    ParamValue v;
    if (!slot.control) return v;
    const PF_ParamDef& d = slot.control->def;
    switch (slot.control->type) {
        case ControlType::Float: {
            const double lo = d.u.fs_d.valid_min, hi = d.u.fs_d.valid_max;
            // A range of -1000 to 1000 with default 0 gives 0.5; an empty range gives 0 instead of
            // a division by zero.
            v.x = hi > lo ? (double(d.u.fs_d.dephault) - lo) / (hi - lo) : 0.0;
            break;
        }
        case ControlType::Popup: v.x = choiceShare(d.u.pd.dephault, slot.control->choiceList.size()); break;
        case ControlType::Checkbox: v.x = d.u.bd.dephault ? 1.0 : 0.0; break;
        case ControlType::Color:
            v.r = d.u.cd.dephault.red / 255.0f;
            v.g = d.u.cd.dephault.green / 255.0f;
            v.b = d.u.cd.dephault.blue / 255.0f;
            break;
        case ControlType::Point:
            // Registered in percent of the layer, 16.16.
            v.x = d.u.td.x_dephault / 65536.0 / 100.0;
            v.y = d.u.td.y_dephault / 65536.0 / 100.0;
            break;
        default: break;
    }
    return v;
}

// Starts from current so that the fields this type does not use are carried over. The pointer must
// lead to the type that slot.type calls for.
ParamValue takeParam(const ParamSlot& slot, const void* given, const ParamValue& current) {
    ParamValue v = current;
    switch (slot.type) {
        case F0R_PARAM_COLOR: {
            const auto* c = static_cast<const f0r_param_color_t*>(given);
            v.r = unitColor(c->r, current.r);
            v.g = unitColor(c->g, current.g);
            v.b = unitColor(c->b, current.b);
            break;
        }
        case F0R_PARAM_POSITION: {
            const auto* p = static_cast<const f0r_param_position_t*>(given);
            v.x = unit(p->x, current.x);
            v.y = unit(p->y, current.y);
            break;
        }
        // Booleans arrive as doubles too. The string slot would also land here and be misread, so
        // it must not be passed.
        default: v.x = unit(*static_cast<const double*>(given), current.x); break;
    }
    return v;
}

// Needs a slot with a control, so not the project slot, and a value whose parts already lie in
// 0..1.
ControlValue controlValue(const ParamSlot& slot, const ParamValue& value, int width, int height) {
    ControlValue v;
    const hostsim::Control& c = *slot.control;
    const PF_ParamDef& d = c.def;
    switch (c.type) {
        case ControlType::Float: {
            const double lo = d.u.fs_d.valid_min, hi = d.u.fs_d.valid_max;
            // The clamp catches rounding that would put the result just past an end.
            v.number = std::clamp(lo + value.x * (hi - lo), lo, hi);
            break;
        }
        case ControlType::Popup: {
            const std::size_t n = c.choiceList.size();
            // With three choices, 0.6 * 2 is 1.2, which rounds to 1 and gives choice 2. A list of
            // one or none gives 1.
            v.integer = n > 1 ? 1 + A_long(std::lround(value.x * double(n - 1))) : 1;
            break;
        }
        case ControlType::Checkbox: v.integer = value.x >= 0.5 ? 1 : 0; break;
        case ControlType::Color:
            v.color = PF_Pixel{d.u.cd.dephault.alpha, eightBits(value.r), eightBits(value.g), eightBits(value.b)};
            break;
        case ControlType::Point: v.point = A_FloatPoint{value.x * width, value.y * height}; break;
        default: break;
    }
    return v;
}

}  // namespace frei0r
