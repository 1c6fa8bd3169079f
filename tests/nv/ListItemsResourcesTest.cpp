#include "nv/ListItemsResources.h"

#include <gtest/gtest.h>

#include "api/cpi/KeyedListObj.h"
#include "tests/nv/ListItemCheck.h"

namespace {

using listitemcheck::Bytes;
using listitemcheck::StreamCase;

TEST(ListItemsResources, StreamsByteExact)
{
    const StreamCase cases[] = {
        {"E-MEM name",
         [] {
             auto* i = new CListItemEMEMNames();
             i->setRegNum(0x0102);
             i->setName("Open");
             i->setComment("c");
             i->setValid(true);
             return i;
         },
         {0, 0, 1, 2, 1, 'O', 'p', 'e', 'n', 0, 'c', 0}},
        {"fresh source rules", [] { return new CListItemSourceRules(); }, {0, 0, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}},
        {"allocation",
         [] {
             auto* i = new CListItemSuiteResourceAllocation();
             i->mValueA = 1;
             i->mValueB = 0x0203;
             i->mAllocation = 2;
             i->setOwner(9, 1);
             i->setFlag(2, true);
             return i;
         },
         {0, 1, 2, 3, 0, 2, 1, 1, 0, 0, 1, 0, 0, 0}},
        {"physical resource",
         [] {
             auto* i = new CListItemPhysicalResources();
             i->mValueA = 4;
             i->mValueC = 0x11223344;
             i->setText("TE");
             return i;
         },
         {0, 4, 0, 0, 0x11, 0x22, 0x33, 0x44, 'T', 'E', 0}},
    };
    listitemcheck::expectStreamCases(cases);
}

TEST(ListItemsResources, SourceRulesPackReplacesEveryRule)
{
    struct Case {
        std::array<uint16_t, 6> rules;
        uint16_t word;
    } cases[] = {
        {{2, 2, 2, 2, 2, 2}, 0xAAA},
        {{0, 0, 0, 0, 0, 0}, 0x000},
        {{3, 3, 3, 3, 3, 3}, 0xFFF},
        {{1, 0, 3, 2, 0, 1}, 0x4B1},
        {{7, 4, 4, 4, 4, 4}, 0x003},  // only the low two bits count
    };
    for (const Case& c : cases) {
        CListItemSourceRules item;
        item.mRules = c.rules;
        EXPECT_EQ(item.packRules(), c.word);
        CNVXmlNodeRef node = listitemcheck::freshItemNode();
        item.mAliasID = 17;
        item.writeXml(node);
        EXPECT_EQ(listitemcheck::childNames(node), (std::vector<std::string>{"aliasID", "rules"}));
        EXPECT_EQ(listitemcheck::childText(node, "rules"), std::to_string(c.word));
        CListItemSourceRules back;
        back.mAliasID = 4;
        back.readXml(node);
        EXPECT_EQ(back.mAliasID, 4);  // the owner's alias stays
        EXPECT_EQ(back.packRules(), c.word);
        EXPECT_EQ(back.getChangeCount(), 1u);
    }
    // Missing or unreadable rules leave them.
    CListItemSourceRules item;
    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    node.node().append_child("rules").text().set("-1");
    item.readXml(node);
    EXPECT_EQ(item.packRules(), 0xAAA);

    // Short streams read nothing, and reading does not touch.
    EXPECT_EQ(listitemcheck::streamIn(item, Bytes(13, 0)), 0u);
    EXPECT_EQ(listitemcheck::streamIn(item, Bytes(14, 0)), 14u);
    EXPECT_EQ(item.packRules(), 0u);
    EXPECT_EQ(item.getChangeCount(), 1u);
}

TEST(ListItemsResources, AllocationFlagsOwnerAndCopy)
{
    CListItemSuiteResourceAllocation item;
    EXPECT_EQ(listitemcheck::streamIn(item, Bytes(13, 1)), 0u);
    EXPECT_FALSE(item.mAcquired);
    EXPECT_EQ(listitemcheck::streamIn(item, {0, 1, 0, 2, 0, 3, 5, 0, 0, 0, 7, 0, 0, 0}), 14u);
    EXPECT_TRUE(item.mAcquired);
    EXPECT_TRUE(item.getFlag(2));
    Bytes out = listitemcheck::streamOut(item);
    EXPECT_EQ(out[6], 1);
    EXPECT_EQ(out[10], 1);

    CListItemSuiteResourceAllocation target;
    target.setOwner(3, 1);
    target.copyFrom(item);
    EXPECT_FALSE(target.mAcquired);
    EXPECT_TRUE(target.mFlagE);
    EXPECT_EQ(target.mOwnerValue, 3u);
    EXPECT_EQ(target.mAllocation, 3);
    EXPECT_TRUE(target.getFlag(2));
    target.setOwner(0, 0);
    EXPECT_FALSE(target.mAcquired);

    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    target.writeXml(node);
    EXPECT_EQ(listitemcheck::childNames(node), std::vector<std::string>{"allocation"});
    CListItemSuiteResourceAllocation back;
    back.readXml(node);
    EXPECT_EQ(back.mAllocation, 3);
}

TEST(ListItemsResources, EMEMNamesXmlAndCopy)
{
    CListItemEMEMNames item;
    item.setRegNum(12);
    item.setName("Wipe");
    item.setComment("intro");
    item.setValid(true);
    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    item.writeXml(node);
    EXPECT_EQ(listitemcheck::childNames(node), (std::vector<std::string>{"regNum", "name", "comment", "valid"}));
    EXPECT_EQ(listitemcheck::childText(node, "valid"), "1");

    CKeyedListObj list(kLIDEMEMNames, 0, CDeviceID(0x02000000u));
    CListItemEMEMNames back;
    back.setOwner(&list);
    back.setRegNum(40);
    const uint32_t before = list.getChangeCount();
    back.readXml(node);
    EXPECT_EQ(back.getRegNum(), 40u);
    EXPECT_EQ(back.getName(), "Wipe");
    EXPECT_EQ(back.getComment(), "intro");
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(list.getChangeCount(), before + 3);
    back.readXml(node);  // nothing changed: no touch
    EXPECT_EQ(list.getChangeCount(), before + 3);
    back.readXml(CNVXmlNodeRef());  // as a node without children
    EXPECT_EQ(back.getName(), "");
    EXPECT_TRUE(back.isValid());
    back.setOwner(nullptr);

    CListItemEMEMNames target;
    target.copyFrom(item);
    EXPECT_EQ(target.getRegNum(), 12u);
    EXPECT_EQ(target.getName(), "Wipe");
    EXPECT_FALSE(target.isValid());  // valid stays
}

}  // namespace
