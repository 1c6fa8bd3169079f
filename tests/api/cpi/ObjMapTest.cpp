/*
 * Drives an ObjMap through registration, removal, lookup and the dispatch of set, get, event and
 * list messages, with recorder objects that note which handler was reached. A refused duplicate or
 * a failed removal shows up as a printed line, so those tests start capturing standard output
 * before the calls they check. Dispatch tests fill a message with a PID and a device, hand it to
 * the map and compare both the answer and the recorder's call text. The list tests share a fixture
 * that registers one keyed list with its owner and starts from the items 1 and 2.
 */
#include "api/cpi/ObjMap.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/cpi/KeyedListObj.h"
#include "nv/PIListData.h"
#include "tests/api/cpi/TestListItem.h"
#include "tests/api/cpi/TestRecorder.h"
#include "tests/support/TestSupport.h"

using testlist::CTestItem;
using testparam::CRecorder;

namespace {

// The two identifiers differ by one, which lets a test show that the same PID under another device
// is a separate entry.
const CDeviceID kME(0x02000000u);   // kDIDME000000
const CDeviceID kME2(0x02000001u);  // kDIDME000001

class CListOwner : public CAppObj {
public:
    // The answer decides who carries out a modify: true means the owner took it and the map leaves
    // the list alone, false lets the map change the list itself.
    bool setList(CListObj*, CListChange*) override { return mTakes; }
    bool mTakes = false;
};

// The token goes into mSetCommand, from which processSetMessage picks the handler. Queries pass 0
// here.
CPISetData setData(uint16_t pid, const CDeviceID& did, uint32_t token)
{
    CPISetData data;
    data.mPID = pid;
    data.mDeviceID = did;
    data.mSetCommand = token;
    return data;
}

TEST(ObjMapRegister, ZeroPidIgnoredDuplicatesPrintedFirstKept)
{
    ObjMap map;
    // first and second share PID 4000 so that they compete for one entry, and zero carries PID 0,
    // which is dropped without a printed line.
    CRecorder zero(0), first(4000), second(4000), other(4001);
    CAppObj owner, event1, event2;
    CKeyedListObj list1(5, 2, kME), list2(5, 2, kME);

    testsupport::StdoutCapture capture;
    map.registerObj(kME, &zero, nullptr);
    map.registerObj(kME, &first, nullptr);
    map.registerObj(kME, &second, nullptr);
    // A private registration competes for the same entry as registerObj, which explains the second
    // of the two identical lines below. The PID is printed in hex, so 4000 appears as fa0.
    map.registerPrivateObj(kME, &second, nullptr);
    map.registerObj(kME2, &second, nullptr);  // same PID, another identifier
    map.registerFeatureObj(kME, &other, &owner);
    map.registerFeatureObj(kME, &second, &owner);
    map.registerEvent(kME.getIDValue(), &event1);
    map.registerEvent(kME.getIDValue(), &event2);
    map.registerList(&list1, &owner);
    map.registerList(&list2, nullptr);
    EXPECT_EQ(capture.text(),
              "ObjMap::Dup Object, DID: kDIDME000000, PID: fa0\n"
              "ObjMap::Dup Object, DID: kDIDME000000, PID: fa0\n"
              "ObjMap::Dup Feature Object, DID: kDIDME000000, PID: fa0\n"
              "ObjMap::Dup Event, DID: kDIDME000000\n"
              "ObjMap::registerList duplicate object (5, 2 .....\n");

    // The three are PID 4000 under each of the two devices and the feature PID 4001. The dropped
    // zero and the refused duplicates add nothing.
    EXPECT_EQ(map.objectCount(), 3u);
    EXPECT_EQ(map.find(0, kME.getIDValue(), 0), nullptr);
    EXPECT_EQ(map.find(4000, kME.getIDValue(), 0), &first);
    EXPECT_EQ(map.find(4000, kME2.getIDValue(), 0), &second);
    // A feature entry yields its owner; the parameter query the object.
    EXPECT_EQ(map.find(4001, kME.getIDValue(), 0), &owner);
    EXPECT_EQ(map.getAppParamObject(4001, kME.getIDValue(), 0), &other);
    EXPECT_EQ(map.findEventObj(kME.getIDValue()), &event1);
    EXPECT_EQ(map.findList(5, 2, kME, static_cast<uint32_t>(-1)), &list1);
    EXPECT_EQ(list1.getOwner(), &owner);
    EXPECT_EQ(list2.getOwner(), nullptr);
}

TEST(ObjMapRegister, EmptyMapAndUnregister)
{
    ObjMap map;
    EXPECT_EQ(map.find(4000, 0, 0), nullptr);
    EXPECT_EQ(map.findEventObj(0), nullptr);
    EXPECT_EQ(map.findList(1, 0, kME, 0), nullptr);

    CRecorder param(4000);
    CAppObj event;
    CKeyedListObj list(7, 1, kME);
    map.registerObj(kME, &param, nullptr);
    map.registerEvent(kME.getIDValue(), &event);
    map.registerList(&list, nullptr);

    testsupport::StdoutCapture capture;
    // 0xFFFF reports that nothing was removed, 1 that an entry was. PID 0 fails silently, so the
    // first expected line belongs to the second removal of PID 4000.
    EXPECT_EQ(map.unregisterObj(0, kME), 0xFFFF);
    EXPECT_EQ(map.unregisterObj(4000, kME), 1);
    EXPECT_EQ(map.unregisterObj(4000, kME), 0xFFFF);
    EXPECT_EQ(map.unregisterEvent(kME.getIDValue()), 1);
    EXPECT_EQ(map.unregisterEvent(kME.getIDValue()), 0xFFFF);
    EXPECT_EQ(map.unregisterList(&list), 1);
    EXPECT_EQ(map.unregisterList(&list), 0xFFFF);
    EXPECT_EQ(capture.text(),
              "The object PID: fa0DID  : kDIDME000000  not found to unregister.\n"
              "The (Event) object DID  : kDIDME000000  not found to unregister\n"
              "The (list) object ListID: 7  List #: 1  not found to unregister\n");
    EXPECT_EQ(map.objectCount() + map.eventCount() + map.listCount(), 0u);
}

TEST(ObjMapRegister, ListsOrderByListIdAsSignedThenNumberThenDevice)
{
    ObjMap map;
    CKeyedListObj a(5, 0, kME), b(-1, 3, kME), c(0, 0, kME2), d(0, 0, kME), e(0, 1, kME);
    for (CListObj* l : {static_cast<CListObj*>(&a), static_cast<CListObj*>(&b), static_cast<CListObj*>(&c),
                        static_cast<CListObj*>(&d), static_cast<CListObj*>(&e)}) {
        map.registerList(l, nullptr);
    }
    std::vector<CListObj*> order;
    map.forEachList([&](CListObj* l) { order.push_back(l); });
    // List ID -1 comes first, so IDs compare as signed; as an unsigned number it would be the
    // largest and come last. d, c and e share ID 0: number 0 goes before number 1, and between d
    // and c the lower device goes first.
    EXPECT_EQ(order, (std::vector<CListObj*>{&b, &d, &c, &e, &a}));
}

TEST(ObjMapSet, DispatchTable)
{
    struct Case {
        uint32_t token;
        const char* call;  // "" when refused
    };
    // Tokens 4 and 10 both end in the factory default. The refused tokens are gaps between the
    // valid ones, plus 11 just above them.
    const Case cases[] = {{0, "abs"},      {1, "rel"},     {2, "detent"}, {4, "default"}, {10, "default"},
                          {8, "toggle"},   {3, ""},        {5, ""},       {9, ""},        {11, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // A fresh map and recorder for each token keep mCalls down to the one call under test.
        ObjMap map;
        CRecorder param(4000);
        map.registerObj(kME, &param, nullptr);
        CPISetData data = setData(4000, kME, c.token);
        testsupport::StdoutCapture capture;
        const int16_t result = map.processSetMessage(&data);
        const std::string out = capture.text();
        EXPECT_EQ(param.mCalls, c.call);
        if (*c.call != '\0') {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(result, -1);
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // prefix test that leaves the rest of the message open.
            EXPECT_EQ(out.rfind("Error: invalid msgToken in CPLProcessSetMessage::processMsg\n", 0), 0u) << out;
        }
    }
}

TEST(ObjMapSet, UnregisteredAndFeatureEntries)
{
    ObjMap map;
    CRecorder param(4000), owner(1), featureParam(4002);
    map.registerObj(kME, &param, nullptr);
    map.registerFeatureObj(kME, &featureParam, &owner);

    testsupport::StdoutCapture capture;
    // PID 4000 exists under kME but not under kME2, and 4001 exists under neither. An unknown
    // target gives -1 without a printed line, unlike a bad token.
    CPISetData wrongDevice = setData(4000, kME2, 0);
    CPISetData wrongPid = setData(4001, kME, 0);
    EXPECT_EQ(map.processSetMessage(&wrongDevice), -1);
    EXPECT_EQ(map.processSetMessage(&wrongPid), -1);
    EXPECT_EQ(map.processSetMessage(nullptr), -1);
    EXPECT_EQ(map.processGetMessage(&wrongPid), -1);
    EXPECT_EQ(capture.text(), "");

    // The lookup of a feature PID yields the owner, so the relative set runs there and the
    // parameter that holds PID 4002 sees no call.
    CPISetData toOwner = setData(4002, kME, 1);
    EXPECT_EQ(map.processSetMessage(&toOwner), 0);
    EXPECT_EQ(owner.mCalls, "rel");
    EXPECT_EQ(featureParam.mCalls, "");

    param.mValue = 1234;
    // The query travels both ways: the map finds the parameter by PID and device, and the value
    // comes back in the same data object.
    CPISetData query = setData(4000, kME, 0);
    EXPECT_EQ(map.processGetMessage(&query), 0);
    EXPECT_EQ(query.getUInt16(), 1234);
    EXPECT_EQ(param.mCalls, "get");
}

TEST(ObjMapEvent, RoutedByDevice)
{
    ObjMap map;
    CRecorder target(1);
    map.registerEvent(kME.getIDValue(), &target);
    CpiEventData event;
    event.mEventID = 63;
    // Events are keyed by device alone. The event ID plays no part in the choice of target and
    // reaches it unchanged.
    event.mDeviceID = kME2;
    EXPECT_EQ(map.processEventMessage(&event), -1);
    EXPECT_EQ(map.processEventMessage(nullptr), -1);
    event.mDeviceID = kME;
    EXPECT_EQ(map.processEventMessage(&event), 0);
    EXPECT_EQ(target.mCalls, "event");
    EXPECT_EQ(target.mEventID, 63);
}

class ObjMapList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the item factory a class for the test list ID. For an ID that has none the factory
        // prints a line and the change carries no item.
        testlist::registerTestItem();
        map.registerList(&list, &owner);
        for (int v : {1, 2}) {
            CTestItem s(v);
            // Key 0 appends, so the list reads 1, 2. s ends with each pass, so the list has to
            // hold an item of its own.
            list.insert(0, &s);
        }
    }
    int32_t apply(int32_t command, uint32_t key, int value, int32_t listID = testlist::kTestListID)
    {
        CpiListData data(listID, 0, kME, command, static_cast<int32_t>(key));
        // A negative value means that the message gets no test item, as remove and clear need
        // none.
        if (value >= 0) data.setItem(new CTestItem(value));
        return map.processListMessage(&data);
    }
    std::vector<int> values()
    {
        std::vector<int> out;
        for (CListItem* i = list.first(); i != nullptr; i = list.next(i)) out.push_back(testlist::valueOf(i));
        return out;
    }

    // The map works on the addresses of owner and list, so all three are fixture members that last
    // for the whole test.
    ObjMap map;
    CListOwner owner;
    CKeyedListObj list{testlist::kTestListID, 0, kME};
};

TEST_F(ObjMapList, ChangesAppliedUnderTheListMutex)
{
    const uint32_t second = list.itemAt(1)->getKey();
    // The key names the item to insert in front of: 9 lands before the item 2.
    EXPECT_EQ(apply(kListCmdInsert, second, 9), 0);
    EXPECT_EQ(values(), (std::vector<int>{1, 9, 2}));
    // A modify keeps the key of the item it replaces, which is why the remove further down can
    // still use the same key to take out the 5.
    EXPECT_EQ(apply(kListCmdModify, second, 5), 0);
    EXPECT_EQ(values(), (std::vector<int>{1, 9, 5}));
    EXPECT_EQ(apply(kListCmdModify, 0xFFFFFFF0u, 5), -1);
    EXPECT_EQ(apply(kListCmdRemove, second, -1), 0);
    EXPECT_EQ(values(), (std::vector<int>{1, 9}));
    // Removing an unknown key answers 0, while modifying one above answers -1.
    EXPECT_EQ(apply(kListCmdRemove, 0xFFFFFFF0u, -1), 0);
    // 0 and 5 are not list commands and are refused.
    EXPECT_EQ(apply(0, 0, -1), -1);
    EXPECT_EQ(apply(5, 0, -1), -1);
    EXPECT_EQ(apply(kListCmdClear, 0, -1), 0);
    EXPECT_TRUE(list.isEmpty());
    // The mutex was given back each time.
    ASSERT_EQ(WaitForSingleObject(list.getMutex(), 0), WAIT_OBJECT_0);
    ReleaseMutex(list.getMutex());
}

TEST_F(ObjMapList, OwnerTakesModifyAndBadInput)
{
    const uint32_t first = list.itemAt(0)->getKey();
    const uint32_t changes = list.getChangeCount();
    owner.mTakes = true;
    // The answer is 0 although the list keeps its values and its change count, because the owner
    // reported the change as taken.
    EXPECT_EQ(apply(kListCmdModify, first, 8), 0);
    EXPECT_EQ(values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.getChangeCount(), changes);
    owner.mTakes = false;

    // A list whose ID has no item class: the changes carry no item.
    CKeyedListObj foreign(999, 0, kME);
    map.registerList(&foreign, nullptr);
    testsupport::StdoutCapture capture;
    EXPECT_EQ(apply(kListCmdInsert, 0, -1, 999), -1);
    EXPECT_EQ(apply(kListCmdModify, first, -1, 999), -1);
    EXPECT_EQ(map.processListMessage(nullptr), -1);
    // The list is looked up before the factory is asked, so the unknown ID 1234 adds no line to
    // the captured text.
    EXPECT_EQ(apply(kListCmdInsert, 0, 3, 1234), -1);  // unknown list
    // The insert asks the factory twice: for the data's item and the list's.
    EXPECT_EQ(capture.text(), "CListItemFactory unregistered ListID 999\n"
                              "CListItemFactory unregistered ListID 999\n"
                              "CListItemFactory unregistered ListID 999\n");
    EXPECT_TRUE(foreign.isEmpty());
    EXPECT_EQ(values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.getChangeCount(), changes);
}

}  // namespace
