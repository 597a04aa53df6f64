// Row-vector 3x3 matrices for the mirrored elbows and pipes.
#pragma once

#include "pf_basic.h"

namespace spanlet {

// dst = dst x src: the transform in src is applied after the one already in dst.
void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst);

PF_FloatMatrix identityMatrix();
// Row vectors: the offset sits in the first two entries of the third row.
PF_FloatMatrix translationMatrix(double tx, double ty);
PF_FloatMatrix scaleMatrix(double sx, double sy);
// Where the matrix sends the origin: the first two entries of its third row.
A_FloatPoint imageOfOrigin(const PF_FloatMatrix& m);

}  // namespace spanlet
