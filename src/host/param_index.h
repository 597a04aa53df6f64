// Indices of the effect's controls in params[], generated from the control table (index 0 is the input layer).
#pragma once

#include "host/control_table.h"
#include "pf_effect.h"

namespace spanlet {

#define SPANLET_INDEX(name, registration, read) kParam##name,
enum ParamIndex : int {
    kParamInput = 0,
    SPANLET_CONTROLS(SPANLET_INDEX)
    kParamCount  // num_params, the input layer included
};
#undef SPANLET_INDEX

// A point control's value in pixels: 16.16 fixed point to double.
inline A_FloatPoint pointFromParam(const PF_ParamDef* def) {
    return A_FloatPoint{def->u.td.x_value / 65536.0, def->u.td.y_value / 65536.0};
}

}  // namespace spanlet
