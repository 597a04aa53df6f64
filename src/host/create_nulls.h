// The Create Nulls button: two nulls at Start and End, tied to them by expressions, one undo step.
#pragma once

#include "aegp_suites.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// Runs the button's steps until one fails; whatever was obtained is disposed of and an undo
// group that was opened is closed on every path, their codes merged after the steps' own.
// Reads params[Start] and params[End], which the caller has checked.
Status createNulls(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* const params[], AEGP_EffectRefH effect);

}  // namespace spanlet
