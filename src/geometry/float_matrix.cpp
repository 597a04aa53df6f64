// Row-vector 3x3 matrices for the mirrored elbows and pipes.
#include "geometry/float_matrix.h"

namespace spanlet {

void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst) {
    // Into a temporary first: dst is read while the product is formed, and src may be dst itself.
    PF_FloatMatrix result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The three products summed in order, with no 0.0 to start from: that would turn a
            // sum of negative zeros into a positive one.
            result.mat[i][j] = dst->mat[i][0] * src->mat[0][j] + dst->mat[i][1] * src->mat[1][j] +
                               dst->mat[i][2] * src->mat[2][j];
        }
    }
    *dst = result;
}

}  // namespace spanlet

namespace spanlet {

PF_FloatMatrix identityMatrix() {
    return PF_FloatMatrix{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
}

PF_FloatMatrix translationMatrix(double tx, double ty) {
    return PF_FloatMatrix{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {tx, ty, 1.0}}};
}

PF_FloatMatrix scaleMatrix(double sx, double sy) {
    return PF_FloatMatrix{{{sx, 0.0, 0.0}, {0.0, sy, 0.0}, {0.0, 0.0, 1.0}}};
}

A_FloatPoint imageOfOrigin(const PF_FloatMatrix& m) {
    return A_FloatPoint{m.mat[2][0], m.mat[2][1]};
}

}  // namespace spanlet
