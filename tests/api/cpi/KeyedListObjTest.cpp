/*
 * Checks that a keyed list keeps its items in order, finds them by key and counts its changes. An
 * insert builds a new item through the factory registered for the list ID and copies the source
 * into it, whereas an append takes over the items of a batch. Each effective change moves the
 * change counter and a refused one leaves it, so many tests compare the counter as well as the
 * values. The final test uses a bare subclass of CListObj to show what the base class does by
 * itself.
 */
#include "api/cpi/KeyedListObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/api/cpi/TestListItem.h"
#include "tests/support/TestSupport.h"

using testlist::CTestItem;
using testlist::valueOf;

namespace {

class KeyedList : public ::testing::Test {
protected:
    // Has to run before any insert: the list makes its items through the factory, and with an
    // unregistered list ID an insert returns null and adds nothing.
    void SetUp() override { testlist::registerTestItem(); }

    // A list holding one item per value, in order.
    void fill(std::initializer_list<int> values)
    {
        // The source dies at the end of each turn, which is fine because the list keeps an item of
        // its own. A failed ASSERT_NE leaves only this helper, and the calling test carries on.
        for (int v : values) {
            CTestItem source(v);
            ASSERT_NE(list.insert(0, &source), nullptr);
        }
    }
    // Walks with first and next instead of by position, so a broken link between items shows up as
    // missing or misplaced values.
    std::vector<int> values()
    {
        std::vector<int> out;
        for (CListItem* item = list.first(); item != nullptr; item = list.next(item)) {
            out.push_back(valueOf(item));
        }
        return out;
    }
    // The position must be inside the list: itemAt returns null past the end, and the result is
    // used unchecked.
    uint32_t keyAt(uint16_t position) { return list.itemAt(position)->getKey(); }

    CKeyedListObj list{testlist::kTestListID, 0, CDeviceID(0x01000000u)};
};

TEST_F(KeyedList, NewListIsEmptyWithoutOwner)
{
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.itemAt(0), nullptr);
    EXPECT_EQ(list.getOwner(), nullptr);
    EXPECT_EQ(list.getChangeCount(), 0u);
    EXPECT_NE(list.getMutex(), nullptr);
}

// Where an insert lands and what it does to keys and the change counter.
TEST_F(KeyedList, InsertPositions)
{
    struct Case {
        const char* what;
        int keyOf;  // position whose key is passed; -1 passes 0, -2 a key no item has
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"key 0 appends", -1, {1, 2, 3, 9}},
        {"before the second item", 1, {1, 9, 2, 3}},
        {"before the first item", 0, {9, 1, 2, 3}},
        {"foreign key appends", -2, {1, 2, 3, 9}},
    };
    // Each case starts from a new list of 1, 2, 3, whose three inserts bring the change counter to
    // 3. The insert under test makes it 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKeyedListObj fresh(testlist::kTestListID, 0, CDeviceID(0x01000000u));
        for (int v : {1, 2, 3}) {
            CTestItem s(v);
            fresh.insert(0, &s);
        }
        // Turns keyOf into a key. With keyOf 1 it is the key of value 2, so 9 lands in front of it
        // and the list reads 1, 9, 2, 3.
        uint32_t key = c.keyOf >= 0 ? fresh.itemAt(static_cast<uint16_t>(c.keyOf))->getKey()
                                    : (c.keyOf == -1 ? 0u : 0xFFFFFFF0u);
        CTestItem source(9);
        source.setKey(0x7777u);  // the source's key is not taken over
        CListItem* made = fresh.insert(key, &source);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, &source);
        EXPECT_NE(made->getKey(), 0u);
        EXPECT_NE(made->getKey(), 0x7777u);
        EXPECT_EQ(fresh.findItem(made->getKey()), made);
        EXPECT_EQ(fresh.getChangeCount(), 4u);
        std::vector<int> got;
        for (CListItem* it = fresh.first(); it != nullptr; it = fresh.next(it)) got.push_back(valueOf(it));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(KeyedList, FreshKeysAreUniqueAndNullSourceMakesEmptyItem)
{
    // Without a source there is nothing to copy, so the item keeps the value it was built with,
    // which reads as 0.
    list.insert(0, nullptr);
    fill({5, 6});
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(valueOf(list.first()), 0);
    EXPECT_NE(keyAt(0), keyAt(1));
    EXPECT_NE(keyAt(1), keyAt(2));
    EXPECT_NE(keyAt(0), keyAt(2));
    // The count is one past the last valid position.
    EXPECT_EQ(list.itemAt(static_cast<uint16_t>(list.count())), nullptr);
}

TEST_F(KeyedList, ModifyKeepsKeyAndRefusesMissingKeyOrNullSource)
{
    fill({1, 2});
    const uint32_t key = keyAt(1);
    CTestItem source(42);
    source.setKey(0x5555u);
    EXPECT_TRUE(list.modify(key, &source));
    EXPECT_EQ(valueOf(list.findItem(key)), 42);
    EXPECT_EQ(list.findItem(key)->getKey(), key);
    // Two inserts and one modify. The two refused calls that follow must leave the counter at 3.
    EXPECT_EQ(list.getChangeCount(), 3u);

    EXPECT_FALSE(list.modify(0xFFFFFFF0u, &source));
    EXPECT_FALSE(list.modify(key, nullptr));
    EXPECT_EQ(list.getChangeCount(), 3u);
    EXPECT_EQ(values(), (std::vector<int>{1, 42}));

    CKeyedListObj empty(testlist::kTestListID, 0, CDeviceID());
    EXPECT_FALSE(empty.modify(key, &source));
}

TEST_F(KeyedList, RemoveAndClearMoveTheCounter)
{
    fill({1, 2, 3});
    list.remove(keyAt(1));
    EXPECT_EQ(values(), (std::vector<int>{1, 3}));
    // Three inserts and one removal make 4. Removing a key that is not in the list changes nothing
    // and is not counted.
    EXPECT_EQ(list.getChangeCount(), 4u);
    list.remove(0xFFFFFFF0u);
    EXPECT_EQ(list.getChangeCount(), 4u);

    fill({4});
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
    // The insert of 4 counts as the fifth change, and clearing three items counts as one more.
    // Clearing an already empty list is no change.
    EXPECT_EQ(list.getChangeCount(), 6u);
    list.clear();
    EXPECT_EQ(list.getChangeCount(), 6u);
}

TEST_F(KeyedList, WalkingEdges)
{
    fill({1, 2, 3});
    CTestItem stranger(7);
    EXPECT_EQ(list.prev(list.first()), nullptr);
    EXPECT_EQ(list.next(list.last()), nullptr);
    // An item that is not in the list gives different answers in the two directions: next returns
    // null, but prev returns the last item.
    EXPECT_EQ(list.next(&stranger), nullptr);
    EXPECT_EQ(list.prev(&stranger), list.last());
    EXPECT_EQ(valueOf(list.prev(list.last())), 2);
    EXPECT_EQ(valueOf(list.next(list.first())), 2);

    // The order lives in the items: a copy of a listed item is in no list,
    // an item of another list is not this one's, and an item given another's
    // contents keeps its place.
    CTestItem copy(*static_cast<CTestItem*>(list.first()));
    EXPECT_EQ(list.next(&copy), nullptr);
    EXPECT_EQ(list.prev(&copy), list.last());
    CKeyedListObj other(testlist::kTestListID, 1, CDeviceID(0x01000000u));
    CTestItem source(9);
    CListItem* foreign = other.insert(0, &source);
    EXPECT_EQ(list.next(foreign), nullptr);
    *static_cast<CTestItem*>(list.first()) = *static_cast<CTestItem*>(list.last());
    // The first item now holds 3, yet the walk still passes all three places, so the assignment
    // copied the value and not the links.
    EXPECT_EQ(values(), (std::vector<int>{3, 2, 3}));
}

TEST_F(KeyedList, ReindexRestoresLookups)
{
    fill({1, 2});
    const uint32_t k0 = keyAt(0);
    const uint32_t k1 = keyAt(1);
    // The qualified name calls the base class version in place of the keyed list's own clear. The
    // items stay in their order, and reindex can rebuild the lookup from them with their old keys.
    list.CListObj::clear();  // the index alone is lost
    EXPECT_EQ(list.findItem(k0), nullptr);
    list.reindex();
    EXPECT_EQ(valueOf(list.findItem(k0)), 1);
    EXPECT_EQ(valueOf(list.findItem(k1)), 2);
}

// A batch goes to the end in its order, each item the list's own with a
// fresh key; a batch with one item the list cannot take is taken not at all.
TEST_F(KeyedList, AppendTakesTheWholeBatchOrNothing)
{
    fill({1, 2});
    const uint32_t before = list.getChangeCount();
    std::vector<std::unique_ptr<CListItem>> batch;
    for (int v : {7, 8, 9}) batch.push_back(std::make_unique<CTestItem>(v));
    // The raw pointer is kept because append empties the batch. It stays valid, as the list takes
    // over this very object and makes no copy.
    CListItem* seven = batch[0].get();
    EXPECT_EQ(list.append(batch), 3u);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 7, 8, 9}));
    EXPECT_GT(list.getChangeCount(), before);
    // Starts at the first appended item, so its key is also compared with that of value 2, which
    // was there before. The fresh keys rise along the list.
    for (uint16_t i = 2; i < 5; ++i) {
        CListItem* item = list.itemAt(i);
        EXPECT_EQ(list.findItem(item->getKey()), item);
        EXPECT_EQ(item->getOwner(), &list);
        EXPECT_GT(item->getKey(), keyAt(uint16_t(i - 1)));
    }
    EXPECT_EQ(list.prev(seven), list.itemAt(1));
    list.remove(seven->getKey());
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 8, 9}));

    // An item type belonging to a different list ID. Its overrides do nothing and exist only so
    // that the class can be instantiated.
    struct OtherList : public CListItemOf<OtherList, kLIDNames> {
        void copyFrom(const CListItem&) override {}
        uint32_t getStreamSize() const override { return 0; }
        uint32_t streamDataIn(const uint8_t*, uint32_t) override { return 0; }
        uint32_t streamDataOut(uint8_t*, uint32_t) override { return 0; }
    };
    CKeyedListObj elsewhere(testlist::kTestListID, 1, CDeviceID(0x01000000u));
    // Three reasons for refusal, one per turn: an item of the wrong type, a null entry, and an
    // item that already has another list as its owner. A good item always stands first, so a list
    // that appended until it met the bad one would show an extra 5.
    for (int refused = 0; refused < 3; ++refused) {
        SCOPED_TRACE(refused);
        std::vector<std::unique_ptr<CListItem>> bad;
        bad.push_back(std::make_unique<CTestItem>(5));
        if (refused == 0) bad.push_back(std::make_unique<OtherList>());
        if (refused == 1) bad.push_back(nullptr);
        if (refused == 2) {
            bad.push_back(std::make_unique<CTestItem>(6));
            bad.back()->setOwner(&elsewhere);
        }
        const uint32_t changes = list.getChangeCount();
        EXPECT_EQ(list.append(bad), 0u);
        // A refused batch stays with the caller, with both of its entries.
        EXPECT_EQ(bad.size(), 2u);
        EXPECT_EQ(values(), (std::vector<int>{1, 2, 8, 9}));
        EXPECT_EQ(list.getChangeCount(), changes);
    }
}

TEST(KeyedListFactory, UnregisteredListIDAddsNothing)
{
    CKeyedListObj list(999, 0, CDeviceID());
    testsupport::StdoutCapture capture;
    EXPECT_EQ(list.insert(0, nullptr), nullptr);
    EXPECT_EQ(capture.text(), "CListItemFactory unregistered ListID 999\n");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getChangeCount(), 0u);
}

TEST(ListObjBase, ModifyRefusesAndInsertIndexesTheItemItself)
{
    // The walking functions are stubs, which leaves insert, findItem, modify and remove as the
    // base class has them.
    class CBareList : public CListObj {
    public:
        using CListObj::CListObj;
        CListItem* first() override { return nullptr; }
        CListItem* next(CListItem*) override { return nullptr; }
        CListItem* prev(CListItem*) override { return nullptr; }
        CListItem* last() override { return nullptr; }
        CListItem* itemAt(uint16_t) override { return nullptr; }
        int32_t count() override { return 0; }
        bool isEmpty() override { return true; }
    };
    CBareList list(1, 2, CDeviceID());
    CTestItem item(3);
    // Unlike the keyed list, the base makes no copy: it gives the caller's item a fresh key, files
    // that same object under it and returns it. The key 12345 is not taken over.
    EXPECT_EQ(list.insert(12345, &item), &item);
    EXPECT_NE(item.getKey(), 0u);
    EXPECT_EQ(list.findItem(item.getKey()), &item);
    // Refused even though the key is present and the source is not null.
    EXPECT_FALSE(list.modify(item.getKey(), &item));
    EXPECT_EQ(list.insert(0, nullptr), nullptr);
    // The item is declared after the list and so is destroyed before it. The removal takes it out
    // of the index while it still exists.
    list.remove(item.getKey());
    EXPECT_EQ(list.findItem(item.getKey()), nullptr);
}

}  // namespace
