// The Create Nulls button: two nulls at Start and End, tied to them by expressions, one undo step.
#pragma once

#include "aegp_suites.h"
#include "host/errors.h"
#include "host/suite_cache.h"

namespace spanlet {

// Runs the button's steps while err stays clear; whatever was obtained is disposed and an undo
// group that was opened is closed on every path. Reads params[1] and params[2].
void createNulls(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* const params[],
                 AEGP_EffectRefH effect, FirstError& err);

}  // namespace spanlet
