// Three single-precision components: points and offsets of the transform
// engines in screen units (x right, y up, z towards the viewer). The
// operations compute in double precision and round once to single.
#pragma once

class CVector3 {
public:
    CVector3() = default;
    CVector3(float x, float y, float z) : x(x), y(y), z(z) {}
    virtual ~CVector3() = default;

    CVector3(const CVector3&) = default;
    CVector3& operator=(const CVector3&) = default;

    CVector3 add(const CVector3& other) const;
    CVector3 subtract(const CVector3& other) const;
    CVector3 scale(float s) const;
    // this × other.
    CVector3 cross(const CVector3& other) const;
    // Component 0, 1 or 2 (x, y, z).
    float get(int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    void set(int i, float value) { (i == 0 ? x : (i == 1 ? y : z)) = value; }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
