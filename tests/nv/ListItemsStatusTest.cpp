#include "nv/ListItemsStatus.h"

#include <gtest/gtest.h>

#include "tests/nv/ListItemCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using listitemcheck::Bytes;
using listitemcheck::StreamCase;

TEST(ListItemsStatus, StreamsByteExact)
{
    const StreamCase cases[] = {
        {"fresh event", [] { return new CListItemExtDevEvent(); }, {0, 0, 0, 0, ' ', 0}},
        {"event",
         [] {
             auto* i = new CListItemExtDevEvent();
             i->setClipIndex(0x10203);
             i->setClipName("Clip");
             return i;
         },
         {0, 1, 2, 3, 'C', 'l', 'i', 'p', 0}},
        {"connection, empty texts", [] { return new CListItemPanelConnection(); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {"connection",
         [] {
             auto* i = new CListItemPanelConnection();
             i->mValueA = 0x0A000001;
             i->mKind = 5;
             i->mValueE = 9;
             i->mValueF = 0x1234;
             i->setText(0, "V1");
             i->setText(3, "SS LAN Interface");
             i->mValueG = 12;
             return i;
         },
         {0x0A, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 9, 0x12, 0x34, 'V', '1', 0, 0, 0,
          'S', 'S', ' ', 'L', 'A', 'N', ' ', 'I', 'n', 't', 'e', 'r', 'f', 'a', 'c', 'e', 0, 0, 12}},
        {"board status",
         [] {
             auto* i = new CListItemFrameBoardStatus();
             i->mSlot = 3;
             i->mCodeA = 1;
             i->setText1("CPU");
             i->setText2("V2.0");
             i->mCodeB = 2;
             i->mValueC = 0xA0B0C0D0;
             return i;
         },
         {0, 3, 1, 'C', 'P', 'U', 0, 'V', '2', '.', '0', 0, 2, 0xA0, 0xB0, 0xC0, 0xD0}},
    };
    listitemcheck::expectStreamCases(cases);
}

TEST(ListItemsStatus, ShortStreamsLeaveTheItemAsItWas)
{
    CListItemPanelConnection connection;
    connection.setText(1, "kept");
    // Texts without NULs run to the end: value G is missing.
    EXPECT_EQ(listitemcheck::streamIn(connection, Bytes(22, 1)), 0u);
    EXPECT_EQ(connection.getText(1), "kept");
    EXPECT_EQ(connection.mKind, 7);
    EXPECT_EQ(connection.getChangeCount(), 0u);

    CListItemFrameBoardStatus board;
    EXPECT_EQ(listitemcheck::streamIn(board, {0, 3, 1, 'A', 0, 'B', 0, 2, 0, 0}), 0u);
    EXPECT_EQ(board.mSlot, 0);

    CListItemExtDevEvent event;
    EXPECT_EQ(listitemcheck::streamIn(event, {0, 0, 5}), 0u);
    EXPECT_EQ(event.getClipName(), " ");
    EXPECT_EQ(listitemcheck::streamIn(event, {0, 0, 0, 5, 'A', 'B'}), 6u);  // name ends at the length
    EXPECT_EQ(event.getClipName(), "AB");
    EXPECT_EQ(event.getClipIndex(), 5u);
    EXPECT_EQ(event.getChangeCount(), 1u);
}

TEST(ListItemsStatus, EventXmlRoundTrip)
{
    CNVXmlNodeRef node = listitemcheck::freshItemNode();
    CListItemExtDevEvent event;
    event.setClipIndex(0xFFFFFFFFu);
    event.setClipName("Opener & <titles>");
    event.writeXml(node);
    EXPECT_EQ(listitemcheck::childNames(node), (std::vector<std::string>{"clipName", "markInPoint"}));
    EXPECT_EQ(listitemcheck::childText(node, "markInPoint"), "-1");

    CListItemExtDevEvent back;
    back.readXml(node);
    EXPECT_EQ(back.getClipName(), "Opener & <titles>");
    EXPECT_EQ(back.getClipIndex(), 0xFFFFFFFFu);

    // No children: the name empties, the index stays; a bad number too.
    CNVXmlNodeRef empty = listitemcheck::freshItemNode();
    empty.node().append_child("markInPoint").text().set("12x");
    back.readXml(empty);
    EXPECT_EQ(back.getClipName(), "");
    EXPECT_EQ(back.getClipIndex(), 0xFFFFFFFFu);

    back.readXml(CNVXmlNodeRef());
    back.writeXml(CNVXmlNodeRef());  // a null node does nothing
}

}  // namespace
