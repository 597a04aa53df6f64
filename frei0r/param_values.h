// frei0r parameter values and the control values they stand for: every double of the frei0r
// convention lies in [0, 1] and is mapped onto the control's range.
#pragma once

#include "frei0r/param_table.h"
#include "project/values.h"

namespace frei0r {

// One parameter's value as frei0r sees it: x for doubles and booleans, x and y for positions,
// r, g, b for colours.
struct ParamValue {
    double x = 0;
    double y = 0;
    float r = 0, g = 0, b = 0;
};

// The control's default in frei0r terms: a slider's default as a share of its valid range, a
// popup's choice k of n as (k - 1) / (n - 1), a point in fractions of the frame.
ParamValue defaultParam(const ParamSlot& slot);

// What the host passed (a double, a colour or a position, as slot.type says), taken as the
// nearest valid value: below 0 is 0, above 1 (infinity too) is 1. A NaN carries no value and
// leaves that part as it was in current.
ParamValue takeParam(const ParamSlot& slot, const void* given, const ParamValue& current);

// The control value a parameter stands for in a frame of width x height: sliders lo + v * (hi -
// lo) over the registered valid range; popups the nearest choice; checkboxes on from 0.5; colours
// rounded to 8 bits (alpha as registered); points v * the frame's size, in layer pixels.
hostsim::ControlValue controlValue(const ParamSlot& slot, const ParamValue& value, int width, int height);

}  // namespace frei0r
