/*
 * Tests what list items share whatever data they hold: keys, change counts, the link to an owning
 * list and the factory that makes items by list ID. Keys come from one counter for the whole
 * process, so the tests compare them with a first drawn key and not with fixed numbers. The
 * factory outlives a single test too, which is why prototypes may be registered already when a
 * test starts.
 */
#include "nv/ListItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "api/cpi/KeyedListObj.h"
#include "nv/ListItems.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ListItem, KeysChangeCountsAndNames)
{
    CListItemUInt32 a;
    CListItemUInt32 b;
    // Key 0 asks for the next automatic key; any start value is accepted, because earlier tests
    // may have drawn some.
    const uint32_t first = a.setKey(0);
    EXPECT_EQ(b.setKey(0), first + 1);
    EXPECT_EQ(a.setKey(5), 5u);
    CListItemUInt32 c;
    EXPECT_EQ(c.setKey(0), first + 2);  // a given key leaves the counter alone

    uint32_t seen = 7;
    // True means the count differs from the caller's, which is then updated: 7 against 0 reports a
    // change, and the repeated call finds 0 against 0.
    EXPECT_TRUE(a.exchangeChangeCount(seen));
    EXPECT_EQ(seen, 0u);
    EXPECT_FALSE(a.exchangeChangeCount(seen));
    a.touch(true);  // no owner: only the item's count
    EXPECT_TRUE(a.exchangeChangeCount(seen));
    EXPECT_EQ(seen, 1u);

    EXPECT_STREQ(listIDName(29), "kLIDDefinableSublevelData");
    EXPECT_STREQ(listIDName(0), "kLIDundefined");
    // An ID without a name can still have a prototype: the factory test below creates 30.
    EXPECT_STREQ(listIDName(30), "????");
    EXPECT_STREQ(listIDName(18), "????");
    EXPECT_STREQ(listIDName(1000), "????");
}

TEST(ListItem, TouchWithOwnerRaisesTheListsChangeCount)
{
    registerListItemPrototypes();
    CKeyedListObj list(kLIDUInt32, 0, CDeviceID(0x02000000u));
    CListItem* item = list.insert(0, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getOwner(), &list);
    const uint32_t before = list.getChangeCount();
    item->touch(false);
    EXPECT_EQ(list.getChangeCount(), before);
    item->touch(true);
    EXPECT_EQ(list.getChangeCount(), before + 1);
    // Both touches count on the item, while only touch(true) reached the list.
    EXPECT_EQ(item->getChangeCount(), 2u);
}

TEST(ListItem, KeysFromTwoThreadsNeverRepeat)
{
    constexpr int kPerThread = 20000;
    std::vector<uint32_t> keys[2];
    auto run = [](std::vector<uint32_t>& out) {
        // Each thread has an item of its own, so unique keys depend on the shared counter and not
        // on the item.
        CListItemNames item;
        for (int i = 0; i < kPerThread; ++i) out.push_back(item.setKey(0));
    };
    // std::thread copies its arguments, so std::ref is needed for the keys to land in these
    // vectors.
    std::thread one(run, std::ref(keys[0]));
    std::thread two(run, std::ref(keys[1]));
    one.join();
    two.join();
    std::vector<uint32_t> all = keys[0];
    all.insert(all.end(), keys[1].begin(), keys[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 40000 keys without a gap span 39999. This holds only while nothing else draws keys during
    // the run.
    EXPECT_EQ(all.back() - all.front(), 2u * kPerThread - 1);  // one unbroken run
}

TEST(ListItemFactory, StartUpPrototypesAndRefusals)
{
    CListItemFactory& factory = CListItemFactory::getInstance();
    EXPECT_TRUE(CListItemFactory::exists());
    registerListItemPrototypes();
    EXPECT_EQ(registerListItemPrototypes(), 23);  // all already there
    for (uint32_t id : {1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 15u, 16u, 19u, 20u, 23u, 24u, 25u, 26u, 27u,
                        28u, 29u, 30u}) {
        SCOPED_TRACE(id);
        std::unique_ptr<CListItem> item(factory.createItem(id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getListID(), id);
        EXPECT_EQ(item->getKey(), 0u);
    }
    auto* second = new CListItemBusLinkingList();
    EXPECT_EQ(factory.registerPrototype(second), 1u);
    // A refused prototype (return 1) stays with the caller, who must delete it.
    delete second;
    EXPECT_EQ(factory.registerPrototype(nullptr), 1u);

    for (uint32_t id : {0u, 3u, 4u, 14u}) {
        // A new capture for each ID, so the text holds one message only.
        testsupport::StdoutCapture capture;
        EXPECT_EQ(factory.createItem(id), nullptr);
        EXPECT_EQ(capture.text(), "CListItemFactory unregistered ListID " + std::to_string(id) + "\n");
    }
}

}  // namespace
