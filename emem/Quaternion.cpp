/*
 * Vector arithmetic and quaternion algebra for rotations, with products and sums formed in double
 * and rounded to float per component. slerp blends two quaternions through weighted, and the
 * spline helpers build on it: splineDouble mirrors one keyframe across another, splineBisect
 * averages two, and splineControlPoint turns a third of the way towards that average. slerp and
 * the spline helpers expect unit operands.
 */
#include "emem/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "emem/Vector4.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// 1/3 as the single-precision step of the spline's inner control point.
constexpr float kOneThird = 0.33333334f;

CVector4 weighted(const CQuaternion& a, float wa, const CQuaternion& b, float wb)
{
    return CVector4(float(double(wa) * a.x + double(wb) * b.x), float(double(wa) * a.y + double(wb) * b.y),
                    float(double(wa) * a.z + double(wb) * b.z), float(double(wa) * a.w + double(wb) * b.w));
}

}  // namespace

CVector3 CVector3::add(const CVector3& o) const
{
    return CVector3(float(double(x) + o.x), float(double(y) + o.y), float(double(z) + o.z));
}

CVector3 CVector3::subtract(const CVector3& o) const
{
    return CVector3(float(double(x) - o.x), float(double(y) - o.y), float(double(z) - o.z));
}

CVector3 CVector3::scale(float s) const
{
    return CVector3(float(double(s) * x), float(double(s) * y), float(double(s) * z));
}

// Doubles hold each float product exactly, which matters when nearly parallel vectors make the two
// products almost cancel.
CVector3 CVector3::cross(const CVector3& o) const
{
    return CVector3(float(double(y) * o.z - double(z) * o.y), float(double(z) * o.x - double(x) * o.z),
                    float(double(x) * o.y - double(y) * o.x));
}

CVector4 CQuaternion::fromScalarVector(float w, const CVector3& v)
{
    return CVector4(v.x, v.y, v.z, w);
}

CVector4 CQuaternion::add(const CQuaternion& o) const
{
    return weighted(*this, 1.0f, o, 1.0f);
}

CVector4 CQuaternion::subtract(const CQuaternion& o) const
{
    return weighted(*this, 1.0f, o, -1.0f);
}

CVector4 CQuaternion::scale(float s) const
{
    return CVector4(float(double(s) * x), float(double(s) * y), float(double(s) * z), float(double(s) * w));
}

CVector4 CQuaternion::negate() const
{
    return CVector4(-x, -y, -z, -w);
}

double CQuaternion::dot(const CQuaternion& o) const
{
    return double(x) * o.x + double(y) * o.y + double(z) * o.z + double(w) * o.w;
}

CVector4 CQuaternion::normalise()
{
    const double length = std::sqrt(dot(*this));
    // Tested before the divisions, which would turn an all-zero quaternion into NaNs.
    if (length == 0.0) {
        return CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    x = float(x / length);
    y = float(y / length);
    z = float(z / length);
    w = float(w / length);
    return CVector4(x, y, z, w);
}

CVector4 CQuaternion::multiply(const CQuaternion& r) const
{
    // Operand order matters: (1,0,0,0) times (0,1,0,0) gives z = 1, the reverse gives z = -1.
    const double s = w, t = r.w;
    return CVector4(float(s * r.x + t * x + (double(y) * r.z - double(z) * r.y)),
                    float(s * r.y + t * y + (double(z) * r.x - double(x) * r.z)),
                    float(s * r.z + t * z + (double(x) * r.y - double(y) * r.x)),
                    float(s * t - (double(x) * r.x + double(y) * r.y + double(z) * r.z)));
}

CVector4 CQuaternion::operator*(const CQuaternion& right) const
{
    return multiply(right);
}

CVector4 CQuaternion::slerp(const CQuaternion& a, const CQuaternion& b, float t, int16_t n)
{
    // Rounding may carry the dot product of two unit quaternions just past
    // ±1, where the arc cosine is not a number.
    const double d = std::clamp(a.dot(b), -1.0, 1.0);
    double theta = float(std::acos(d));
    CVector4 to(b.x, b.y, b.z, b.w);
    // b and -b are the same rotation, so past a quarter turn the nearer one is taken. A dot
    // product of -0.5 gives 2π/3, which becomes -π/3; both sines below are then negative and the
    // weights stay positive.
    if (theta >= 0.0 && theta < kPi && std::cos(theta) < 0.0) {
        to = b.negate();
        theta -= kPi;
    }
    if (theta == 0.0) {
        return to;
    }
    const double sinTheta = std::sin(theta);
    // a = −b: the arc cosine rounds to π, whose sine vanishes in single
    // precision; a is the same rotation as b.
    if (std::fabs(sinTheta) < 1e-6) {
        // Nearly equal operands end here too, before the division by a tiny sine.
        return CVector4(a.x, a.y, a.z, a.w);
    }
    // At t = 1 the extra half turns only flip the sign of the result, so it still ends on the
    // rotation b.
    const double phi = (theta + n * kPi) * t;
    return weighted(a, float(std::sin(theta - phi) / sinTheta), to, float(std::sin(phi) / sinTheta));
}

CVector4 CQuaternion::splineDouble(const CQuaternion& p, const CQuaternion& q)
{
    // Mirrors p across q on the unit sphere: with p at 0° and q at 30° along an arc, the result
    // lies at 60°.
    const float factor = float(2.0 * p.dot(q));
    return q.scale(factor).subtract(p);
}

CVector4 CQuaternion::splineBisect(const CQuaternion& a, const CQuaternion& b)
{
    // Opposite operands sum to zero, for which normalise returns the identity.
    return a.add(b).normalise();
}

CVector4 CQuaternion::splineControlPoint(const CQuaternion& q, const CQuaternion& previous,
                                         const CQuaternion& next)
{
    // For keyframes at 0°, 30° and 60° on one arc, the mirrored point and next coincide at 60°, so
    // the control point lies at 40°.
    return slerp(q, splineBisect(splineDouble(previous, q), next), kOneThird, 0);
}

CVector4 CQuaternion::splineEndControlPoint(const CQuaternion& q, const CQuaternion& previous)
{
    return splineDouble(previous, q);
}
