// Row-vector 3x3 matrices for the mirrored elbows and pipes.
#pragma once

#include "pf_basic.h"

namespace spanlet {

// dst = dst x src: the transform in src is applied after the one already in dst.
void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst);

}  // namespace spanlet
