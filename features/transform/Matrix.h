// The matrices of the transform engines: 3x3 single-precision rotations
// and offsets, 4x4 double-precision transforms. Points are column vectors:
// M moves p to M·p, and in a product the rightmost factor acts first. A
// 4x4 matrix is stored by rows; the translation sits in column 3 of rows
// 0 to 2 and row 3 carries the perspective. Angles are in turns.
#pragma once

#include <cstdint>

#include "emem/Vector3.h"

class CMatrix3 {
public:
    // The identity, not singular.
    CMatrix3();

    float get(int i, int j) const { return mRows[i].get(j); }
    void set(int i, int j, float value) { mRows[i].set(j, value); }
    const CVector3& row(int i) const { return mRows[i]; }
    bool isSingular() const { return mSingular != 0; }

    // (row 0 · v, row 1 · v, row 2 · v).
    CVector3 operator*(const CVector3& v) const;
    // this := m⁻¹; a zero determinant (in single precision) sets the
    // singular flag and leaves the elements as they were.
    void inverse(const CMatrix3& m);

private:
    CVector3 mRows[3];
    uint8_t mSingular = 0;
};

class CMatrix4 {
public:
    // The identity.
    CMatrix4() { identity(); }

    double get(int i, int j) const { return m[i][j]; }
    void set(int i, int j, double value) { m[i][j] = value; }
    const double* row(int i) const { return m[i]; }

    void identity();
    void clear();

    // this · b.
    CMatrix4 product(const CMatrix4& b) const;
    // The specialised products read only the elements of this (the left
    // factor) that they name and equal the general product with the left
    // factor completed from the identity:
    // T·b, T the translation by this's (0,3), (1,3), (2,3).
    CMatrix4 preTranslate(const CMatrix4& b) const;
    // K·b, K the identity with this's (0,1) and (1,0).
    CMatrix4 preSkew(const CMatrix4& b) const;
    // R·b, R this's upper-left 3x3.
    CMatrix4 preRotate(const CMatrix4& b) const;
    // P·b, P this with columns 0 and 1 those of the identity.
    CMatrix4 prePerspective(const CMatrix4& b) const;

    void makeTranslation(double x, double y, double z);
    // (0,1) := a, (1,0) := b; nothing else changes.
    void setSkew(double a, double b);
    // Rows 0 to 2 := Ry(b)·Rx(a)·Rz(c), angles in turns; row 3 stays.
    void setEulerTurns(double a, double b, double c);
    // The eye at 1/p in front of the screen, depth lines meeting in the
    // vanishing point (vx, vy); p <= 0 changes nothing.
    void setPerspective(double vx, double vy, double p);

    static double dotRow(const double* a, const double* b);
    // 0 when (a − b)·n > 0, 1 when < 0, 2 when exactly 0.
    static int sideOf(const double* a, const double* b, const double* n);

protected:
    // Elements left unset: for results that write all sixteen.
    struct CNoInit {};
    explicit CMatrix4(CNoInit) {}

    double m[4][4];
};

class CQuatMatrix : public CMatrix4 {
public:
    // Upper-left 3x3 := the rotation of the quaternion (divided by its
    // length unless that is within 0.00001 of 1; a zero or non-finite
    // length gives the identity rotation); the rebuilt flag is set.
    void setRotation(double x, double y, double z, double w);
    bool isRebuilt() const { return mRebuilt != 0; }
    // The reader has taken the new rotation.
    void clearRebuilt() { mRebuilt = 0; }

private:
    uint8_t mRebuilt = 0;
};

// 2π as π + π in double precision: turns to radians.
extern const double kTurnsToRadians;
