/*
 * Exercises the paged record store, the object counters and the small value types that name
 * registers and describe operations. The record test runs one store through default page, working
 * buffer and numbered registers in a fixed sequence, so its later expectations rest on the earlier
 * writes. The other tests need no store: they probe range limits and starting values directly.
 */
#include <gtest/gtest.h>

#include "tests/emem/EMemPageSupport.h"

#include "emem/EMemPage.h"
#include "emem/MemoryCheck.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

TEST(EMemRecords, ThirdArrayAndRotationRecords)
{
    CEMemPageStore holder;
    const uint16_t d = holder.attach(kMemberDual);
    const uint16_t r = holder.attach(kMemberRotation);
    // The second dual member gets index 1 although a rotation member was attached in between, so
    // numbering runs per kind.
    EXPECT_EQ(holder.attach(kMemberDual), 1);
    holder.defaultThirdRecord(d).mValue = 16.0f;
    holder.defaultMember<CKeyframeRecord>(d, true).mValue = 4.0f;

    // The working buffer's third array starts from the default page and is
    // apart from the secondary one.
    EXPECT_EQ(holder.readThirdRecord(gEMemRegWorkingBuffer, d).mValue, 16.0f);
    holder.writableThirdRecord(gEMemRegWorkingBuffer, d)->mValue = 9.0f;
    EXPECT_EQ(holder.readThirdRecord(gEMemRegWorkingBuffer, d).mValue, 9.0f);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(gEMemRegWorkingBuffer, d, true).mValue, 4.0f);
    // A reference to kRegNone gives null instead of a record, so a caller with an arbitrary
    // register must check before writing.
    EXPECT_EQ(holder.writableThirdRecord(reg(kRegNone), d), nullptr);

    // Whole rotation records, every page of the source.
    givePages(holder, 5, 2);
    CRotationRecord* rec = holder.writableMember<CRotationRecord>(reg(5, 1), r);
    rec->mInTangent[0] = 0.5f;
    rec->mValue[2] = 1.0f;
    rec->mValue[3] = 0.0f;
    holder.mirrorPages(reg(5), reg(8));
    holder.copyMember(reg(5), reg(8), r, kMemberRotation, false);
    EXPECT_EQ(holder.getPageCount(8), 2u);
    const CRotationRecord copy = holder.readMember<CRotationRecord>(reg(8, 1), r);
    EXPECT_EQ(copy.mInTangent[0], 0.5f);
    EXPECT_EQ(copy.mValue[2], 1.0f);
    // Page 0 was not written, so its fourth value is still the default 1. Page 1 had it set to 0,
    // so a copy that repeated page 1 over page 0 would fail here.
    EXPECT_EQ(holder.readMember<CRotationRecord>(reg(8, 0), r).mValue[3], 1.0f);

    // Dual members copy their secondary records.
    holder.writableMember<CKeyframeRecord>(reg(5, 0), d, true)->mValue = -2.0f;
    holder.copyMember(reg(5), reg(9), d, kMemberDual, false);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(9, 0), d, true).mValue, -2.0f);
}

TEST(MemoryCheck, CountsObjectsAndBytesPerCounter)
{
    // The counters are shared by the whole process, so the test compares with a snapshot: two
    // counts of 104 bytes add 208.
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

namespace {

TEST(EMemReferences, NumbersAreNormalised)
{
    struct Case {
        uint32_t number;
        uint16_t kept;
    };
    // Numbers up to 999 stay, as do 1003 and 1023, while 1004 and 1022 fall back to 999. 0x10005
    // gives 999 and not 5, so the range is checked before the number is cut to 16 bits.
    for (const Case& c : {Case{0, 0}, Case{999, 999}, Case{1003, 1003}, Case{1023, 1023}, Case{1004, 999},
                          Case{1022, 999}, Case{1024, 999}, Case{65535, 999}, Case{0x10005, 999}}) {
        const CEMemReg r(c.number, 3);
        EXPECT_EQ(r.mRegister, c.kept) << c.number;
        EXPECT_EQ(r.mPage, 3u) << c.number;
    }
    uint32_t n = 0;
    EXPECT_EQ(nextUserRegister(n), 1u);
    // After 999 the step goes straight to 1023, and the argument itself is advanced.
    n = 998;
    EXPECT_EQ(nextUserRegister(n), 999u);
    EXPECT_EQ(nextUserRegister(n), 1023u);
    EXPECT_EQ(n, 1023u);
}

TEST(EMemReferences, EmptyBitsStartSetAndRejectPositionsBeyond)
{
    CBitset<1004> bits;
    for (size_t r = 0; r < 1004; ++r) {
        ASSERT_TRUE(bits.test(r)) << r;
    }
    bits.set(1003, false);
    EXPECT_FALSE(bits.test(1003));
    EXPECT_TRUE(bits.test(1002));
    bits.set(1003, true);
    EXPECT_TRUE(bits.test(1003));
    // Storage rounded up to 1024 bits would still have room for 1004 and 1023, so the limit must
    // be the bitset's size.
    for (size_t bad : {size_t(1004), size_t(1023), size_t(1u << 20)}) {
        try {
            bits.set(bad, false);
            ADD_FAILURE() << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid CBitset<N> position");
        }
        EXPECT_THROW(bits.test(bad), std::out_of_range);
    }
}

TEST(EMemReferences, OperationRecordCarriesTheFlagTwice)
{
    const CEMemLearnRequest op(CEMemLearnRequest::kClear, CEMemReg(5, 0), true, gEMemRegNone);
    EXPECT_EQ(op.mCode, 6u);
    EXPECT_EQ(op.mFlag, 1u);
    EXPECT_EQ(op.mFlagCopy, 1u);
    EXPECT_EQ(op.mRegister.mRegister, 5u);
    EXPECT_EQ(op.mRegister2.mRegister, kRegNone);
    EXPECT_EQ(op.mKeepUndo + op.mWord0 + op.mAdjustValid + op.mZero + op.mFromWorkingBuffer + op.mStoreIfSet +
                  op.mAltUpdate + op.mFirstKeyframe + op.mWasEmpty + op.mGroupState + op.mBatch + op.mMode +
                  op.mCommandWord,
              0u);
    // These references start at register 0 and not at kRegNone, so a 0 here does not tell a set
    // reference from an unset one.
    EXPECT_EQ(op.mPrev2.mRegister + op.mPrev.mRegister + op.mNext2.mRegister + op.mCopyRegister.mRegister, 0u);
    EXPECT_EQ(op.mPrevIn + op.mPrevOut + op.mRegIn + op.mRegOut + op.mReg2In + op.mReg2Out, 0.0f);
    EXPECT_TRUE(op.mParams.empty());
    EXPECT_EQ(op.mCopyTarget, nullptr);
    EXPECT_EQ(op.mStoreArg.mStore, nullptr);
    EXPECT_EQ(op.mSublevel, nullptr);
}

}  // namespace
