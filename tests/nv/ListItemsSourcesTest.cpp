#include "nv/ListItemsSources.h"

#include <gtest/gtest.h>

#include "tests/nv/ListItemCheck.h"

namespace {

using listitemcheck::Bytes;
using listitemcheck::StreamCase;
using Names = CListItemSourceAliasNames;

TEST(ListItemsSources, StreamsByteExact)
{
    const StreamCase cases[] = {
        {"empty alias names", [] { return new Names(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"alias names",
         [] {
             auto* i = new Names();
             i->mAliasID = 201;
             i->mEngSrcID = 2;
             i->mDpmSrcID = 3;
             i->setText(Names::kNickname, "N");
             i->setText(Names::kName, "Cam");
             i->setText(Names::kMenuName, "M");
             return i;
         },
         {0, 201, 0, 2, 0, 3, 'N', 0, 'C', 'a', 'm', 0, 0, 0, 'M', 0}},
        {"icons",
         [] {
             auto* i = new CListItemSourceAliasIcons();
             i->mValueA = 0x0102;
             i->mValueB = 0xFFFF;
             return i;
         },
         {1, 2, 0xFF, 0xFF}},
        {"engineering source",
         [] {
             auto* i = new CListItemEngSource();
             i->mValueA = 5;
             i->mValueB = 6;
             i->mCodeC = 7;
             i->setText1("ab");
             i->setText2("c");
             return i;
         },
         {7, 0, 5, 0, 6, 'a', 'b', 0, 'c', 0}},
        {"router source",
         [] {
             auto* i = new CListItemRtrSrcAndExtDev();
             i->mCodeA = 1;
             i->mDeviceID = 0x0203;
             i->mDeviceType = 4;
             i->setRouterSrcName("VTR");
             return i;
         },
         {1, 2, 3, 0, 4, 'V', 'T', 'R', 0}},
        {"alias colour",
         [] {
             auto* i = new CListItemSourceAliasSourceColor();
             i->mAliasID = 9;
             i->mInvert = true;
             i->setColor("red");
             return i;
         },
         {0, 9, 1, 'r', 'e', 'd', 0}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CListItem> item(c.make());
        listitemcheck::expectStream(*item, c.bytes);
        listitemcheck::expectShortInputSafe(*item, c.bytes);
        EXPECT_EQ(listitemcheck::streamIn(*item, {}), 0u);
    }
}

TEST(ListItemsSources, AliasNamesXml)
{
    Names item;
    item.mAliasID = 7;
    item.mEngSrcID = 11;
    item.mDpmSrcID = 12;
    item.setText(Names::kNickname, "nick");
    item.setText(Names::kName, "Camera 1");
    item.setText(Names::kText3, "third");
    item.setText(Names::kModuleName, "mod");
    item.setText(Names::kMenuName, "menu");
    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    item.writeXml(node);
    EXPECT_EQ(listitemcheck::childNames(node),
              (std::vector<std::string>{"aliasID", "aliasName", "aliasMenuName", "aliasNickname", "aliasModuleName",
                                        "engSrcID", "dpmSrcID"}));
    EXPECT_EQ(listitemcheck::childText(node, "dpmSrcID"), "12");

    struct Case {
        uint16_t alias;
        uint16_t engSrcID;  // expected after reading
    } cases[] = {{200, 11}, {201, 99}, {3, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        Names back;
        back.mAliasID = c.alias;
        back.mEngSrcID = 99;
        back.setText(Names::kText3, "own");
        back.readXml(node);
        EXPECT_EQ(back.mAliasID, c.alias);
        EXPECT_EQ(back.mEngSrcID, c.engSrcID);
        EXPECT_EQ(back.mDpmSrcID, 12);
        EXPECT_EQ(back.getText(Names::kText3), "own");
        for (auto t : {Names::kNickname, Names::kName, Names::kModuleName, Names::kMenuName}) {
            EXPECT_EQ(back.getText(t), item.getText(t));
        }
    }
    // Missing texts empty, missing or bad numbers stay.
    CNVXmlNodeRef sparse = listitemcheck::freshItemNode();
    sparse.node().append_child("dpmSrcID").text().set("70000");
    Names back = item;
    back.readXml(sparse);
    EXPECT_EQ(back.getText(Names::kName), "");
    EXPECT_EQ(back.mDpmSrcID, 12);
    EXPECT_EQ(back.mEngSrcID, 11);
}

TEST(ListItemsSources, RouterSourceAndColourXml)
{
    CListItemRtrSrcAndExtDev router;
    router.mCodeA = 3;
    router.mDeviceID = 40;
    router.mDeviceType = 2;
    router.setRouterSrcName("Sat 1");
    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    router.writeXml(node);
    EXPECT_EQ(listitemcheck::childNames(node), (std::vector<std::string>{"deviceID", "deviceType", "routerSrcName"}));
    CListItemRtrSrcAndExtDev back;
    back.readXml(node);
    EXPECT_EQ(back.mDeviceID, 40);
    EXPECT_EQ(back.mDeviceType, 2);
    EXPECT_EQ(back.getRouterSrcName(), "Sat 1");
    EXPECT_EQ(back.mCodeA, 0);  // not saved
    back.readXml(listitemcheck::freshItemNode());
    EXPECT_EQ(back.getRouterSrcName(), "");
    EXPECT_EQ(back.mDeviceID, 40);

    CListItemSourceAliasSourceColor colour;
    colour.mAliasID = 5;
    colour.setColor("#FF0000");
    colour.mInvert = true;
    CNVXmlNodeRef cnode = listitemcheck::freshItemNode();
    colour.writeXml(cnode);
    EXPECT_EQ(listitemcheck::childNames(cnode), (std::vector<std::string>{"aliasID", "aliasColor", "invert"}));
    EXPECT_EQ(listitemcheck::childText(cnode, "invert"), "1");
    CListItemSourceAliasSourceColor cback;
    cback.mAliasID = 8;
    cback.readXml(cnode);
    EXPECT_EQ(cback.mAliasID, 8);
    EXPECT_EQ(cback.getColor(), "#FF0000");
    EXPECT_TRUE(cback.mInvert);
    cback.readXml(CNVXmlNodeRef());  // a null node does nothing
    EXPECT_EQ(cback.getColor(), "#FF0000");
}

}  // namespace
