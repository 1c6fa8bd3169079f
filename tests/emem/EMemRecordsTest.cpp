#include <gtest/gtest.h>

#include "emem/EMemPage.h"
#include "emem/MemoryCheck.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

TEST(EMemRecords, ThirdArrayAndRotationRecords)
{
    CEMemPageHolder holder;
    const uint16_t d = holder.attach(kMemberDual);
    const uint16_t r = holder.attach(kMemberRotation);
    EXPECT_EQ(holder.attach(kMemberDual), 1);
    holder.defaultThirdRecord(d).mValue = 16.0f;
    holder.defaultMember<CKeyframeRecord>(d, true).mValue = 4.0f;

    // The working buffer's third array starts from the default page and is
    // apart from the secondary one.
    EXPECT_EQ(holder.readThirdRecord(gEMemRegWorkingBuffer, d).mValue, 16.0f);
    holder.writableThirdRecord(gEMemRegWorkingBuffer, d)->mValue = 9.0f;
    EXPECT_EQ(holder.readThirdRecord(gEMemRegWorkingBuffer, d).mValue, 9.0f);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(gEMemRegWorkingBuffer, d, true).mValue, 4.0f);
    EXPECT_EQ(holder.writableThirdRecord(reg(kRegNone), d), nullptr);

    // Whole rotation records, every page of the source.
    holder.setPageCount(5, 2);
    CRotationRecord* rec = holder.writableMember<CRotationRecord>(reg(5, 1), r);
    rec->mInTangent[0] = 0.5f;
    rec->mValue[2] = 1.0f;
    rec->mValue[3] = 0.0f;
    holder.copyMember(reg(5), reg(8), r, kMemberRotation, false);
    EXPECT_EQ(holder.getPageCount(8), 2u);
    const CRotationRecord copy = holder.readMember<CRotationRecord>(reg(8, 1), r);
    EXPECT_EQ(copy.mInTangent[0], 0.5f);
    EXPECT_EQ(copy.mValue[2], 1.0f);
    EXPECT_EQ(holder.readMember<CRotationRecord>(reg(8, 0), r).mValue[3], 1.0f);

    // Dual members copy their secondary records.
    holder.writableMember<CKeyframeRecord>(reg(5, 0), d, true)->mValue = -2.0f;
    holder.copyMember(reg(5), reg(9), d, kMemberDual, false);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(9, 0), d, true).mValue, -2.0f);
}

TEST(MemoryCheck, CountsObjectsAndBytesPerCounter)
{
    const CMemoryCheck::CStat before = CMemoryCheck::get(CMemoryCheck::kShort104B);
    CMemoryCheck::countShort104B(104);
    CMemoryCheck::countShort104B(104);
    const CMemoryCheck::CStat after = CMemoryCheck::get(CMemoryCheck::kShort104B);
    EXPECT_EQ(after.mObjects, before.mObjects + 2);
    EXPECT_EQ(after.mBytes, before.mBytes + 208);
    EXPECT_STREQ(CMemoryCheck::name(CMemoryCheck::kShort104B), "Short104B");
    EXPECT_STREQ(CMemoryCheck::name(CMemoryCheck::kCounterCount), "");
    EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kCounterCount).mObjects, 0u);
}

}  // namespace
