#include "nv/ListItemsSublevels.h"

#include <gtest/gtest.h>

#include "tests/nv/ListItemCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using listitemcheck::Bytes;

TEST(ListItemsSublevels, StreamsAndRefusesSmallRoom)
{
    ListItemSublevels item(144, 3);
    listitemcheck::expectShortInputSafe(item, {0x00, 0x90, 0x00, 0x03});
    {
        testsupport::StdoutCapture capture;
        listitemcheck::expectStream(item, {0x00, 0x90, 0x00, 0x03});
        EXPECT_EQ(capture.text(), "ListItemSublevels::streamDataOut(): buffer not big enough.\n");
    }
    std::unique_ptr<ListItemSublevels> made(static_cast<ListItemSublevels*>(item.create()));
    EXPECT_TRUE(made->matches(144, 3));
    EXPECT_FALSE(made->matches(144, 4));
    EXPECT_EQ(made->getChangeCount(), 0u);  // reading does not touch

    CListItemDefinableSublevel definable;
    EXPECT_EQ(definable.getSublevel(), 128);
    EXPECT_EQ(definable.getStatus(), 4);
    EXPECT_EQ(listitemcheck::streamIn(definable, {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02}), 6u);
    EXPECT_EQ(definable.getSublevel(), -1);
    EXPECT_EQ(definable.getCompanion(), 1);
    EXPECT_EQ(definable.getStatus(), 2);
    EXPECT_EQ(definable.getChangeCount(), 0u);
    listitemcheck::expectShortInputSafe(definable, {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02});
    {
        testsupport::StdoutCapture capture;
        listitemcheck::expectStream(definable, {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02});
        EXPECT_EQ(capture.text(), "CListItemDefinableSublevel::streamDataOut(): buffer not big enough.\n");
    }
    std::unique_ptr<CListItemDefinableSublevel> fresh(static_cast<CListItemDefinableSublevel*>(definable.create()));
    EXPECT_EQ(fresh->getSublevel(), -1);
    EXPECT_EQ(fresh->getStatus(), 4);
}

TEST(ListItemsSublevels, CopyOnlyWithinOneListID)
{
    ListItemSublevels assigned(144, 3);
    CListItemDefinableSublevel definable(20, 1);
    definable.setStatus(7);
    definable.copyFrom(assigned);
    EXPECT_EQ(definable.getSublevel(), 20);
    EXPECT_EQ(definable.getStatus(), 7);

    CListItemDefinableSublevel other(5, 6);
    other.copyFrom(definable);
    EXPECT_EQ(other.getSublevel(), 20);
    EXPECT_EQ(other.getCompanion(), 1);
    EXPECT_EQ(other.getStatus(), 7);
    EXPECT_EQ(other.getChangeCount(), 0u);

    ListItemSublevels target(1, 1);
    target.copyFrom(assigned);
    EXPECT_TRUE(target.matches(144, 3));
}

}  // namespace
