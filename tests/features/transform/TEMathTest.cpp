/*
 * Checks vector, quaternion and matrix arithmetic against hand-worked values, edge inputs and a
 * general reference product. Quaternion cases build their operands with unitAbout(), which takes
 * angles in turns, and compare results through expectSameRotation(), which accepts either sign.
 * Matrix cases send points through apply(), so they test what a matrix does to a point as well as
 * its elements. The tests share no state and do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "emem/Vector4.h"
#include "features/transform/Matrix.h"
#include "emem/Quaternion.h"

namespace {

double lengthOf(const CQuaternion& q)
{
    return std::sqrt(q.dot(q));
}

// The tolerance of 1e-5 leaves room for components held in single precision.
void expectUnitFinite(const CQuaternion& q)
{
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_NEAR(lengthOf(q), 1.0, 1e-5);
}

// Same rotation: q or −q.
void expectSameRotation(const CQuaternion& a, const CQuaternion& b, double tolerance = 1e-5)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations.
    // It is flat near 1, so the default tolerance of 1e-5 still lets through a difference of about
    // half a degree. The result means nothing for operands that are not of unit length.
    EXPECT_NEAR(std::fabs(a.dot(b)), 1.0, tolerance);
}

// Builds the quaternion for a rotation of the given number of turns. The half angle is pi * turns,
// so 0.25 about x gives (0.7071, 0, 0, 0.7071). The axis may have any length except zero, by which
// it would divide.
CVector4 unitAbout(float ax, float ay, float az, double turns)
{
    const double half = 3.14159265358979323846 * turns;
    const double len = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
    const double s = std::sin(half) / len;
    return CVector4(float(ax * s), float(ay * s), float(az * s), float(std::cos(half)));
}

TEST(TEMath, VectorAndQuaternionOperations)
{
    const CVector3 a(1, 2, 3), b(4, 5, 6);
    const CVector3 c = a.cross(b);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    EXPECT_EQ(a.add(b).z, 9.0f);
    EXPECT_EQ(a.subtract(b).x, -3.0f);
    EXPECT_EQ(a.scale(2).y, 4.0f);

    const CVector4 q = CQuaternion::fromScalarVector(0.5f, CVector3(1, 2, 3));
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.negate().y, -2.0f);
    // 1 + 4 + 9 + 0.25 = 14.25, so w takes part in the dot product.
    EXPECT_DOUBLE_EQ(q.dot(q), 14.25);

    // The landed product is the multiply.
    const CVector4 p(2, 3, 4, 1), r(6, 7, 8, 5);
    const CVector4 pr = p.multiply(r);
    // Worked by hand: x = 1*6 + 5*2 + (3*8 - 4*7) = 12 and w = 1*5 - (12 + 21 + 32) = -60. The
    // cross term makes x depend on the operand order; swapped operands would give 20.
    EXPECT_EQ(pr.x, 12.0f);
    EXPECT_EQ(pr.w, -60.0f);
    EXPECT_EQ((p * r).y, pr.y);

    // splineDouble reflects p through q: 2(p·q)q − p.
    const CVector4 i(1, 0, 0, 0), one(0, 0, 0, 1);
    const CVector4 reflected = CQuaternion::splineDouble(one, unitAbout(1, 0, 0, 0.25));
    expectUnitFinite(reflected);
    // With p the identity and q a quarter turn about x, 2(p·q)q - p comes to (1, 0, 0, 0), a half
    // turn: the step from p to q is made once more. The end control point gives the same result
    // with its operands the other way round.
    expectSameRotation(reflected, unitAbout(1, 0, 0, 0.5));
    expectSameRotation(CQuaternion::splineEndControlPoint(unitAbout(1, 0, 0, 0.25), one), reflected);
    expectSameRotation(CQuaternion::splineBisect(one, i), unitAbout(1, 0, 0, 0.25));
    // Evenly spaced keyframes on one axis: the control point stays on it.
    const CVector4 inner =
        CQuaternion::splineControlPoint(unitAbout(0, 0, 1, 0.1), unitAbout(0, 0, 1, 0.0), unitAbout(0, 0, 1, 0.2));
    expectUnitFinite(inner);
    EXPECT_NEAR(inner.x, 0.0f, 1e-6);
    EXPECT_NEAR(inner.y, 0.0f, 1e-6);
}

TEST(TEMath, NormaliseZeroGivesIdentityAndKeepsOperand)
{
    // A zero operand is left at zero and only the returned value is the identity, whereas a
    // non-zero operand is itself normalised: (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0,
    // 0.8).
    CVector4 zero(0, 0, 0, 0);
    const CVector4 n = zero.normalise();
    EXPECT_EQ(n.w, 1.0f);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);

    CVector4 v(0, 3, 0, 4);
    const CVector4 u = v.normalise();
    EXPECT_FLOAT_EQ(u.y, 0.6f);
    EXPECT_FLOAT_EQ(v.w, 0.8f);  // in place as well
}

// Each row: a, b, t, n and the expected rotation.
TEST(TEMath, SlerpEdgeCases)
{
    const CVector4 a = unitAbout(0, 1, 0, 0.1);
    const CVector4 b = unitAbout(1, 1, 0, 0.3);
    // Just past 1 in the dot product (the arc cosine would be NaN).
    const CVector4 almost(0.0f, 0.0f, std::nextafter(0.70710677f, 1.0f), 0.70710677f);
    // The product a·b is about 0.74, so a·farB is about -0.74. The negative sign is what makes the
    // slerp turn to the nearer of the two equal rotations.
    const CVector4 farB = b.negate();
    // In the rows where b is -a both ends are the same rotation, so a is expected at t = 0.5 and
    // at t = 1 alike.
    struct Case {
        const char* name;
        CVector4 a, b;
        float t;
        int16_t n;
        CVector4 expected;
    } cases[] = {
        {"t=0 gives a", a, b, 0.0f, 0, a},
        {"t=1 gives b", a, b, 1.0f, 0, b},
        {"a=b gives b", a, a, 0.5f, 0, a},
        {"far b takes the short arc", a, farB, 1.0f, 0, b},
        {"one extra half turn ends at -b", a, b, 1.0f, 1, b},
        {"dot just above 1", almost, almost, 0.5f, 0, almost},
        {"a = -b", a, a.negate(), 0.5f, 0, a},
        {"a = -b at t=1", a, a.negate(), 1.0f, 0, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CVector4 r = CQuaternion::slerp(c.a, c.b, c.t, c.n);
        expectUnitFinite(r);
        expectSameRotation(r, c.expected);
    }
    // The extra half turn lands on −b itself, not only the same rotation.
    const CVector4 minusB = CQuaternion::slerp(a, b, 1.0f, 1);
    EXPECT_NEAR(minusB.dot(b), -1.0, 1e-5);
    // Halfway lies halfway.
    const CVector4 half = CQuaternion::slerp(unitAbout(0, 0, 1, 0.0), unitAbout(0, 0, 1, 0.2), 0.5f, 0);
    expectSameRotation(half, unitAbout(0, 0, 1, 0.1));
}

TEST(TEMath, Matrix3Inverse)
{
    CMatrix3 m;
    m.set(0, 0, 2.0f);
    m.set(0, 1, 1.0f);
    m.set(1, 2, 3.0f);
    m.set(2, 0, 0.5f);
    CMatrix3 inv;
    inv.inverse(m);
    ASSERT_FALSE(inv.isSingular());
    const CVector3 v(1.5f, -2.0f, 4.0f);
    // Applying the matrix and then its inverse must return the vector, which tests the inverse
    // without listing its elements.
    const CVector3 back = inv * (m * v);
    EXPECT_NEAR(back.x, v.x, 1e-5);
    EXPECT_NEAR(back.y, v.y, 1e-5);
    EXPECT_NEAR(back.z, v.z, 1e-5);

    // In place.
    CMatrix3 self = m;
    // Source and destination are one object here, so the inverse may not read elements it has
    // already overwritten.
    self.inverse(self);
    EXPECT_NEAR(self.get(1, 2), inv.get(1, 2), 1e-6);

    // A zero row: singular, the destination keeps its elements.
    CMatrix3 zeroRow = m;
    zeroRow.set(1, 0, 0.0f);
    zeroRow.set(1, 1, 0.0f);
    zeroRow.set(1, 2, 0.0f);
    // The destination starts with known contents, so that a partial write during the failed
    // inversion would show.
    CMatrix3 dest = inv;
    dest.inverse(zeroRow);
    EXPECT_TRUE(dest.isSingular());
    EXPECT_EQ(dest.get(0, 0), inv.get(0, 0));
    EXPECT_EQ(dest.get(2, 1), inv.get(2, 1));
}

// Treats p as a column vector: out[i] is row i times p. The two arrays must be different ones,
// because p is read again after out[0] has been written.
void apply(const CMatrix4& m, const double (&p)[4], double (&out)[4])
{
    for (int i = 0; i < 4; ++i) out[i] = CMatrix4::dotRow(m.row(i), p);
}

TEST(TEMath, EulerTurns)
{
    CMatrix4 m;
    m.set(3, 2, 0.5);  // row 3 stays
    // A quarter turn about x takes +y to +z. The 0.5 placed in row 3 survives because only the
    // upper three rows are rebuilt.
    m.setEulerTurns(0.25, 0, 0);
    double out[4];
    apply(m, {0, 1, 0, 1}, out);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], 1.0, 1e-12);
    EXPECT_EQ(m.get(3, 2), 0.5);

    // z acts first, then x, then y: (1,0,0) -z-> (0,1,0) -x-> (0,0,1) -y-> (1,0,0).
    m.setEulerTurns(0.25, 0.25, 0.25);
    apply(m, {1, 0, 0, 1}, out);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], 0.0, 1e-12);

    // Whole turns in either direction give the identity, replacing the previous rotation. Row 3 is
    // left out of the check since it still holds the 0.5.
    m.setEulerTurns(1, -2, 3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.get(i, j), i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(TEMath, SetRotation)
{
    CQuatMatrix m;
    EXPECT_FALSE(m.isRebuilt());
    // Length 1.000005: used as it is, so (0,0) = 1 − 2(y² + z²) with y unscaled.
    const float y = 1.000005f;
    // The two lengths tried in this test bracket the tolerance: an error of 5e-6 is accepted
    // unscaled, one of 1e-5 leads to a division by the length.
    m.setRotation(0, y, 0, 0);
    EXPECT_TRUE(m.isRebuilt());
    EXPECT_DOUBLE_EQ(m.get(0, 0), 1.0 - 2.0 * double(y) * y);
    // Length 1.00001: divided, an exact half turn about y.
    m.setRotation(0, 1.00001f, 0, 0);
    EXPECT_NEAR(m.get(0, 0), -1.0, 1e-15);
    EXPECT_NEAR(m.get(1, 1), 1.0, 1e-15);

    // Zero and non-finite: the identity, never a division by 0.
    for (double bad : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CQuatMatrix z;
        // With 0 all four components are zero. In the other passes w is 1, so the non-finite x
        // alone must trigger the fallback.
        z.setRotation(bad, 0, 0, bad == 0.0 ? 0.0 : 1.0);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) EXPECT_EQ(z.get(i, j), i == j ? 1.0 : 0.0);
        }
        EXPECT_TRUE(z.isRebuilt());
    }
    m.clearRebuilt();
    EXPECT_FALSE(m.isRebuilt());
}

TEST(TEMath, PerspectiveAndSides)
{
    CMatrix4 m;
    m.setPerspective(0, 0, 0.06);
    // Row 3 receives -p in the z column, which makes w = 1 - p·z, and the z row loses its own
    // diagonal element.
    EXPECT_NEAR(m.get(3, 2), -0.06, 1e-15);
    EXPECT_EQ(m.get(2, 2), 0.0);
    EXPECT_EQ(m.get(0, 2), 0.0);
    EXPECT_EQ(m.get(1, 2), 0.0);

    // A p of zero or below leaves the matrix untouched: the 7 stays in place and the diagonal
    // keeps its 1.
    for (double p : {0.0, -0.5}) {
        CMatrix4 same;
        same.set(2, 3, 7.0);
        same.setPerspective(1, 2, p);
        EXPECT_EQ(same.get(2, 3), 7.0);
        EXPECT_EQ(same.get(2, 2), 1.0);
    }

    // A point lands at ((x − vx·p·z)/(1 − p·z), (y − vy·p·z)/(1 − p·z)).
    const double vx = 2, vy = -1, p = 0.1;
    // The matrix still carries the first perspective, so it is reset before the next one is
    // applied.
    m.identity();
    m.setPerspective(vx, vy, p);
    double out[4];
    // Here p·z = -0.4 and the divisor is 1.4, so the point lands at x = 3.8 / 1.4 and y = 0.6 /
    // 1.4.
    const double x = 3, y = 1, z = -4;
    apply(m, {x, y, z, 1}, out);
    EXPECT_NEAR(out[0] / out[3], (x - vx * p * z) / (1 - p * z), 1e-12);
    EXPECT_NEAR(out[1] / out[3], (y - vy * p * z) / (1 - p * z), 1e-12);

    const double a[4] = {1, 1, 0, 0}, b[4] = {0, 1, 0, 0}, n[4] = {1, 0, 0, 0}, side[4] = {0, 1, 0, 0};
    // Along n, a measures 1 and b measures 0, which gives 0, and swapping them gives 1. Along side
    // both measure 1, and the tie gives 2.
    EXPECT_EQ(CMatrix4::sideOf(a, b, n), 0);
    EXPECT_EQ(CMatrix4::sideOf(b, a, n), 1);
    EXPECT_EQ(CMatrix4::sideOf(a, b, side), 2);
    // Even a difference of 1e-300 counts as a side, so the comparison has no tolerance.
    const double tiny[4] = {1e-300, 0, 0, 0};
    EXPECT_EQ(CMatrix4::sideOf(tiny, b, n), 0);
}

TEST(TEMath, SpecialisedProductsEqualTheGeneralProduct)
{
    // The fixed seed lets a failing round be repeated.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> dist(-10.0, 10.0);
    auto random = [&] {
        CMatrix4 m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m.set(i, j, dist(rng));
        return m;
    };
    auto expectEqual = [](const CMatrix4& got, const CMatrix4& want) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const double scale = std::max(1.0, std::fabs(want.get(i, j)));
                ASSERT_NEAR(got.get(i, j), want.get(i, j), 1e-12 * scale) << i << "," << j;
            }
        }
    };
    for (int k = 0; k < 1000; ++k) {
        // All 16 elements of the left factor are random. A specialised product that read an
        // element outside its own part would therefore differ from the completed matrix.
        const CMatrix4 a = random(), b = random();
        // The left factors completed as each product reads them.
        CMatrix4 t;
        t.makeTranslation(a.get(0, 3), a.get(1, 3), a.get(2, 3));
        CMatrix4 s;
        s.setSkew(a.get(0, 1), a.get(1, 0));
        CMatrix4 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.set(i, j, a.get(i, j));
        // The perspective product takes columns 2 and 3 from a and treats columns 0 and 1 as those
        // of the identity.
        CMatrix4 p = a;
        for (int i = 0; i < 4; ++i) {
            p.set(i, 0, i == 0 ? 1.0 : 0.0);
            p.set(i, 1, i == 1 ? 1.0 : 0.0);
        }
        expectEqual(a.preTranslate(b), t.product(b));
        expectEqual(a.preSkew(b), s.product(b));
        expectEqual(a.preRotate(b), r.product(b));
        expectEqual(a.prePerspective(b), p.product(b));
        // A failed ASSERT inside the lambda returns from the lambda only, so the loop has to be
        // stopped here.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
