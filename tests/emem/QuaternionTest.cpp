#include "emem/Quaternion.h"

#include <gtest/gtest.h>

#include "emem/Vector4.h"

namespace {

void expectVector(const CVector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(Quaternion, Product)
{
    const CVector4 i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
    expectVector(i * j, 0, 0, 1, 0);   // ij = k
    expectVector(j * i, 0, 0, -1, 0);  // ji = -k
    expectVector(j * k, 1, 0, 0, 0);   // jk = i
    expectVector(i * i, 0, 0, 0, -1);  // i² = -1
    expectVector(one * k, 0, 0, 1, 0);

    // A general pair: (1 + 2i + 3j + 4k)(5 + 6i + 7j + 8k).
    const CVector4 a(2, 3, 4, 1), b(6, 7, 8, 5);
    expectVector(a * b, 12, 30, 24, -60);

    // Called on the quaternion base.
    const CQuaternion& base = a;
    expectVector(base * b, 12, 30, 24, -60);
}

}  // namespace
