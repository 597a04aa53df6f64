// A filter parameter's value and the control value it stands for: every number of the frei0r
// convention lies in [0, 1] and is mapped onto the control's range.
#pragma once

#include "embed/filter_params.h"
#include "project/values.h"

namespace hostsim {

// One parameter's value: x for numbers and switches, x and y for positions, r, g, b for colours.
struct FilterValue {
    double x = 0;
    double y = 0;
    float r = 0, g = 0, b = 0;
    bool operator==(const FilterValue&) const = default;
};

// The control's default: a slider's default as a share of its valid range, a popup's choice as
// choiceValue, a point in fractions of the frame.
FilterValue defaultFilterValue(const FilterParam& param);

// What a host passed, as the nearest valid value: below 0 is 0, above 1 (infinity too) is 1. A
// NaN carries no value and leaves that part as it is in current.
FilterValue takeFilterValue(const FilterParam& param, const FilterValue& given, const FilterValue& current);

// The control value a parameter stands for in a frame of width x height: sliders lo + v * (hi -
// lo) over the registered valid range; popups the nearest choice; switches on from 0.5; colours
// rounded to 8 bits (alpha as registered); points v times the frame's size, in layer pixels.
ControlValue controlValue(const FilterParam& param, const FilterValue& value, int width, int height);

}  // namespace hostsim
