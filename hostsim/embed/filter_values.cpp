// Filter values to control values and back, NaN and out-of-range values included.
#include "embed/filter_values.h"

#include <algorithm>
#include <cmath>

namespace hostsim {

namespace {

// Below 0 is 0, above 1 (infinity too) is 1; a NaN keeps what was there.
double unit(double given, double current) {
    // Tested before the clamp because comparisons with a NaN are false, so std::clamp would not
    // bring it into range.
    if (std::isnan(given)) return current;
    return std::clamp(given, 0.0, 1.0);
}

float unitColor(float given, float current) {
    if (std::isnan(given)) return current;
    return std::clamp(given, 0.0f, 1.0f);
}

// Expects a channel already in [0, 1], as takeFilterValue leaves it; beyond that the cast would
// wrap. 0.5 gives 127.5, which lround takes up to 128.
A_u_char eightBits(float channel) { return static_cast<A_u_char>(std::lround(double(channel) * 255.0)); }

}  // namespace

FilterValue defaultFilterValue(const FilterParam& param) {
    FilterValue v;
    // The "project" parameter has no control, so its value stays all zeros.
    if (!param.control) return v;
    const PF_ParamDef& d = param.control->def;
    switch (param.control->type) {
        case ControlType::Float: {
            const double lo = d.u.fs_d.valid_min, hi = d.u.fs_d.valid_max;
            // An empty range would divide by zero, so it yields 0. A default of 50 in a range of 0
            // to 200 gives 0.25, which controlValue maps back to 50.
            v.x = hi > lo ? (double(d.u.fs_d.dephault) - lo) / (hi - lo) : 0.0;
            break;
        }
        case ControlType::Popup: v.x = choiceValue(d.u.pd.dephault, param.control->choiceList.size()); break;
        case ControlType::Checkbox: v.x = d.u.bd.dephault ? 1.0 : 0.0; break;
        case ControlType::Color:
            // Dividing by 255 is undone by eightBits, so an untouched default returns as the same
            // byte.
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

FilterValue takeFilterValue(const FilterParam& param, const FilterValue& given, const FilterValue& current) {
    // Starting from current keeps the members this kind does not use. A stray y passed with a
    // slider therefore cannot make two otherwise equal values compare as different.
    FilterValue v = current;
    switch (param.kind) {
        case FilterParamKind::Color:
            v.r = unitColor(given.r, current.r);
            v.g = unitColor(given.g, current.g);
            v.b = unitColor(given.b, current.b);
            break;
        case FilterParamKind::Position:
            v.x = unit(given.x, current.x);
            v.y = unit(given.y, current.y);
            break;
        case FilterParamKind::Text: break;
        // Numbers and switches both travel in x. A switch keeps its fraction here; the 0.5
        // threshold is applied in controlValue.
        default: v.x = unit(given.x, current.x); break;
    }
    return v;
}

// Dereferences param.control without a test, so it must not be called for "project".
ControlValue controlValue(const FilterParam& param, const FilterValue& value, int width, int height) {
    ControlValue v;
    const Control& c = *param.control;
    const PF_ParamDef& d = c.def;
    switch (c.type) {
        case ControlType::Float: {
            const double lo = d.u.fs_d.valid_min, hi = d.u.fs_d.valid_max;
            // The clamp catches rounding that would land just past a bound. With a range of -50 to
            // 150, 0.25 gives -50 + 0.25 * 200 = 0.
            v.number = std::clamp(lo + value.x * (hi - lo), lo, hi);
            break;
        }
        case ControlType::Popup: {
            const std::size_t n = c.choiceList.size();
            // Choices sit at even steps: with four, 0.4 * 3 = 1.2 rounds to 1, which is choice 2.
            // The test also keeps n - 1 from wrapping when the list is empty.
            v.integer = n > 1 ? 1 + A_long(std::lround(value.x * double(n - 1))) : 1;
            break;
        }
        case ControlType::Checkbox: v.integer = value.x >= 0.5 ? 1 : 0; break;
        case ControlType::Color:
            v.color = PF_Pixel{d.u.cd.dephault.alpha, eightBits(value.r), eightBits(value.g), eightBits(value.b)};
            break;
        // 1 maps to the full width or height, the frame's far edge and not its last pixel: 0.5 of
        // 1920 is 960.
        case ControlType::Point: v.point = A_FloatPoint{value.x * width, value.y * height}; break;
        default: break;
    }
    return v;
}

}  // namespace hostsim
