// Record fill: the frame's parameter values into the render-time record, with every unit conversion.
#pragma once

#include <cstdint>

#include "geometry/curve_record.h"
#include "pf_effect.h"
#include "pf_suites.h"

namespace spanlet {

// Fills the parameter-derived fields of a value-initialised record, in the fixed order: scalars,
// flags and colours (through the host's colour service; a colour it does not deliver stays zero),
// the downsample scaling, Start and End, then settleSettings. params is the host's array of
// the 63 parameter definitions.
void fillRecord(myParams& p, const PF_ColorParamSuite1& colors, PF_ProgPtr effect_ref,
                PF_RationalScale downsample_x, PF_ParamDef* const params[]);

}  // namespace spanlet
