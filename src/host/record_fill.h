// Record fill: the frame's parameter values into the render-time record, by the reads of the control table.
#pragma once

#include "geometry/curve_record.h"
#include "pf_effect.h"
#include "pf_suites.h"

namespace spanlet {

// Fills the parameter-derived fields of a value-initialised record: every control's read from
// the control table, then the colours through the host's colour service in the table's colour
// order (a colour it does not deliver stays zero), the downsample scaling, then settleSettings.
// params is the host's array of kParamCount definitions, all present.
void fillRecord(myParams& p, const PF_ColorParamSuite1& colors, PF_ProgPtr effect_ref,
                PF_RationalScale downsample_x, PF_ParamDef* const params[]);

}  // namespace spanlet
