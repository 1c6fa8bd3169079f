#include "nv/PISetData.h"

#include <gtest/gtest.h>

namespace {

TEST(PISetData, SlotReadAsAnyKind)
{
    CPISetData data;
    data.setInt16(-2);
    EXPECT_EQ(data.mValueType, 0u);
    EXPECT_EQ(data.mValueLength, 2u);
    EXPECT_EQ(data.getUInt16(), 0xFFFEu);
    EXPECT_TRUE(data.getBool());

    data.setUInt32(0x12345678u);
    EXPECT_EQ(data.getUInt16(), 0x5678u);
    EXPECT_EQ(data.getUInt32(), 0x12345678u);
    EXPECT_EQ(data.mValueType, 3u);

    data.setInt64(-1);
    EXPECT_EQ(data.getInt64(), -1);
    EXPECT_EQ(data.mValueLength, 8u);

    data.setBool(false);
    EXPECT_FALSE(data.getBool());
    EXPECT_EQ(data.mValueType, 4u);

    data.setString("abc");
    EXPECT_EQ(data.getStringCopy(), "abc");
    EXPECT_EQ(data.mValueType, 7u);
    EXPECT_EQ(data.mValueLength, 4u);
}

TEST(PISetData, FloatNegatedOnce)
{
    CPISetData data;
    data.setFloat(1.5f);
    EXPECT_EQ(data.mValueType, 5u);
    data.setNegate(true);
    EXPECT_FLOAT_EQ(data.getFloat(), -1.5f);
    EXPECT_FALSE(data.isNegate());
    EXPECT_FLOAT_EQ(data.getFloat(), -1.5f);
}

}  // namespace
