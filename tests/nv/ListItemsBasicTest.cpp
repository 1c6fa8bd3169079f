/*
 * Tests the small fixed-layout items and the bus linking table against exact bytes. Table-driven
 * cases go through the shared stream checks, which write, read back and try each short prefix. The
 * other tests cover what those checks leave out: change counts, copies between items and the
 * table's padding. Values are big-endian throughout, and a refused read or write returns 0.
 */
#include "nv/ListItemsBasic.h"

#include <gtest/gtest.h>

#include "tests/nv/ListItemCheck.h"

namespace {

using listitemcheck::Bytes;
using listitemcheck::StreamCase;

TEST(ListItemsBasic, StreamsByteExact)
{
    // Each lambda hands over a new item that expectStreamCases owns and deletes. The bytes are
    // written out by hand, so a mistake made alike in writing and reading still shows.
    const StreamCase cases[] = {
        {"names", [] { auto* i = new CListItemNames(); i->setName("CAM 1"); return i; },
         {'C', 'A', 'M', ' ', '1', 0}},
        {"empty name", [] { return new CListItemNames(); }, {0}},
        {"suite physical assignment",
         [] {
             auto* i = new CListItemSuitePhysicalAssignment();
             i->setValue(0, 1);
             i->setValue(1, 2);
             i->setValue(2, 3);
             return i;
         },
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {"pair",
         [] {
             auto* i = new CListItemUInt32Pair();
             i->setValue(0, 0x01020304u);
             i->setValue(1, 0xFFFFFFFEu);
             return i;
         },
         {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"uint32", [] { auto* i = new CListItemUInt32(); i->setValue(0, 77); return i; }, {0, 0, 0, 77}},
        {"button source", [] { auto* i = new CListItemButtonSrcMap(); i->setValue(0, 0xBEEF); return i; },
         {0xBE, 0xEF}},
    };
    listitemcheck::expectStreamCases(cases);
}

TEST(ListItemsBasic, GuardsTouchAndCopy)
{
    CListItemUInt32 number;
    const Bytes four = {0, 0, 0, 9};
    // One byte short of a 32-bit value: the read is refused as a whole and must not count as a
    // change.
    EXPECT_EQ(listitemcheck::streamIn(number, Bytes(four.begin(), four.begin() + 3)), 0u);
    EXPECT_EQ(number.getChangeCount(), 0u);
    EXPECT_EQ(listitemcheck::streamIn(number, four), 4u);
    EXPECT_EQ(number.getValue(0), 9u);
    EXPECT_EQ(number.getChangeCount(), 1u);

    CListItemNames name;
    EXPECT_EQ(listitemcheck::streamIn(name, {}), 0u);
    // A name without its NUL ends at the length.
    EXPECT_EQ(listitemcheck::streamIn(name, {'V', 'T', 'R'}), 3u);
    EXPECT_EQ(name.getName(), "VTR");
    // Three bytes were read, but the item writes four, as it adds the NUL itself.
    EXPECT_EQ(name.getStreamSize(), 4u);

    CListItemUInt32Pair a;
    CListItemUInt32Pair b;
    a.setValue(1, 5);
    b.copyFrom(a);
    EXPECT_EQ(b.getValue(1), 5u);
    // The copy counts as one change of the target.
    EXPECT_EQ(b.getChangeCount(), 1u);
    b.copyFrom(name);  // another class: nothing happens
    EXPECT_EQ(b.getChangeCount(), 1u);
}

TEST(ListItemsBasic, BusLinkingTableHasTheLayoutPanelsRead)
{
    CListItemBusLinkingList item;
    EXPECT_EQ(item.getLead(), 1000);
    EXPECT_EQ(item.getEntry(0), 1);
    // By default entry k holds k + 1.
    EXPECT_EQ(item.getEntry(249), 250);
    EXPECT_EQ(item.getEntry(250), 0);  // the spare entry

    // The first and the last entry are changed, so a loop that misses either end of the table
    // fails; -1 also checks the sign.
    item.setEntry(0, -1);
    item.setEntry(250, 46);
    // The lead value takes 2 bytes and the 251 entries 502, so values fill bytes 0 to 503 and the
    // remaining 500 stay zero.
    Bytes expected(1004, 0);
    // The lead value 1000 is 0x03E8.
    expected[0] = 0x03;
    expected[1] = 0xE8;
    for (size_t k = 0; k < 251; ++k) {
        // Through uint16_t, -1 becomes 0xFFFF and gives two 0xFF bytes.
        const uint16_t v = static_cast<uint16_t>(item.getEntry(k));
        expected[2 + 2 * k] = static_cast<uint8_t>(v >> 8);
        expected[3 + 2 * k] = static_cast<uint8_t>(v);
    }
    // Stale bytes in the room are overwritten by zeros behind the values.
    Bytes room(1004, 0x5A);
    EXPECT_EQ(item.streamDataOut(room.data(), 1004), 1004u);
    EXPECT_EQ(room, expected);
    // The zeros behind the values count as part of the stream, so room for the values alone would
    // not be enough for writing, although it is for reading.
    EXPECT_EQ(item.streamDataOut(room.data(), 1003), 0u);
    EXPECT_EQ(item.streamDataOut(room.data(), 0), 0u);

    CListItemBusLinkingList back;
    EXPECT_EQ(listitemcheck::streamIn(back, expected), 1004u);
    EXPECT_EQ(back.getEntry(0), -1);  // 0xFFFF reads as -1
    EXPECT_EQ(back.getEntry(250), 46);
    EXPECT_EQ(back.getChangeCount(), 1u);
    // The values alone are enough; fewer bytes are refused.
    CListItemBusLinkingList shortRead;
    // 504 bytes end exactly after entry 250, whose bytes are 502 and 503.
    EXPECT_EQ(listitemcheck::streamIn(shortRead, Bytes(expected.begin(), expected.begin() + 504)), 504u);
    EXPECT_EQ(shortRead.getEntry(250), 46);
    // The prefixes tried are 0 to 503 bytes long, each of them too short for the values.
    listitemcheck::expectShortInputSafe(item, Bytes(expected.begin(), expected.begin() + 504));

    // copyFrom copies every entry, the first one too.
    CListItemBusLinkingList copy;
    copy.copyFrom(back);
    EXPECT_EQ(copy.getEntry(0), -1);
    EXPECT_EQ(copy.getEntry(250), 46);
    EXPECT_EQ(copy.getLead(), 1000);
    EXPECT_EQ(copy.getChangeCount(), 1u);
}

}  // namespace
