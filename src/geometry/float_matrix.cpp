// Row-vector 3x3 matrices for the mirrored elbows and pipes.
#include "geometry/float_matrix.h"

namespace spanlet {

void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst) {
    // Into a temporary first: dst is read while the product is formed, and src may be dst itself.
    PF_FloatMatrix result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += dst->mat[i][k] * src->mat[k][j];
            result.mat[i][j] = sum;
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
