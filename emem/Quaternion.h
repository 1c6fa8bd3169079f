// The quaternion value class of the transform engines: rotations as unit
// quaternions (x, y, z, w), w the scalar part. Every operation hands its
// result out as a CVector4 and leaves its operands as they are, except
// normalise, which also normalises its operand.
#pragma once

#include <cstdint>

#include "emem/Vector3.h"

class CVector4;

class CQuaternion {
public:
    CQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    virtual ~CQuaternion() = default;

    CQuaternion(const CQuaternion&) = default;
    CQuaternion& operator=(const CQuaternion&) = default;

    // (v.x, v.y, v.z, w).
    static CVector4 fromScalarVector(float w, const CVector3& v);

    CVector4 add(const CQuaternion& other) const;
    CVector4 subtract(const CQuaternion& other) const;
    CVector4 scale(float s) const;
    CVector4 negate() const;
    double dot(const CQuaternion& other) const;
    // Divides by the length (this too); a zero quaternion gives the identity
    // and stays as it is.
    CVector4 normalise();

    // The product this · right: scalar part w1·w2 − v1·v2, vector part
    // w1·v2 + w2·v1 + v1 × v2; as a rotation, right acts first.
    CVector4 multiply(const CQuaternion& right) const;
    CVector4 operator*(const CQuaternion& right) const;

    // The spherical interpolation from a to b at t along the shorter arc,
    // with n extra half turns. Always a unit quaternion for unit operands:
    // a dot product that rounding carried past ±1 is clamped, and a = −b
    // (no plane to turn in) gives a, which is the rotation b.
    static CVector4 slerp(const CQuaternion& a, const CQuaternion& b, float t, int16_t n);

    // Control points of rotation keyframes: 2(p·q)q − p; normalise(a + b);
    // the inner point of q between p and r; the point at a path's end.
    static CVector4 splineDouble(const CQuaternion& p, const CQuaternion& q);
    static CVector4 splineBisect(const CQuaternion& a, const CQuaternion& b);
    static CVector4 splineControlPoint(const CQuaternion& q, const CQuaternion& previous, const CQuaternion& next);
    static CVector4 splineEndControlPoint(const CQuaternion& q, const CQuaternion& previous);

    float x;
    float y;
    float z;
    float w;
};
