// Cubic helpers and the row-vector matrix product.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/cubic.h"
#include "geometry/float_matrix.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using test::referencePiece;

TEST(ClampFloat, LimitsToTheUnitRange) {
    struct Row {
        double value, expected;
    };
    const Row rows[] = {{-3.0, 0.0},
                        {1.5, 1.0},
                        {0.3, 0.3},
                        {0.0, 0.0},
                        {1.0, 1.0},
                        {-std::numeric_limits<double>::infinity(), 0.0},
                        {std::numeric_limits<double>::infinity(), 1.0}};
    for (const Row& r : rows) EXPECT_EQ(clampFloat(r.value), r.expected) << r.value;
    // A NaN stays NaN, so the builders' strict comparisons skip it.
    EXPECT_TRUE(std::isnan(clampFloat(std::nan(""))));
}

TEST(CalcCubicParameters, PolynomialCoefficientsInOrder) {
    // P0 (10, 20), P1 (11, 22), P2 (13, 23), P3 (14, 20): c = 3 (P1 - P0) = (3, 6),
    // b = 3 (P2 - P1) - c = (3, -3), a = P3 - P0 - c - b = (-2, -3), d = P0.
    double k[8];
    calcCubicParameters(10, 20, 11, 22, 13, 23, 14, 20, k);
    const double expected[8] = {-2, -3, 3, -3, 3, 6, 10, 20};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(k[i], expected[i]) << "coefficient " << i;
}

void expectPoint(A_FloatPoint actual, A_FloatPoint expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(SplitCubicAtT, ThreePiecesMatchTheIndependentSubdivision) {
    const A_FloatPoint p0{0, 0}, p1{30, 90}, p2{70, -40}, p3{100, 20};
    double k[8];
    calcCubicParameters(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, k);
    struct Row {
        const char* name;
        double t0, t1;
    };
    // Cuts are used as given: not sorted, not clamped, not merged.
    const Row rows[] = {{"ordinary", 0.25, 0.75}, {"reversed", 0.5, 0.2},    {"both at 0", 0.0, 0.0},
                        {"one point", 0.3, 0.3},  {"whole curve", 0.0, 1.0}, {"extrapolated", -0.5, 1.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CubicPieces pieces = splitCubicAtT(k, r.t0, r.t1);
        const double cuts[4] = {0.0, r.t0, r.t1, 1.0};
        for (int i = 0; i < 3; ++i) {
            const auto want = referencePiece(p0, p1, p2, p3, cuts[i], cuts[i + 1]);
            for (int j = 0; j < 4; ++j) expectPoint(pieces[i].p[j], want[j], "piece point");
        }
    }
}

TEST(SplitCubicAtT, DegenerateCutsGiveTheNamedPieces) {
    const A_FloatPoint p0{1, 2}, p1{5, 9}, p2{8, -3}, p3{12, 4};
    double k[8];
    calcCubicParameters(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, k);
    // t0 = t1 = 0: piece 0 is the start point four times and piece 2 the whole curve.
    const CubicPieces atStart = splitCubicAtT(k, 0.0, 0.0);
    for (int j = 0; j < 4; ++j) expectPoint(atStart[0].p[j], p0, "piece 0");
    const A_FloatPoint whole[4] = {p0, p1, p2, p3};
    for (int j = 0; j < 4; ++j) expectPoint(atStart[2].p[j], whole[j], "piece 2");
    // t0 > t1: piece 1 runs backwards from the point at t0 to the point at t1.
    const CubicPieces backwards = splitCubicAtT(k, 1.0, 0.0);
    for (int j = 0; j < 4; ++j) expectPoint(backwards[1].p[j], whole[3 - j], "reversed piece 1");
}

PF_FloatMatrix matrix(std::initializer_list<double> values) {
    PF_FloatMatrix m{};
    auto it = values.begin();
    for (auto& row : m.mat)
        for (double& v : row) v = *it++;
    return m;
}

void expectMatrix(const PF_FloatMatrix& actual, const PF_FloatMatrix& expected) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(actual.mat[i][j], expected.mat[i][j]) << i << "," << j;
            // == cannot tell -0 from +0.
            EXPECT_EQ(std::signbit(actual.mat[i][j]), std::signbit(expected.mat[i][j])) << i << "," << j;
        }
    }
}

TEST(ConcatMatrix, DestinationTimesSource) {
    struct Row {
        const char* name;
        PF_FloatMatrix dst, src, expected;
    };
    const Row rows[] = {
        {"general product, not commuted", matrix({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         matrix({9, 8, 7, 6, 5, 4, 3, 2, 1}), matrix({30, 24, 18, 84, 69, 54, 138, 114, 90})},
        // Row vectors: translating by (2, 3), then scaling by (-1, 2), sends the origin to (-2, 6).
        {"translation then scale", translationMatrix(2, 3), scaleMatrix(-1, 2),
         matrix({-1, 0, 0, 0, 2, 0, -2, 6, 1})},
        {"identity source keeps the destination", matrix({1, 2, 3, 4, 5, 6, 7, 8, 9}), identityMatrix(),
         matrix({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        // Each entry is the plain sum of its three products: three negative zeros add up to -0.
        {"negative zeros stay negative", matrix({1, 1, 1, 1, 1, 1, 1, 1, 1}),
         matrix({-0.0, 1, 0, -0.0, 1, 0, -0.0, 1, 0}), matrix({-0.0, 3, 0, -0.0, 3, 0, -0.0, 3, 0})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PF_FloatMatrix dst = r.dst;
        CCU_ConcatMatrix(&r.src, &dst);
        expectMatrix(dst, r.expected);
    }
}

TEST(ConcatMatrix, SourceMayBeTheDestination) {
    // Squaring in place only works when the product goes through a temporary.
    PF_FloatMatrix m = matrix({1, 2, 3, 4, 5, 6, 7, 8, 9});
    CCU_ConcatMatrix(&m, &m);
    expectMatrix(m, matrix({30, 36, 42, 66, 81, 96, 102, 126, 150}));
}

}  // namespace
}  // namespace spanlet
