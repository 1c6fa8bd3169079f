// List subscriptions through a suite's issue manager, cycle by cycle: the
// change entries a panel receives for edits of a real keyed list of name
// items, byte for byte after the message header; how requests make items;
// forced issues, short writes and write errors; a list another thread holds;
// an item too large for a message.
#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ObjMap.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItemsResources.h"
#include "nv/PIListData.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "nv/ListItems.h"
#include "nv/ListItemsBasic.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;
using issuetest::Entry;
using issuetest::FakeConn;
using issuetest::listPayload;
using issuetest::be32;
using issuetest::messages;

// The device, list number and list ID here form the lookup key of the lists under test. The trace
// prints this device as 0x1000001, without the leading zero.
constexpr uint32_t kDev = 0x01000001u;
constexpr uint16_t kNumber = 2;
constexpr int16_t kFarID = 40;  // a list ID without a name

// Stands in for the object map that the issue manager asks for lists. A list can be found only
// after a test has entered it under its ID, number and device.
struct ListAccess : ObjMapBase {
    std::map<std::tuple<uint16_t, uint16_t, uint32_t>, CListObj*> lists;
    // The fourth argument is ignored. Unknown keys give null, which is how a request entry ends up
    // as an item without a list.
    CListObj* getAppObjectByKeys(uint16_t id, uint16_t number, uint32_t did, uint32_t) override {
        auto it = lists.find({id, number, did});
        return it == lists.end() ? nullptr : it->second;
    }
};

// Joins two 16-bit reads, high word first, so it reads back what be32 writes.
uint32_t getU32(const uint8_t* p) { return uint32_t(rdp::getU16(p)) << 16 | rdp::getU16(p + 2); }

// The payload after the header, whose type and length are checked.
Bytes payloadOf(const Bytes& message) {
    // EXPECT does not leave the function, so the size is tested again below. Without that return,
    // a message under 12 bytes would be read past its end.
    EXPECT_GE(message.size(), 12u);
    if (message.size() < 12) return {};
    EXPECT_EQ(rdp::getU16(message.data() + 2), 16u);
    // The length field counts the payload alone: a message of 40 bytes must carry 28 here.
    EXPECT_EQ(rdp::getU16(message.data() + 6), message.size() - 12);
    return Bytes(message.begin() + 12, message.end());
}

// The entries of a list message; the message must carry the list's fields.
std::vector<Entry> entriesOf(const Bytes& message, uint16_t* count = nullptr) {
    // The payload starts with 16 bytes of fields, among them the entry count at 6, the list ID at
    // 8 and the list number at 10. Each entry follows as key (4 bytes), next key (4), op (2), data
    // length (2) and then its data.
    const Bytes p = payloadOf(message);
    std::vector<Entry> out;
    if (p.size() < 16) return out;
    const uint16_t n = rdp::getU16(p.data() + 6);
    if (count) *count = n;
    EXPECT_EQ(rdp::getU16(p.data() + 8), uint16_t(kLIDNames));
    EXPECT_EQ(rdp::getU16(p.data() + 10), kNumber);
    size_t at = 16;
    // Stops early when the next 12-byte entry head does not fit, so a count larger than the real
    // content gives fewer entries than *count. Callers compare the two to notice this.
    for (uint16_t i = 0; i < n && at + 12 <= p.size(); ++i) {
        Entry e{rdp::getU16(p.data() + at + 8), getU32(p.data() + at), getU32(p.data() + at + 4), {}};
        const size_t length = rdp::getU16(p.data() + at + 10);
        // The data is cut at the end of the payload, so a wrong length cannot read beyond it. The
        // following step still adds the full length, which then ends the loop.
        e.data.assign(p.begin() + long(at + 12), p.begin() + long(std::min(p.size(), at + 12 + length)));
        out.push_back(e);
        at += 12 + length;
    }
    return out;
}

// One request entry is 8 bytes: list ID, list number, device, high byte first. Several are joined
// with cat to ask for several lists at once.
Bytes request(int16_t listID, uint16_t number, uint32_t device) {
    return cat(cat(be16(uint16_t(listID)), be16(number)), be32(device));
}

// Builds subscribe and unsubscribe requests alike, differing in Data and in the action, which is 2
// by default and 1 in the unsubscriptions below. The default sub of 7 must agree with the 7 in
// expected(), and together with control point 12 it gives the "[12, 7]" of the trace.
template <class Data = CpiSubscriptionData>
Data listRequest(const Bytes& entries, uint16_t sub = 7, uint16_t action = 2) {
    Data d;
    d.mTag1 = sub;
    d.mTag2 = 0xAB;
    d.mTag3 = 4;
    d.mRequestKind = action;
    d.mListFlag = 0;
    d.mControlPoint = 12;
    d.setBlock(entries.data(), static_cast<uint32_t>(entries.size()));
    return d;
}

struct ListSubs : ::testing::Test {
    // Declared before mgr because members are built in this order and mgr's constructor is handed
    // the address of access.
    ListAccess access;
    CIssueMgr mgr{0, &access};
    CKeyedListObj names{kLIDNames, kNumber, CDeviceID(kDev)};
    FakeConn a, b;
    std::map<std::string, uint32_t> keys;  // by the name the item was made with

    void SetUp() override {
        registerListItemPrototypes();
        access.lists[{uint16_t(kLIDNames), kNumber, kDev}] = &names;
    }
    // Without a name in before, the key passed is 0 and the item goes to the end of the list. A
    // before name that was never added makes keys.at throw.
    void add(const std::string& name, const std::string& before = "") {
        CListItemNames source;
        source.setName(name.c_str());
        CListItem* item = names.insert(before.empty() ? 0 : keys.at(before), &source);
        ASSERT_NE(item, nullptr);
        // The key is kept even after the item is removed, so that a delete entry can still be
        // worked out from the name.
        keys[name] = item->getKey();
    }
    // The map keeps the first name as its index: after rename("B", "Bee") the item is still looked
    // up as "B".
    void rename(const std::string& name, const std::string& to) {
        CListItemNames source;
        source.setName(to.c_str());
        ASSERT_TRUE(names.modify(keys.at(name), &source));
    }
    // Queues the request and nothing more; the node and its items appear when the next cycle()
    // runs HandleSubs.
    void subscribe(FakeConn& c, const Bytes& entries = request(kLIDNames, kNumber, kDev)) {
        CpiSubscriptionData d = listRequest(entries);
        mgr.queueSubscribeRequest(&c, &d);
    }
    // Requests are handled before issues are generated, so a subscription queued beforehand gets
    // its first update within the same cycle.
    void cycle() {
        mgr.HandleSubs();
        mgr.GenIssues();
    }
    // Empties the recorded writes as well, so the next take() returns just what was sent after
    // this one.
    std::vector<Bytes> take(FakeConn& c) {
        std::vector<Bytes> m = messages(c.writes);
        c.writes.clear();
        return m;
    }
    // Item data on the wire is the name followed by a NUL: "A" becomes the two bytes 41 00.
    static Bytes nameBytes(const std::string& name) {
        Bytes b(name.begin(), name.end());
        b.push_back(0);
        return b;
    }
    // The key must belong to an item still in the list, as the result of findItem is used
    // unchecked. Delete entries therefore never come through here.
    Bytes dataOf(uint32_t key) {
        return nameBytes(static_cast<CListItemNames*>(names.findItem(key))->getName());
    }
    // The whole list: clear, every item in order, end.
    std::vector<Entry> full() {
        // Each insert names the key of the item after it, 0 for the last. A list of A and B gives
        // clear, A with next B, B with next 0, end; an empty list gives clear and end.
        std::vector<Entry> e{{CListSubItem::kClear, 0, 0, {}}};
        for (CListItem* item = names.first(); item; item = names.next(item)) {
            CListItem* next = names.next(item);
            e.push_back({CListSubItem::kInsert, item->getKey(), next ? next->getKey() : 0, dataOf(item->getKey())});
        }
        e.push_back({CListSubItem::kEnd, 0, 0, {}});
        return e;
    }
    Bytes expected(const std::vector<Entry>& entries) { return listPayload(7, kLIDNames, kNumber, kDev, entries); }
    // Looks the node up with a request that has no entries. The result is null when the connection
    // has no node, which the write error test relies on.
    const CListSubNode* node(FakeConn& c) {
        return dynamic_cast<const CListSubNode*>(mgr.findNode(0, &c, listRequest(Bytes{})));
    }
};

// One edit of the list after the first update, and what the panel is sent.
struct Symbol {
    uint16_t op;
    std::string key, next;
};
// With sent empty and full false the case expects no message at all, not even one with an end
// entry.
struct MergeCase {
    const char* name;
    std::vector<std::string> initial;
    std::function<void(ListSubs&)> edit;
    std::vector<Symbol> sent;  // before the end entry; empty with full: the whole list
    bool full;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

struct ListMerge : ListSubs, ::testing::WithParamInterface<MergeCase> {};

TEST_P(ListMerge, SendsWhatChanged) {
    const MergeCase& c = GetParam();
    for (const std::string& n : c.initial) add(n);
    // The subscription comes after the initial items, so the first update is a complete list and
    // sets the state that the edit is compared with.
    subscribe(a);
    cycle();
    std::vector<Bytes> first = take(a);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(hex(payloadOf(first[0])), hex(expected(full())));
    c.edit(*this);
    cycle();
    std::vector<Bytes> second = take(a);
    if (c.sent.empty() && !c.full) {
        EXPECT_TRUE(second.empty());
    } else {
        std::vector<Entry> want;
        if (c.full) {
            want = full();
        } else {
            for (const Symbol& s : c.sent) {
                const uint32_t key = keys.at(s.key);
                const uint32_t next = s.next.empty() ? 0 : keys.at(s.next);
                // Inserts and changes carry the item's data; deletes carry none. The data is read
                // from the list after the edit, so ChangeOne expects "Bee" under the key of "B",
                // with next 0 although C follows.
                const bool data = s.op == CListSubItem::kInsert || s.op == CListSubItem::kChanged;
                want.push_back({s.op, key, next, data ? dataOf(key) : Bytes{}});
            }
            want.push_back({CListSubItem::kEnd, 0, 0, {}});
        }
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(hex(payloadOf(second[0])), hex(expected(want)));
    }
    // The records now follow the list: nothing more to send.
    const CListSubNode* n = node(a);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->getItems().size(), 1u);
    // The sent records must form the same chain of key and next key as the live list, also after a
    // change entry that went out with next 0.
    std::vector<std::pair<uint32_t, uint32_t>> records, items;
    for (const CSentItemRecord& r : n->getItems().front()->getSentItems()) records.push_back({r.mKey, r.mNextKey});
    for (CListItem* item = names.first(); item; item = names.next(item))
        items.push_back({item->getKey(), names.next(item) ? names.next(item)->getKey() : 0});
    EXPECT_EQ(records, items);
    // A further cycle without edits has to stay silent, which shows that the list's change was
    // consumed and not merely sent.
    cycle();
    EXPECT_TRUE(a.writes.empty());
}

using S = Symbol;
const uint16_t kIns = CListSubItem::kInsert, kChg = CListSubItem::kChanged, kDel = CListSubItem::kDeleted;

// Each case runs as its own test, named after the case, so the names have to be unique and free of
// spaces. touch() in the last case alters no item, yet the whole list is expected again.
INSTANTIATE_TEST_SUITE_P(
    Edits, ListMerge,
    ::testing::Values(
        MergeCase{"EmptyList", {}, [](ListSubs&) {}, {}, false},
        MergeCase{"Append", {"A", "B", "C"}, [](ListSubs& t) { t.add("D"); }, {S{kIns, "D", ""}}, false},
        MergeCase{"InsertInTheMiddle", {"A", "C"}, [](ListSubs& t) { t.add("B", "C"); }, {S{kIns, "B", "C"}}, false},
        MergeCase{"DeleteMiddle", {"A", "B", "C"}, [](ListSubs& t) { t.names.remove(t.keys.at("B")); },
                  {S{kDel, "B", ""}}, false},
        MergeCase{"DeleteLast", {"A", "B", "C"}, [](ListSubs& t) { t.names.remove(t.keys.at("C")); },
                  {S{kDel, "C", ""}}, false},
        MergeCase{"ChangeOne", {"A", "B", "C"}, [](ListSubs& t) { t.rename("B", "Bee"); }, {S{kChg, "B", ""}}, false},
        MergeCase{"SeveralAtOnce", {"A", "B", "C", "D"},
                  [](ListSubs& t) {
                      // Three edits before a single cycle arrive in one message, and the expected
                      // entries follow the order of the list: A deleted, C changed, E inserted at
                      // the end.
                      t.names.remove(t.keys.at("A"));
                      t.rename("C", "Sea");
                      t.add("E");
                  },
                  {S{kDel, "A", ""}, S{kChg, "C", ""}, S{kIns, "E", ""}}, false},
        MergeCase{"ReplaceInPlace", {"A", "B", "C"},
                  [](ListSubs& t) {
                      // X is inserted before C and so takes B's place, leaving the item count at
                      // 3. This is expected to be answered with the whole list rather than a
                      // delete and an insert.
                      t.names.remove(t.keys.at("B"));
                      t.add("X", "C");
                  },
                  {}, true},
        MergeCase{"CountMovedWithoutDifference", {"A", "B"}, [](ListSubs& t) { t.names.touch(); }, {}, true}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// 100 inserts do not fit one message: each message starts with the list's
// fields and counts its own entries; the end entry is in the last.
TEST_F(ListSubs, ChangeSetLargerThanAMessage) {
    // Subscribing while the list is empty gets the clear and end out of the way, so the later
    // messages hold nothing but inserts and one end entry.
    subscribe(a);
    cycle();
    take(a);
    // Each name has 16 characters plus a NUL, so an entry takes 12 + 17 = 29 bytes and the hundred
    // take 2900, well over one message.
    for (int i = 0; i < 100; ++i) add("item number " + std::to_string(1000 + i));
    cycle();
    std::vector<Bytes> sent = take(a);
    ASSERT_GT(sent.size(), 1u);
    std::vector<Entry> all;
    for (size_t m = 0; m < sent.size(); ++m) {
        // The limit comes to 1024 bytes: the 12-byte header, 8 bytes up to the list ID, and 1004
        // for the remaining fields and the entries.
        EXPECT_LE(sent[m].size(), 12u + 8u + 1004u);
        uint16_t count = 0;
        std::vector<Entry> e = entriesOf(sent[m], &count);
        EXPECT_EQ(e.size(), count);
        for (size_t i = 0; i < e.size(); ++i)
            EXPECT_EQ(e[i].op == CListSubItem::kEnd, m + 1 == sent.size() && i + 1 == e.size());
        all.insert(all.end(), e.begin(), e.end());
    }
    // The 100 inserts and the single end entry.
    ASSERT_EQ(all.size(), 101u);
    CListItem* item = names.first();
    // Next keys are checked across message borders too: the last insert of one message points to
    // the first insert of the following one.
    for (size_t i = 0; i < 100; ++i, item = names.next(item)) {
        EXPECT_EQ(all[i].op, CListSubItem::kInsert);
        EXPECT_EQ(all[i].key, item->getKey());
        EXPECT_EQ(all[i].next, names.next(item) ? names.next(item)->getKey() : 0u);
        EXPECT_EQ(hex(all[i].data), hex(dataOf(item->getKey())));
    }
}

// Three entries make three items in order; one naming no list stays silent
// but counts. The trace names the list, or gives the number of one without
// a name.
TEST_F(ListSubs, RequestEntriesMakeItemsInOrder) {
    CKeyedListObj far{kFarID, 0, CDeviceID(kDev)};
    access.lists[{uint16_t(kFarID), 0, kDev}] = &far;
    // A global switch for the trace. It is turned off again right after the cycle, before the
    // first ASSERT that could leave the test, so later tests do not inherit it.
    gIssueMgrReporting = true;
    testsupport::StdoutCapture out;
    // The middle entry asks for list number 9, which access does not hold. It gets no trace line
    // but is included in "Total Subs = 3".
    subscribe(a, cat(cat(request(kLIDNames, kNumber, kDev), request(kLIDNames, 9, kDev)), request(kFarID, 0, kDev)));
    cycle();
    gIssueMgrReporting = false;
    EXPECT_EQ(out.text(),
              "[12, 7] List subs, ListID = kLIDNames, mListNumber = 2, device= 0x1000001\n"
              "[12, 7] List subs, ListID = 40, mListNumber = 0, device= 0x1000001\n"
              " Total Network Packets = 1 Total Subs = 3, in list = 1\n");
    const CListSubNode* n = node(a);
    ASSERT_NE(n, nullptr);
    std::vector<std::tuple<int32_t, uint16_t, bool>> items;
    for (const auto& item : n->getItems())
        items.emplace_back(item->getListID(), item->getListNumber(), item->getList() != nullptr);
    EXPECT_EQ(items, (std::vector<std::tuple<int32_t, uint16_t, bool>>{
                         {kLIDNames, kNumber, true}, {kLIDNames, 9, false}, {kFarID, 0, true}}));
    // One message for each list that was found, in request order, and none for number 9.
    std::vector<Bytes> sent = take(a);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hex(payloadOf(sent[0])), hex(expected(full())));
    EXPECT_EQ(hex(payloadOf(sent[1])),
              hex(listPayload(7, kFarID, 0, kDev, {{CListSubItem::kClear, 0, 0, {}}, {CListSubItem::kEnd, 0, 0, {}}})));
}

// A forced issue for one panel resends every panel's lists.
TEST_F(ListSubs, ForceIssueAllResendsOtherPanelsLists) {
    add("A");
    add("B");
    subscribe(a);
    subscribe(b);
    cycle();
    take(a);
    take(b);
    mgr.forceIssueAll(&a);
    cycle();
    for (FakeConn* c : {&a, &b}) {
        std::vector<Bytes> sent = take(*c);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(hex(payloadOf(sent[0])), hex(expected(full())));
    }
}

// A short write loses what the panel was sent: that panel's lists are sent
// whole next cycle, other panels' are not.
TEST_F(ListSubs, ShortWriteResendsThatConnectionsLists) {
    add("A");
    subscribe(a);
    subscribe(b);
    cycle();
    take(a);
    take(b);
    add("B");
    // The next write on this connection reports 5 bytes, less than even the message header, so the
    // insert of B counts as lost.
    a.answers = {5};
    cycle();
    // For b the insert of B went through, so its records are up to date and the following cycle
    // has nothing for it.
    take(a);
    take(b);
    cycle();
    std::vector<Bytes> again = take(a);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(hex(payloadOf(again[0])), hex(expected(full())));
    EXPECT_TRUE(b.writes.empty());
}

TEST_F(ListSubs, WriteErrorDropsTheConnectionsNode) {
    add("A");
    subscribe(a);
    subscribe(b);
    // The error hits the very first update of a. The node of b must survive it, which leaves one
    // active node.
    a.answers = {-1};
    testsupport::StdoutCapture out;
    cycle();
    EXPECT_EQ(mgr.getActiveCount(), 1u);
    EXPECT_EQ(node(a), nullptr);
    EXPECT_NE(out.text().find("*** CListSubNode::update() send error, clear subscriptions for this connection\n"),
              std::string::npos);
    cycle();
    // Nothing was taken from b in between, so this one message covers both cycles: b got its list
    // once and no repeat.
    EXPECT_EQ(take(b).size(), 1u);
}

// Another connection's unsubscription changes nothing; the node's own, or
// one of no connection, removes the items of that list.
TEST_F(ListSubs, UnsubscribeOnlyByItsOwnConnection) {
    CKeyedListObj far{kFarID, 0, CDeviceID(kDev)};
    access.lists[{uint16_t(kFarID), 0, kDev}] = &far;
    // The names list is requested twice on purpose: a single unsubscription must remove both
    // items, taking the count from 3 to 1.
    subscribe(a, cat(cat(request(kLIDNames, kNumber, kDev), request(kFarID, 0, kDev)), request(kLIDNames, kNumber, kDev)));
    cycle();
    // Gives 0 both for a node without items and for no node, so the last check holds whichever of
    // the two remains.
    auto count = [&] { return node(a) ? node(a)->getItems().size() : 0u; };
    ASSERT_EQ(count(), 3u);
    CpiUnsubscribeData names1 = listRequest<CpiUnsubscribeData>(request(kLIDNames, kNumber, kDev), 7, 1);
    mgr.unsubscribeItems(&b, &names1);
    EXPECT_EQ(count(), 3u);
    CpiUnsubscribeData param = names1;
    // The tag belongs to the match as well: with 3 instead of the 4 used when subscribing, nothing
    // is removed.
    param.mTag3 = 3;
    mgr.unsubscribeItems(&a, &param);
    EXPECT_EQ(count(), 3u);
    mgr.unsubscribeItems(&a, &names1);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(node(a)->getItems().front()->getListID(), kFarID);
    CpiUnsubscribeData far1 = listRequest<CpiUnsubscribeData>(request(kFarID, 0, kDev), 7, 1);
    mgr.unsubscribeItems(nullptr, &far1);
    EXPECT_EQ(count(), 0u);
}

// A list whose mutex another thread holds is skipped, never waited for, and
// sent once it is free.
TEST_F(ListSubs, HeldListIsSkippedThenSent) {
    subscribe(a);
    cycle();
    take(a);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        // Mutex ownership belongs to a thread, so the thread that waits for it must also release
        // it.
        const bool locked = WaitForSingleObject(names.getMutex(), INFINITE) == WAIT_OBJECT_0;
        // Set even if the lock failed, so the main thread does not wait for a signal that would
        // never come.
        held = true;
        while (!release) std::this_thread::yield();
        if (locked) ReleaseMutex(names.getMutex());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    // Made while the holder still owns the mutex; since release is set further down, this insert
    // must not wait for that mutex.
    add("A");
    cycle();
    EXPECT_TRUE(a.writes.empty());
    release = true;
    holder.join();
    cycle();
    std::vector<Bytes> sent = take(a);
    ASSERT_EQ(sent.size(), 1u);
    // The skipped cycle left the sent records alone, so what arrives is the insert of A and an end
    // entry, not a cleared and resent list.
    EXPECT_EQ(hex(payloadOf(sent[0])), hex(expected({{kIns, keys.at("A"), 0, dataOf(keys.at("A"))}, {4, 0, 0, {}}})));
}

// An item that streams to more than a message can hold goes without its
// data, keeping the chain of keys whole, and is reported once.
TEST_F(ListSubs, OversizedItemGoesWithoutItsData) {
    add("A");
    // With 12 bytes of header, 16 of list fields and 12 of entry head, a message of 1024 bytes
    // leaves 984 for data, too few for these 1000.
    add(std::string(999, 'x'));  // 1000 bytes with its NUL
    add("C");
    const uint32_t big = keys.at(std::string(999, 'x'));
    subscribe(a);
    testsupport::StdoutCapture out;
    cycle();
    // Makes the list go out whole a second time, so that the oversized item is met twice and the
    // single report can be checked.
    mgr.forceIssueAll(&a);
    cycle();
    std::vector<Bytes> sent = take(a);
    // A still points to the big item and the big item to C, so the order of the list can be
    // followed although the middle entry has no data.
    const std::vector<Entry> want = {{CListSubItem::kClear, 0, 0, {}},
                                     {kIns, keys.at("A"), big, nameBytes("A")},
                                     {kIns, big, keys.at("C"), {}},
                                     {kIns, keys.at("C"), 0, nameBytes("C")},
                                     {CListSubItem::kEnd, 0, 0, {}}};
    ASSERT_EQ(sent.size(), 2u);
    for (const Bytes& m : sent) EXPECT_EQ(hex(payloadOf(m)), hex(expected(want)));
    const std::string line = "*** CListSubItem: item " + std::to_string(big) + " of list 1, 2, device 0x1000001";
    const std::string text = out.text();
    EXPECT_NE(text.find(line), std::string::npos);
    // Equal first and last positions mean a single occurrence. They would also be equal if the
    // line were absent, which the check before this rules out.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

}  // namespace

namespace {

// A panel follows the master E-MEM's register names while another panel
// renames registers and learns them and a clear empties names: the
// subscription streams the items under the list's lock, which every writer
// takes too (run under ThreadSanitizer).
TEST(MasterNamesThreads, SubscriptionStreamsWhileNamesChange) {
    // This test does not use the ListSubs fixture, so it registers the prototypes itself.
    registerListItemPrototypes();
    std::unique_ptr<CFrFeatureMasterEMem> master;
    {
        testsupport::StdoutCapture quiet;
        master.reset(new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(0), CFrameID()));
    }
    const uint32_t device = master->getDID().getIDValue();
    ListAccess access;
    // The list belongs to the master and is entered under the master's own device ID, which the
    // request below has to repeat for the lookup to succeed.
    access.lists[{uint16_t(kLIDEMEMNames), 1, device}] = &master->getNamesList();
    CIssueMgr mgr{0, &access};
    FakeConn a;
    CpiSubscriptionData d = listRequest(request(int16_t(kLIDEMEMNames), 1, device));
    mgr.queueSubscribeRequest(&a, &d);
    std::atomic<bool> done{false};
    std::thread panel([&] {
        testsupport::StdoutCapture quiet;
        // Sixty renames go round registers 0 to 7, so the names of the same few items change
        // repeatedly while the other thread streams them. Registers 10 to 17 are learned on every
        // third pass, and the clear runs on every fifth.
        for (uint32_t i = 0; i < 60; ++i) {
            const uint32_t reg = i % 8;
            CpiListData edit(int32_t(kLIDEMEMNames), 1, master->getDID(), kListCmdModify, 0);
            auto* item = new CListItemEMEMNames();
            item->setRegNum(reg);
            item->setName(("Name" + std::to_string(i)).c_str());
            item->setComment("wide");
            edit.setItem(item);
            master->setList(nullptr, &edit);
            if (i % 3 == 0) master->learnRegister(CEMemReg(reg + 10, 0), false, 0.0f);
            if (i % 5 == 0) master->clearNameInfo(20, 30);
        }
        done = true;
    });
    size_t cycles = 0;
    // At least two cycles run even if the panel thread finishes first, so the subscription is
    // handled and followed up in any case.
    while (!done.load() || cycles < 2) {
        mgr.HandleSubs();
        mgr.GenIssues();
        ++cycles;
    }
    panel.join();
    // After the join no other thread can hold the list, so this cycle cannot be skipped for a held
    // lock and sends what the earlier ones left.
    mgr.HandleSubs();
    mgr.GenIssues();
    // How many messages go out depends on how the threads interleave, so the test asks just for
    // some; the data race check is left to ThreadSanitizer.
    EXPECT_FALSE(messages(a.writes).empty());
}

}  // namespace
