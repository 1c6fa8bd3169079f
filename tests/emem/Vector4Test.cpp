/*
 * Checks that a CVector4 keeps its four components through construction, assignment and copying
 * into a CQuaternion pointer.
 */
#include "emem/Vector4.h"

#include <gtest/gtest.h>

namespace {

TEST(Vector4, ConstructAndAssign)
{
    CVector4 v(1.5f, -2.0f, 0.25f, 3.0f);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.25f);
    EXPECT_EQ(v.w, 3.0f);

    // Default construction gives w = 1, not a zero vector.
    CVector4 identity;
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.w, 1.0f);

    // assign() returns its own object, so the reference must alias identity.
    CVector4& same = identity.assign(v);
    EXPECT_EQ(&same, &identity);
    EXPECT_EQ(identity.x, 1.5f);
    EXPECT_EQ(identity.y, -2.0f);
    EXPECT_EQ(identity.z, 0.25f);
    EXPECT_EQ(identity.w, 3.0f);

    CQuaternion* base = new CVector4(v);
    EXPECT_EQ(base->z, 0.25f);
    delete base;  // through the base's virtual destructor
}

}  // namespace
