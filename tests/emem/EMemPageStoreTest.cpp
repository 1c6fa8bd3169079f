#include "emem/EMemPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

// A store with one float and one keyframe-record member, the default page
// holding 1.5 and a record of value 7.
struct Store {
    Store()
    {
        f = store.attach(kMemberFloat);
        k = store.attach(kMemberKeyframe);
        store.defaultMember<float>(f) = 1.5f;
        store.defaultMember<CKeyframeRecord>(k).mValue = 7.0f;
    }
    // The float of each page of the register.
    std::vector<float> floats(uint16_t r) const
    {
        std::vector<float> out;
        for (uint16_t p = 0; p < store.getPageCount(r); ++p) {
            out.push_back(store.readMember<float>(reg(r, p), f));
        }
        return out;
    }
    std::vector<float> values(uint16_t r) const
    {
        std::vector<float> out;
        for (uint16_t p = 0; p < store.getPageCount(r); ++p) {
            out.push_back(store.readMember<CKeyframeRecord>(reg(r, p), k).mValue);
        }
        return out;
    }
    // Page p of register r holding v in both members.
    void page(uint16_t r, uint16_t p, float v)
    {
        CEMemPage source = store.getDefaultPage();
        source.mFloats[0][f] = v;
        source.mRecords[0][k].mValue = v;
        ASSERT_EQ(store.holder(r).addPage(reg(r, p), source), 0);
    }

    CEMemPageStore store;
    uint16_t f = 0;
    uint16_t k = 0;
};

TEST(EMemPageStore, PageListOperations)
{
    Store s;
    CEMemPageHolder& h = s.store.holder(4);
    s.page(4, 0, 10.0f);
    s.page(4, 1, 20.0f);
    // Up to one past the last page; beyond, refused and unchanged.
    EXPECT_EQ(h.addPage(reg(4, 3), s.store.getDefaultPage()), -1);
    EXPECT_EQ(s.floats(4), (std::vector<float>{10.0f, 20.0f}));
    // At index 0 the others move up.
    s.page(4, 0, 5.0f);
    EXPECT_EQ(s.floats(4), (std::vector<float>{5.0f, 10.0f, 20.0f}));
    // The middle of three removed: the last moves down; beyond the list, no
    // change.
    h.removePage(reg(4, 1));
    h.removePage(reg(4, 9));
    EXPECT_EQ(s.floats(4), (std::vector<float>{5.0f, 20.0f}));
    // A blank page is as built, not a copy of the default page.
    EXPECT_EQ(h.addBlankPage(reg(4, 2)), 0);
    EXPECT_EQ(s.floats(4), (std::vector<float>{5.0f, 20.0f, 0.0f}));
    EXPECT_EQ(h.addBlankPage(reg(4, 9)), -1);
    h.clearPages();
    EXPECT_EQ(h.getPageCount(), 0u);
    EXPECT_EQ(&s.store.getPage(reg(4)), &s.store.getDefaultPage());
}

TEST(EMemPageStore, UserDefaultRegisterPages)
{
    Store s;
    const uint16_t d = s.store.attach(kMemberDual);
    ASSERT_EQ(s.store.createUserDefaultPage(), 0);
    CEMemPageHolder& ud = s.store.holder(kRegWorkingBuffer);
    ASSERT_EQ(ud.getPageCount(), 1u);
    EXPECT_EQ(s.store.getUserDefaultPage(), ud.findPage(0));
    // Extended: the alternate set, sized by the secondary counts.
    EXPECT_EQ(ud.findPage(0)->mThirdRecords.size(), size_t(d) + 1);
    EXPECT_EQ(ud.findPage(0)->mRecords[1].size(), size_t(d) + 1);

    // A second adopted page: the line, and appended all the same.
    testing::internal::CaptureStdout();
    ud.adoptPage(s.store.getLayout().newExtendedPage());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: CEMemPageHolder: user default register already has a page!\n");
    EXPECT_EQ(ud.getPageCount(), 2u);
    // Blank pages of 1001 are appended, extended, whatever the index.
    EXPECT_EQ(ud.addBlankPage(reg(kRegWorkingBuffer, 7)), 0);
    EXPECT_EQ(ud.getPageCount(), 3u);
    EXPECT_FALSE(ud.findPage(2)->mThirdRecords.empty());
    // The alternate set is never copied into another register.
    ASSERT_EQ(s.store.holder(kRegScratch).addPage(gEMemRegScratch, *ud.findPage(0)), 0);
    EXPECT_TRUE(s.store.holder(kRegScratch).findPage(0)->mThirdRecords.empty());
}

TEST(EMemPageStore, MirrorPages)
{
    Store s;
    for (uint16_t p = 0; p < 3; ++p) {
        s.page(10, p, 1.0f + p);
    }
    for (uint16_t p = 0; p < 5; ++p) {
        s.page(11, p, 9.0f);
    }
    s.store.mirrorPages(reg(10), reg(11));
    EXPECT_EQ(s.floats(11), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // Into 1001: appended after the page it has.
    ASSERT_EQ(s.store.createUserDefaultPage(), 0);
    s.store.mirrorPages(reg(10), reg(kRegWorkingBuffer));
    EXPECT_EQ(s.store.getPageCount(kRegWorkingBuffer), 4u);
    // From a register without pages: the destination is left without.
    s.store.mirrorPages(reg(12), reg(11));
    EXPECT_EQ(s.store.getPageCount(11), 0u);
}

TEST(EMemPageStore, CopyRegisterPages)
{
    Store s;
    for (uint16_t p = 0; p < 3; ++p) {
        s.page(10, p, 1.0f + p);
    }
    for (uint16_t p = 0; p < 5; ++p) {
        s.page(11, p, 9.0f);
    }
    s.page(12, 0, 9.0f);
    // Page for page, surplus pages gone; a target with fewer pages grows.
    s.store.copyRegisterPages(reg(10), reg(11));
    s.store.copyRegisterPages(reg(10), reg(12));
    EXPECT_EQ(s.floats(11), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(s.values(12), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // The copies are the target's own: the source changing leaves them.
    s.store.fillPages<float>(reg(10), s.f, 0.5f);
    EXPECT_EQ(s.floats(11), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // From a register without pages: none.
    s.store.copyRegisterPages(reg(13), reg(11));
    EXPECT_EQ(s.store.getPageCount(11), 0u);
    // Into 1001: its own page stays (the user defaults reach it), with its
    // alternate set.
    s.store.attach(kMemberDual);
    ASSERT_EQ(s.store.createUserDefaultPage(), 0);
    CEMemPage* const userDefault = s.store.getUserDefaultPage();
    s.store.copyRegisterPages(reg(13), reg(kRegWorkingBuffer));
    s.store.copyRegisterPages(reg(12), reg(kRegWorkingBuffer));
    EXPECT_EQ(s.store.holder(kRegWorkingBuffer).findPage(0), userDefault);
    EXPECT_EQ(s.floats(kRegWorkingBuffer), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(userDefault->mThirdRecords.empty());
    // None and a register onto itself change nothing.
    s.store.copyRegisterPages(gEMemRegNone, reg(12));
    s.store.copyRegisterPages(reg(12), reg(12));
    EXPECT_EQ(s.values(12), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST(EMemPageStore, FillAndSpread)
{
    Store s;
    // Nothing for a register without pages: the default page stays.
    s.store.fillPages<float>(reg(3), s.f, 4.0f);
    s.store.spreadValue(reg(3), s.k, 5.0f, true, [](float v) { return v; });
    EXPECT_EQ(s.store.getPageCount(3), 0u);
    EXPECT_EQ(s.store.readMember<float>(reg(3), s.f), 1.5f);
    EXPECT_EQ(s.store.readMember<CKeyframeRecord>(reg(3), s.k).mValue, 7.0f);

    s.page(3, 0, 10.0f);
    s.page(3, 1, 20.0f);
    s.page(3, 2, 30.0f);
    s.store.fillPages<float>(reg(3), s.f, 4.0f);
    EXPECT_EQ(s.floats(3), (std::vector<float>{4.0f, 4.0f, 4.0f}));
    // Relative: page 1 holds the learned 20; the others move by the change.
    s.store.spreadValue(reg(3, 1), s.k, 2.0f, false, [](float v) { return v; });
    EXPECT_EQ(s.values(3), (std::vector<float>{12.0f, 20.0f, 32.0f}));
    // Constrained on every page.
    s.store.spreadValue(reg(3, 1), s.k, 10.0f, false, [](float v) { return std::fmin(v, 35.0f); });
    EXPECT_EQ(s.values(3), (std::vector<float>{22.0f, 20.0f, 35.0f}));
    s.store.spreadValue(reg(3, 0), s.k, 5.0f, true, [](float v) { return v; });
    EXPECT_EQ(s.values(3), (std::vector<float>{5.0f, 5.0f, 5.0f}));
    // Relative with the reference beyond the pages: no default page change.
    s.store.spreadValue(reg(3, 9), s.k, 1.0f, false, [](float v) { return v; });
    EXPECT_EQ(s.values(3), (std::vector<float>{6.0f, 6.0f, 6.0f}));
    EXPECT_EQ(s.store.getDefaultPage().mRecords[0][s.k].mValue, 7.0f);
}

TEST(EMemPageStore, SpreadRotationTurnsEveryPage)
{
    CEMemPageStore store;
    const uint16_t r = store.attach(kMemberRotation);
    for (uint16_t p = 0; p < 2; ++p) {
        ASSERT_EQ(store.holder(6).addBlankPage(reg(6, p)), 0);
    }
    // A quarter turn about z, relative, the reference on page 0: page 0
    // keeps its (identity) rotation, page 1 is turned.
    const float h = std::sqrt(0.5f);
    const CVector4 q(0.0f, 0.0f, h, h);
    store.spreadRotation(reg(6, 0), r, q, false, [](const CVector4& v) { return v; });
    const CRotationRecord own = store.readMember<CRotationRecord>(reg(6, 0), r);
    const CRotationRecord other = store.readMember<CRotationRecord>(reg(6, 1), r);
    EXPECT_NEAR(own.mValue[2], 0.0f, 1e-6f);
    EXPECT_NEAR(own.mValue[3], 1.0f, 1e-6f);
    EXPECT_NEAR(other.mValue[2], h, 1e-6f);
    EXPECT_NEAR(other.mValue[3], h, 1e-6f);
    // Absolute: every page takes q.
    store.spreadRotation(reg(6, 0), r, CVector4(1.0f, 0.0f, 0.0f, 0.0f), true, [](const CVector4& v) { return v; });
    EXPECT_EQ(store.readMember<CRotationRecord>(reg(6, 0), r).mValue[0], 1.0f);
    EXPECT_EQ(store.readMember<CRotationRecord>(reg(6, 1), r).mValue[0], 1.0f);
}

// Writers never get the default page: a write to a missing page beyond 0
// is skipped, so every other register keeps reading the old default.
TEST(EMemPageStore, WritesToMissingPagesLeaveTheDefaultPage)
{
    Store s;
    s.page(20, 0, 3.0f);
    EXPECT_EQ(s.store.writableMember<float>(reg(20, 4), s.f), nullptr);
    EXPECT_EQ(s.store.boolSlot(reg(20, 4), 0), nullptr);
    // A copy into fewer pages copies the pages both have.
    s.page(21, 0, 8.0f);
    s.page(21, 1, 9.0f);
    s.store.copyMember(reg(21), reg(20), s.f, kMemberFloat, false);
    EXPECT_EQ(s.floats(20), (std::vector<float>{8.0f}));
    EXPECT_EQ(s.store.readMember<float>(reg(500, 1), s.f), 1.5f);
    EXPECT_EQ(s.store.readMember<float>(reg(20, 1), s.f), 1.5f);
    // Register 1023 reaches no holder and changes nothing.
    EXPECT_EQ(s.store.writableMember<float>(gEMemRegNone, s.f), nullptr);
    EXPECT_EQ(s.store.boolSlot(gEMemRegNone, 0), nullptr);
    s.store.fillPages<float>(gEMemRegNone, s.f, 2.0f);
    s.store.spreadValue(gEMemRegNone, s.k, 2.0f, false, [](float v) { return v; });
    s.store.mirrorPages(gEMemRegNone, reg(21));
    s.store.mirrorPages(reg(21), gEMemRegNone);
    s.store.copyMember(reg(21), gEMemRegNone, s.f, kMemberFloat, false);
    EXPECT_EQ(s.floats(21), (std::vector<float>{8.0f, 9.0f}));
    EXPECT_EQ(s.store.getDefaultPage().mFloats[0][s.f], 1.5f);
    EXPECT_EQ(s.store.readMember<float>(gEMemRegNone, s.f), 1.5f);
}

TEST(EMemPageStore, BoolSlotIsTheRegisterPagesOwn)
{
    CEMemPageStore store;
    const uint16_t b = store.attach(kMemberBool);
    ASSERT_EQ(store.holder(2).addBlankPage(reg(2)), 0);
    uint8_t* slot = store.boolSlot(reg(2), b);
    ASSERT_NE(slot, nullptr);
    *slot = 1;
    EXPECT_EQ(store.readMember<uint8_t>(reg(2), b), 1u);
    EXPECT_EQ(store.boolSlot(reg(3), b), nullptr);
}

TEST(RegisterBitset, FillKeepsBitsBeyondTheLastRegisterClear)
{
    CBitset<1004> bits;
    bits.fill(0);
    for (size_t w = 0; w < 32; ++w) {
        EXPECT_EQ(bits.getWord(w), 0u);
    }
    bits.fill(~uint32_t(0));
    EXPECT_EQ(bits.getWord(31), 0xFFFu);
    EXPECT_EQ(bits.getWord(0), ~uint32_t(0));
    EXPECT_TRUE(bits.test(1003));
    EXPECT_THROW(bits.test(1004), std::out_of_range);
}

}  // namespace
