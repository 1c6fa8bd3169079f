// Four 32-bit floats x, y, z, w: orientations of the transform engines (as a
// quaternion) and the values of the rotation parameters.
#pragma once

#include "emem/Quaternion.h"

class CVector4 : public CQuaternion {
public:
    CVector4(float x = 0.0f, float y = 0.0f, float z = 0.0f, float w = 1.0f) : CQuaternion(x, y, z, w) {}
    ~CVector4() override = default;

    CVector4(const CVector4&) = default;
    CVector4& operator=(const CVector4&) = default;

    // Copies the four components of another vector.
    CVector4& assign(const CVector4& other)
    {
        x = other.x;
        y = other.y;
        z = other.z;
        w = other.w;
        return *this;
    }
};
