// The quaternion value class of the transform engines.
#pragma once

class CVector4;

class CQuaternion {
public:
    CQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    virtual ~CQuaternion() = default;

    CQuaternion(const CQuaternion&) = default;
    CQuaternion& operator=(const CQuaternion&) = default;

    // The quaternion product this × right: scalar part
    // w1·w2 − (x1·x2 + y1·y2 + z1·z2), vector part w1·v2 + w2·v1 + v1 × v2.
    CVector4 operator*(const CVector4& right) const;

    float x;
    float y;
    float z;
    float w;
};
