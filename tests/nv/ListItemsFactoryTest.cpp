#include <gtest/gtest.h>

#include "nv/ListItems.h"
#include "nv/PIListData.h"
#include "tests/nv/ListItemCheck.h"
#include "tests/support/TestSupport.h"

namespace {

// Every class the factory makes: its default item round-trips through its
// stream, survives every short prefix and, lengthened by texts without their
// NULs, still reads inside its bytes.
TEST(ListItemsFactory, EveryClassRoundTripsAndReadsShortInputSafely)
{
    registerListItemPrototypes();
    for (uint32_t id : {25u, 1u, 20u, 6u, 8u, 9u, 5u, 15u, 11u, 10u, 16u, 19u, 12u, 13u, 24u, 23u, 27u, 29u, 26u, 7u,
                        28u, 2u, 30u}) {
        SCOPED_TRACE(listIDName(id));
        std::unique_ptr<CListItem> item(CListItemFactory::getInstance().createItem(id));
        ASSERT_NE(item, nullptr);
        const listitemcheck::Bytes bytes = listitemcheck::streamOut(*item);
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<CListItem> back(item->create());
        EXPECT_EQ(listitemcheck::streamIn(*back, bytes), bytes.size());
        if (id != kLIDJobsList && id != kLIDImageList) {  // these two repair their defaults on reading
            EXPECT_EQ(listitemcheck::streamOut(*back), bytes);
        }
        listitemcheck::expectShortInputSafe(*item, bytes);
        listitemcheck::Bytes noNul(bytes.size() + 40, 'x');
        const uint32_t taken = listitemcheck::streamIn(*back, noNul);
        EXPECT_LE(taken, noNul.size());
    }
}

// The list-data message carries the items: one that claims more bytes than
// the message holds gets only those, and a short number item is refused.
TEST(ListItemsFactory, ListDataCarriesItems)
{
    registerListItemPrototypes();
    struct Case {
        listitemcheck::Bytes itemBytes;
        uint32_t itemLength;  // expected
    } cases[] = {{{0, 0, 0, 9}, 4}, {{0, 0, 9}, 0}};
    for (const Case& c : cases) {
        listitemcheck::Bytes payload = {0, 11, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x7F, 0xFF};
        payload.insert(payload.end(), c.itemBytes.begin(), c.itemBytes.end());
        CpiListData message;
        message.streamDataIn(payload.data(), static_cast<uint32_t>(payload.size()));
        EXPECT_EQ(message.getItemLength(), c.itemLength);
        if (c.itemLength != 0) {
            EXPECT_EQ(static_cast<CListItemUInt32*>(message.getItem())->getValue(0), 9u);
        }
    }
}

}  // namespace
