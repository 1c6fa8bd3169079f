/*
 * Builds and combines the matrices of a three-dimensional picture transform, in double precision
 * for the 4x4 ones and in float for the 3x3 ones. Vectors are columns, so in a product the
 * right-hand matrix acts first. The setters write just the elements of their own kind of
 * transform, and the matching pre-multiplication reads just those, taking the rest as identity. A
 * matrix therefore has to start as the identity if it is also to go through the general product.
 */
#include "features/transform/Matrix.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// How far a quaternion's length may lie from 1 before setRotation divides it out.
constexpr double kRotationTolerance = 0.00001;

}  // namespace

// Angles are held in turns: 0.25 becomes pi/2.
const double kTurnsToRadians = kPi + kPi;

CMatrix3::CMatrix3()
{
    mRows[0] = CVector3(1.0f, 0.0f, 0.0f);
    mRows[1] = CVector3(0.0f, 1.0f, 0.0f);
    mRows[2] = CVector3(0.0f, 0.0f, 1.0f);
}

// Sums in double and rounds to float once per component, so rounding errors do not build up across
// the three terms.
CVector3 CMatrix3::operator*(const CVector3& v) const
{
    float out[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = float(double(mRows[i].x) * v.x + double(mRows[i].y) * v.y + double(mRows[i].z) * v.z);
    }
    return CVector3(out[0], out[1], out[2]);
}

// The determinant is rounded to float before the zero test, so one too small for float also counts
// as singular. In that case the elements keep their previous values and just mSingular tells the
// caller.
void CMatrix3::inverse(const CMatrix3& src)
{
    auto e = [&src](int i, int j) { return double(src.get(i, j)); };
    const float det = float(e(0, 0) * (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) -
                            e(0, 1) * (e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2)) +
                            e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0)));
    if (det == 0.0f) {
        mSingular = 1;
        return;
    }
    // The adjugate: element (i, j) is the cofactor of src at (j, i). Computed
    // whole before it is stored, so that src may be this.
    float out[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices put the cofactor's sign into the order of the factors, so no separate
            // sign is needed. For i = 0, j = 1 the rows are 2, 0 and the columns 1, 2, giving
            // e21*e02 - e22*e01, which is already negated.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            const double cofactor = e(r0, c0) * e(r1, c1) - e(r0, c1) * e(r1, c0);
            out[i][j] = float(cofactor / det);
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            set(i, j, out[i][j]);
        }
    }
    mSingular = 0;
}

void CMatrix4::identity()
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = i == j ? 1.0 : 0.0;
        }
    }
}

void CMatrix4::clear()
{
    for (auto& r : m) {
        for (double& v : r) {
            v = 0.0;
        }
    }
}

CMatrix4 CMatrix4::product(const CMatrix4& b) const
{
    CMatrix4 out{CNoInit()};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
        }
    }
    return out;
}

// This matrix is read as a pure translation. The offsets are scaled by b's bottom row, so the
// result also holds when b contains a perspective.
CMatrix4 CMatrix4::preTranslate(const CMatrix4& b) const
{
    CMatrix4 out{CNoInit()};
    const double t0 = m[0][3], t1 = m[1][3], t2 = m[2][3];
    for (int j = 0; j < 4; ++j) {
        const double b3 = b.m[3][j];
        out.m[0][j] = b.m[0][j] + t0 * b3;
        out.m[1][j] = b.m[1][j] + t1 * b3;
        out.m[2][j] = b.m[2][j] + t2 * b3;
        out.m[3][j] = b3;
    }
    return out;
}

// Takes the diagonal as 1 and reads just the two elements that setSkew writes.
CMatrix4 CMatrix4::preSkew(const CMatrix4& b) const
{
    CMatrix4 out{CNoInit()};
    const double k01 = m[0][1], k10 = m[1][0];
    for (int j = 0; j < 4; ++j) {
        const double b0 = b.m[0][j], b1 = b.m[1][j];
        out.m[0][j] = b0 + k01 * b1;
        out.m[1][j] = k10 * b0 + b1;
        out.m[2][j] = b.m[2][j];
        out.m[3][j] = b.m[3][j];
    }
    return out;
}

// Uses the upper 3x3 part alone; b's bottom row passes through unchanged.
CMatrix4 CMatrix4::preRotate(const CMatrix4& b) const
{
    CMatrix4 out{CNoInit()};
    const double r00 = m[0][0], r01 = m[0][1], r02 = m[0][2];
    const double r10 = m[1][0], r11 = m[1][1], r12 = m[1][2];
    const double r20 = m[2][0], r21 = m[2][1], r22 = m[2][2];
    for (int j = 0; j < 4; ++j) {
        const double b0 = b.m[0][j], b1 = b.m[1][j], b2 = b.m[2][j];
        out.m[0][j] = r00 * b0 + r01 * b1 + r02 * b2;
        out.m[1][j] = r10 * b0 + r11 * b1 + r12 * b2;
        out.m[2][j] = r20 * b0 + r21 * b1 + r22 * b2;
        out.m[3][j] = b.m[3][j];
    }
    return out;
}

// Columns 0 and 1 are taken as those of the identity, which setPerspective leaves unwritten.
CMatrix4 CMatrix4::prePerspective(const CMatrix4& b) const
{
    CMatrix4 out{CNoInit()};
    const double p02 = m[0][2], p03 = m[0][3], p12 = m[1][2], p13 = m[1][3];
    const double p22 = m[2][2], p23 = m[2][3], p32 = m[3][2], p33 = m[3][3];
    for (int j = 0; j < 4; ++j) {
        const double b2 = b.m[2][j], b3 = b.m[3][j];
        out.m[0][j] = b.m[0][j] + p02 * b2 + p03 * b3;
        out.m[1][j] = b.m[1][j] + p12 * b2 + p13 * b3;
        out.m[2][j] = p22 * b2 + p23 * b3;
        out.m[3][j] = p32 * b2 + p33 * b3;
    }
    return out;
}

void CMatrix4::makeTranslation(double x, double y, double z)
{
    identity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

void CMatrix4::setSkew(double a, double b)
{
    m[0][1] = a;
    m[1][0] = b;
}

// With a = 0.25 and the others 0, the y axis turns onto z. The bottom row is not written.
void CMatrix4::setEulerTurns(double a, double b, double c)
{
    const double alpha = kTurnsToRadians * a, beta = kTurnsToRadians * b, gamma = kTurnsToRadians * c;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double cc = std::cos(gamma), sc = std::sin(gamma);
    // Ry(β)·Rx(α)·Rz(γ): z first, then x, then y.
    const double r[3][3] = {
        {cb * cc + sb * sa * sc, -cb * sc + sb * sa * cc, sb * ca},
        {ca * sc, ca * cc, -sa},
        {-sb * cc + cb * sa * sc, sb * sc + cb * sa * cc, cb * ca},
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = r[i][j];
        }
        m[i][3] = 0.0;
    }
}

// A zero, negative or NaN p leaves the matrix as it was, including any earlier perspective.
void CMatrix4::setPerspective(double vx, double vy, double p)
{
    if (!(p > 0.0)) {
        return;
    }
    const double d = 1.0 / p;
    const double length = std::sqrt(d * d + vx * vx + vy * vy);
    // The lengths cancel, leaving -vx * p. With p = 0.06, a point at x = vx, z = 5 gets x = 0.7 *
    // vx and a fourth coordinate of 0.7, so after the division it stays at vx.
    m[0][2] = -(vx / length) / (d / length);
    m[1][2] = -(vy / length) / (d / length);
    m[0][3] = 0.0;
    m[1][3] = 0.0;
    // The zero row flattens the depth: transformed points get z = 0, and the matrix has no
    // inverse.
    m[2][2] = 0.0;
    m[2][3] = 0.0;
    m[3][2] = -1.0 / d;
    m[3][3] = 1.0;
}

double CMatrix4::dotRow(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Tells on which side of the plane through b with normal n the point a lies: 0 on the side n
// points to, 1 on the other, 2 on the plane or when the distance is NaN.
int CMatrix4::sideOf(const double* a, const double* b, const double* n)
{
    const double d = (a[0] - b[0]) * n[0] + (a[1] - b[1]) * n[1] + (a[2] - b[2]) * n[2] + (a[3] - b[3]) * n[3];
    return d > 0.0 ? 0 : (d < 0.0 ? 1 : 2);
}

// Writes the upper 3x3 part alone. mRebuilt is set even when the identity stands in for an
// unusable quaternion.
void CQuatMatrix::setRotation(double x, double y, double z, double w)
{
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    mRebuilt = 1;
    // A zero or non-finite quaternion has no rotation to divide out.
    if (!(n > 0.0) || !std::isfinite(n)) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[i][j] = i == j ? 1.0 : 0.0;
            }
        }
        return;
    }
    // The formulas below hold for unit length. (0, 0, 0.7071, 0.7071) is within the tolerance and
    // gives m[0][0] = 0, m[1][0] = 1, a quarter turn from x to y; (0, 0, 0, 2) is first divided to
    // (0, 0, 0, 1).
    if (n >= 1.0 + kRotationTolerance || n <= 1.0 - kRotationTolerance) {
        x /= n;
        y /= n;
        z /= n;
        w /= n;
    }
    m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    m[0][1] = 2.0 * (x * y - z * w);
    m[0][2] = 2.0 * (x * z + y * w);
    m[1][0] = 2.0 * (x * y + z * w);
    m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    m[1][2] = 2.0 * (y * z - x * w);
    m[2][0] = 2.0 * (x * z - y * w);
    m[2][1] = 2.0 * (y * z + x * w);
    m[2][2] = 1.0 - 2.0 * (x * x + y * y);
}
