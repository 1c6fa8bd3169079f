/*
 * Checks how a page store answers for pages and members that a register does not hold itself.
 * Reads fall back to the default page, while writes either create page 0 or are refused, so the
 * shared default is never altered through a register. Members attached late must still read their
 * own defaults on older pages. Copying one member must leave its neighbours and the secondary
 * arrays alone.
 */
#include "emem/EMemPage.h"

#include <gtest/gtest.h>

#include "tests/emem/EMemPageSupport.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

TEST(EMemPageHolder, RegistersWithoutPagesReadTheDefaultPage)
{
    CEMemPageStore holder;
    const uint16_t a = holder.attach(kMemberFloat);
    holder.defaultMember<float>(a) = 1.5f;
    // Compares addresses, not values: the register shares the default page itself and has no copy
    // of it.
    EXPECT_EQ(&holder.getPage(reg(7)), &holder.getDefaultPage());
    EXPECT_EQ(holder.readMember<float>(reg(7), a), 1.5f);
    EXPECT_EQ(holder.readMember<float>(reg(kRegNone), a), 1.5f);
    EXPECT_EQ(holder.writableMember<float>(reg(kRegNone), a), nullptr);
    // 1004 cannot be named: the reference holds 999.
    EXPECT_EQ(reg(kRegCount).mRegister, 999u);

    // A write to a missing page beyond 0 is skipped: neither a page nor the
    // default page (which every other register reads) takes it.
    EXPECT_EQ(holder.writableMember<float>(reg(7, 2), a), nullptr);
    // Refusing the write must not leave an empty page behind either.
    EXPECT_EQ(holder.getPageCount(7), 0u);
    EXPECT_EQ(holder.readMember<float>(reg(8, 2), a), 1.5f);
    // Page 0 of a register without pages is made from the default page.
    *holder.writableMember<float>(reg(7, 0), a) = 4.0f;
    EXPECT_EQ(holder.getPageCount(7), 1u);
    EXPECT_EQ(holder.readMember<float>(reg(7, 0), a), 4.0f);
    // Page 2 still falls back to the default 1.5, not to the register's own page 0 with its 4.0.
    EXPECT_EQ(holder.readMember<float>(reg(7, 2), a), 1.5f);
    EXPECT_EQ(holder.getDefaultPage().mFloats[0][a], 1.5f);
}

TEST(EMemPageHolder, MembersAttachedAfterAPageExistedReadTheirDefault)
{
    CEMemPageStore holder;
    const uint16_t first = holder.attach(kMemberU16);
    holder.defaultMember<uint16_t>(first) = 10;
    *holder.writableMember<uint16_t>(reg(3), first) = 11;

    // Register 3 already has a page made when one such member existed, so these two have no place
    // in it yet.
    const uint16_t second = holder.attach(kMemberU16);
    const uint16_t third = holder.attach(kMemberU16);
    holder.defaultMember<uint16_t>(second) = 20;
    holder.defaultMember<uint16_t>(third) = 30;
    EXPECT_EQ(holder.readMember<uint16_t>(reg(3), third), 30u);
    *holder.writableMember<uint16_t>(reg(3), third) = 33;
    EXPECT_EQ(holder.readMember<uint16_t>(reg(3), first), 11u);
    // Writing the third member extends the page past the second, which must then read its default
    // 20 and not zero.
    EXPECT_EQ(holder.readMember<uint16_t>(reg(3), second), 20u);
    EXPECT_EQ(holder.readMember<uint16_t>(reg(3), third), 33u);
    EXPECT_EQ(holder.getMemberCount(kMemberU16), 3u);
    EXPECT_EQ(holder.getMemberCount(kMemberBool), 0u);
}

TEST(EMemPageHolder, CopyMemberCopiesEveryPageOfOneMember)
{
    CEMemPageStore holder;
    const uint16_t a = holder.attach(kMemberKeyframe);
    const uint16_t b = holder.attach(kMemberKeyframe);
    givePages(holder, 1, 2);
    *holder.writableMember<CKeyframeRecord>(reg(1, 0), a) = CKeyframeRecord{1, 2, 3};
    *holder.writableMember<CKeyframeRecord>(reg(1, 1), a) = CKeyframeRecord{4, 5, 6};
    *holder.writableMember<CKeyframeRecord>(reg(1, 1), b) = CKeyframeRecord{7, 8, 9};
    // The destination needs its two pages first, since copyMember copies just the pages both
    // registers have.
    holder.mirrorPages(reg(1), reg(2));
    holder.copyMember(reg(1), reg(2), a, kMemberKeyframe, false);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 1), a).mOutTangent, 5.0f);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 0), a).mValue, 3.0f);
    // Member b held 9 in the source; 0 here shows that only member a was copied.
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 1), b).mValue, 0.0f);
    // The secondary arrays are apart.
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 1), a, true).mValue, 0.0f);
    // From a register without pages: the default page.
    holder.copyMember(reg(50), reg(2), a, kMemberKeyframe, false);
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 0), a).mValue, 0.0f);
    // The pageless source replaces page 0 only, so page 1 keeps the 6 from the earlier copy.
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(2, 1), a).mValue, 6.0f);
}

}  // namespace
