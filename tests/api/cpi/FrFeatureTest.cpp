/*
 * Checks how features answer frame messages. A message carries a tier path and an op type: each
 * container either passes it to the child named by the next tier or, at the end of the path,
 * handles it itself through its op table. Handlers then look up a parameter, list or event object
 * in the container's registry, and results come back as status codes, with some failures also
 * printed to stdout. The tests go from a bare feature to single handlers, then to a three-level
 * tree, and end with the deepest tier and the XML base class.
 */
#include "api/cpi/FrFeature.h"

#include <gtest/gtest.h>

#include <string>

#include "api/cpi/KeyedListObj.h"
#include "frame/runtime/MenuTree.h"
#include "nv/PIListData.h"
#include "tests/api/cpi/TestListItem.h"
#include "tests/api/cpi/TestRecorder.h"
#include "tests/support/TestSupport.h"

using testparam::CRecorder;

namespace {

const CDeviceID kME(0x02000000u);
const CDeviceID kKeyer(0x0A000012u);

// A console session that collects what a page prints.
class ConsoleText {
public:
    // The address of the text member travels as an integer context, and collect casts it back to
    // append to it. An instance must therefore stay where it was built. The io member is declared
    // last because its constructor takes the addresses of the other two, and members are built in
    // declaration order.
    ConsoleText() : io(&collect, nullptr, nullptr, reinterpret_cast<uintptr_t>(&text), 1, &tree) {}
    static bool collect(const char* t, uintptr_t context)
    {
        *reinterpret_cast<std::string*>(context) += t;
        return true;
    }
    CMenuTree tree;
    std::string text;
    CConsoleIO io;
};

// A container that routes as every concrete feature does: its children on
// its own tier, its own messages by op type.
class CTestContainer : public CFrFeatureContainer {
public:
    CTestContainer(const char* name, const CDeviceID& did, const CFrameID& fid) : CFrFeatureContainer(did, fid)
    {
        mName = name;
    }
    // Routing decides between a child and this object; the lambda is what runs when the path ends
    // here, so processMsg sees only messages meant for this container.
    uint32_t deliver(CFrameMsg& msg) override
    {
        return routeFrameMsg(msg, getTierDepth(), getName(), mChildren, kChildCount,
                             [this](CFrameMsg& m) { return processMsg(m); });
    }
    uint32_t processMsg(CFrameMsg& msg) override
    {
        struct Handler {
            uint32_t opType;
            uint32_t (CTestContainer::*handle)(CFrameMsg&);
        };
        // Maps op types to member functions. An op type that is not listed falls out of the loop
        // below and is reported as unsupported, which the tree test triggers with 30.
        static const Handler kHandlers[] = {
            {kIOCOpTypeRegister, &CTestContainer::processRegister},
            {kIOCOpTypeSetParam, &CTestContainer::setParamValue},
            {kIOCOpTypeSetList, &CTestContainer::setListValue},
            {kIOCOpTypeEvent, &CTestContainer::enjoyEvent},
        };
        for (const Handler& h : kHandlers) {
            if (h.opType == msg.mOpType) return (this->*h.handle)(msg);
        }
        return framemsg::reportUnsupportedOpType(getName());
    }
    // Tier numbers index the array directly, so slot 0 stays empty and the count is one more than
    // the highest child number. A tier of 3 is already out of bounds.
    static constexpr uint16_t kChildCount = 3;  // children 1 and 2
    // Plain pointers that are not owned: nothing here deletes them, and a null slot means that the
    // child is missing.
    CIOCMailBox* mChildren[kChildCount] = {nullptr, nullptr, nullptr};
};

class CPlainFeature : public CFrFeatureBase {
public:
    CPlainFeature(const char* name, const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid)
    {
        mName = name;
    }
};

CFrameID path(std::initializer_list<uint16_t> tiers)
{
    CFrameID fid;
    uint16_t depth = 0;
    for (uint16_t t : tiers) {
        // A new CFrameID already holds the root tier, so the first number is skipped rather than
        // appended. For {1, 3, 4} only 3 and 4 are added, giving 1.3.4 with depth 3. The first
        // number is not checked, so it should be written as 1.
        if (depth > 0) fid = CFrameID(fid, t);
        ++depth;
    }
    return fid;
}

// A bare feature has no ops: processMsg and deliver both refuse and print the same "deliver()"
// line, which starts with the feature's name or with nothing when that is empty. The call through
// the CIOCMailBox reference shows that the override is reached from the base type.
TEST(FrFeatureBase, DefaultsAndIdentity)
{
    CPlainFeature named("CFrFeatureChromaKeyer", kKeyer, path({1, 3, 4}));
    CPlainFeature unnamed("", kME, CFrameID());
    CFrameMsg msg;
    testsupport::StdoutCapture capture;
    EXPECT_EQ(named.processMsg(msg), kIOCProcessMsgOpNotSupported);
    EXPECT_EQ(unnamed.processMsg(msg), kIOCProcessMsgOpNotSupported);
    EXPECT_EQ(named.deliver(msg), kIOCDeliverOpNotSupported);
    CIOCMailBox& box = named;
    EXPECT_EQ(box.deliver(msg), kIOCDeliverOpNotSupported);
    EXPECT_EQ(capture.text(),
              "ERROR: CFrFeatureChromaKeyer::deliver() called with no defined ops\n"
              "ERROR: ::deliver() called with no defined ops\n"
              "ERROR: CFrFeatureChromaKeyer::deliver() called with no defined ops\n"
              "ERROR: CFrFeatureChromaKeyer::deliver() called with no defined ops\n");

    EXPECT_EQ(unnamed.getTierDepth(), 1);
    EXPECT_EQ(named.getTierDepth(), 3);
    EXPECT_EQ(named.getDID(), kKeyer);
    EXPECT_EQ(named.processRegister(msg), kIOCSuccess);
    // Registration answers inside the message itself: the feature writes its own device identifier
    // over the target identifier.
    EXPECT_EQ(msg.mTargetDID, kKeyer);

    ConsoleText root, deep;
    EXPECT_TRUE(unnamed.runFeatureTests(root.io));
    EXPECT_EQ(root.text, "\nDevice ID: 0x2000000\t FrameID: 1\nOther Feature Tests not supported for this feature\n");
    EXPECT_TRUE(named.printIdentity(deep.io));
    EXPECT_EQ(deep.text, "Device ID: 0xa000012\t FrameID: 1.3.4\n");
}

class Container : public ::testing::Test {
protected:
    void SetUp() override
    {
        testlist::registerTestItem();
        // The same recorder is registered both as a settable object and as an event receiver, so
        // one object shows which route a message took.
        box.getObjMap().registerObj(kME, &param, nullptr);
        box.getObjMap().registerEvent(kME.getIDValue(), &param);
        box.getObjMap().registerList(&list, nullptr);
    }
    // Builds a set message that points at the caller's data instead of copying it, so the data
    // must outlive the message. The op type is left unset, because these tests call the handlers
    // directly and skip the op table.
    CFrameMsg setMsg(CPISetData& data, uint32_t token, uint16_t pid = 4000)
    {
        data.mPID = pid;
        data.mSetCommand = token;
        CFrameMsg msg;
        msg.mTargetDID = kME;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &data;
        return msg;
    }

    CTestContainer box{"CFrFeatureTest", kME, CFrameID()};
    CRecorder param{4000};
    CKeyedListObj list{testlist::kTestListID, 0, kME};
};

TEST_F(Container, SetParamValueTable)
{
    struct Case {
        uint32_t token;
        uint16_t pid;
        uint32_t result;
        const char* call;
        const char* printed;
    };
    const char* invalid = "Error: invalid msgToken CmdType in CFrFeatureTest::setParamValue\n";
    // Tokens 4 and 10 both lead to the default call, and 3, 7 and 11 have no command. The last row
    // uses a good token with an unregistered parameter number, which gives its own status and
    // prints nothing.
    const Case cases[] = {
        {0, 4000, kIOCSuccess, "abs", ""},           {1, 4000, kIOCSuccess, "rel", ""},
        {2, 4000, kIOCSuccess, "detent", ""},        {4, 4000, kIOCSuccess, "default", ""},
        {10, 4000, kIOCSuccess, "default", ""},      {8, 4000, kIOCSuccess, "toggle", ""},
        {3, 4000, kIOCFail, "", invalid},            {7, 4000, kIOCFail, "", invalid},
        {11, 4000, kIOCFail, "", invalid},           {0, 4001, kIOCParamPIDNotInFeature, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Without this, the first refused row would still show "toggle" from the row before it and
        // fail.
        param.mCalls.clear();
        CPISetData data;
        CFrameMsg msg = setMsg(data, c.token, c.pid);
        testsupport::StdoutCapture capture;
        EXPECT_EQ(box.setParamValue(msg), c.result);
        EXPECT_EQ(capture.text(), c.printed);
        EXPECT_EQ(param.mCalls, c.call);
    }
}

// A handler needs both the matching data type and a non-null pointer, and reports either fault
// with the same text. The wrongType message serves twice: setParamValue refuses its type tag
// although set data is present, while setListValue accepts the tag but finds no list pointer.
TEST_F(Container, MissingOrWrongDataIsRefused)
{
    CPISetData data;
    CFrameMsg wrongType = setMsg(data, 0);
    wrongType.mDataType = kMsgDataListData;
    CFrameMsg none;
    none.mDataType = kMsgDataSetData;
    CFrameMsg noList;
    noList.mDataType = kMsgDataListData;
    CFrameMsg noEvent;
    noEvent.mDataType = kMsgDataEventData;
    testsupport::StdoutCapture capture;
    EXPECT_EQ(box.setParamValue(wrongType), kIOCFail);
    EXPECT_EQ(box.setParamValue(none), kIOCFail);
    EXPECT_EQ(box.setListValue(noList), kIOCFail);
    EXPECT_EQ(box.setListValue(wrongType), kIOCFail);
    EXPECT_EQ(box.enjoyEvent(noEvent), kIOCFail);
    EXPECT_EQ(capture.text(),
              "ERROR: Unexpected null data ptr in CFrFeatureTest::setParamValue\n"
              "ERROR: Unexpected null data ptr in CFrFeatureTest::setParamValue\n"
              "ERROR: Unexpected null data ptr in CFrFeatureTest::setListValue\n"
              "ERROR: Unexpected null data ptr in CFrFeatureTest::setListValue\n"
              "ERROR: Unexpected null data ptr in CFrFeatureTest::enjoyEvent\n");
    EXPECT_EQ(param.mCalls, "");
}

TEST_F(Container, ListChangesAndEvents)
{
    CpiListData insert(testlist::kTestListID, 0, kME, kListCmdInsert, 0);
    CpiListData unknown(77, 0, kME, kListCmdInsert, 0);
    CFrameMsg msg;
    msg.mDataType = kMsgDataListData;
    msg.mListData = &insert;
    EXPECT_EQ(box.setListValue(msg), kIOCSuccess);
    EXPECT_EQ(list.count(), 1);
    msg.mListData = &unknown;
    EXPECT_EQ(box.setListValue(msg), kIOCFail);

    CpiEventData event;
    event.mEventID = 16;
    event.mDeviceID = kME;
    CFrameMsg ev;
    ev.mDataType = kMsgDataEventData;
    ev.mEventData = &event;
    // Events have a success code of their own, so callers cannot compare the result with
    // kIOCSuccess.
    EXPECT_EQ(box.enjoyEvent(ev), kIOCEventSuccess);
    EXPECT_EQ(param.mEventID, 16);
    // The message still points at this event, so changing the device here changes what the next
    // call looks up.
    event.mDeviceID = kKeyer;  // no event object for it
    EXPECT_EQ(box.enjoyEvent(ev), kIOCFail);
}

// Root (depth 0) -> child 2 (depth 1) -> grandchild 1 (depth 2); child 1 of
// the root is missing.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.mChildren[2] = &child;
        child.mChildren[1] = &grandchild;
        grandchild.getObjMap().registerObj(kKeyer, &param, nullptr);
    }
    uint32_t send(std::initializer_list<uint16_t> tiers, uint32_t opType)
    {
        // Starts from a fresh path so that tiers from a longer earlier path do not linger. The
        // tiers are then written straight into the array without a bounds check, so the list must
        // fit in mTier.
        msg.mTargetFID = CFrameID();
        uint16_t i = 0;
        for (uint16_t t : tiers) msg.mTargetFID.mTier[i++] = t;
        msg.mOpType = opType;
        return root.deliver(msg);
    }

    CTestContainer root{"Root", kME, CFrameID()};
    // The last tier of each frame identifier has to agree with the slot its object occupies in the
    // parent; here both are 2. The depth taken from the identifier tells a container which tier of
    // the path to read.
    CTestContainer child{"Child", CDeviceID(0x02000001u), CFrameID(CFrameID(), 2)};
    CTestContainer grandchild{"Grand", kKeyer, CFrameID(CFrameID(CFrameID(), 2), 1)};
    CRecorder param{4000};
    CPISetData data;
    CFrameMsg msg;
};

TEST_F(Tree, RoutesTierByTier)
{
    struct Case {
        std::initializer_list<uint16_t> tiers;
        uint32_t opType;
        uint32_t result;
        uint32_t answeredDID;  // the target identifier afterwards
        bool printed;
    };
    // For {1, 2, 1} the root reads 2 and passes the message to the child, the child reads 1 and
    // passes it to the grandchild, and there the path ends. Slot 1 of the root is null, while 3
    // and 9 lie past the array, so they yield different status codes.
    const Case cases[] = {
        {{1}, kIOCOpTypeRegister, kIOCSuccess, 0x02000000u, false},
        {{1, 2}, kIOCOpTypeRegister, kIOCSuccess, 0x02000001u, false},
        {{1, 2, 1}, kIOCOpTypeRegister, kIOCSuccess, 0x0A000012u, false},
        {{1, 1}, kIOCOpTypeRegister, kIOCTargetPointerNULL, 0xFFFFFFFFu, true},
        {{1, 3}, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, 0xFFFFFFFFu, false},
        {{1, 2, 9}, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds, 0xFFFFFFFFu, true},
        {{1, 2}, 30, kIOCOpTypeNotSupported, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tiers " << c.tiers.size() << " op " << c.opType);
        // The message is shared by all rows. Resetting the target proves that on a failed row
        // nobody answered, since the identifier then still reads 0xFFFFFFFF.
        msg.mTargetDID = CDeviceID();
        testsupport::StdoutCapture capture;
        EXPECT_EQ(send(c.tiers, c.opType), c.result);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), c.answeredDID);
        EXPECT_EQ(!capture.text().empty(), c.printed) << capture.text();
    }
}

TEST_F(Tree, SetReachesTheGrandchildsParameter)
{
    data.mPID = 4000;
    data.mSetCommand = kSetCmdAbs;
    msg.mTargetDID = kKeyer;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &data;
    EXPECT_EQ(send({1, 2, 1}, kIOCOpTypeSetParam), kIOCSuccess);
    EXPECT_EQ(param.mCalls, "abs");
    // The child has no such parameter.
    EXPECT_EQ(send({1, 2}, kIOCOpTypeSetParam), kIOCParamPIDNotInFeature);
}

// An object at depth 7 has no further tier to route by. It prints an error but still handles the
// message itself, so the result is success and the registration answer is filled in.
TEST(TreeDepth, DeepestObjectHandlesItselfAndReports)
{
    CFrameID fid;
    for (uint16_t d = 1; d <= kFrameIDMaxDepth; ++d) fid = CFrameID(fid, 1);
    CTestContainer deepest("Deep", kKeyer, fid);
    ASSERT_EQ(deepest.getTierDepth(), 7);
    CFrameMsg msg;
    msg.mTargetFID = fid;
    msg.mOpType = kIOCOpTypeRegister;
    testsupport::StdoutCapture capture;
    EXPECT_EQ(deepest.deliver(msg), kIOCSuccess);
    EXPECT_EQ(capture.text(), "ERROR: tier depth is out of bounds\n");
    EXPECT_EQ(msg.mTargetDID, kKeyer);
}

TEST(FrFeatureXmlBase, IdTextAndEmptyXmlOperations)
{
    const std::string empty;
    // With an empty name the identifier text is the device identifier in hex without leading
    // zeros, so 0x0A000012 becomes a000012.
    CFrFeatureXmlBase hex(CDeviceID(0x0A000012u), "BusLinkingConfig", empty);
    CFrFeatureXmlBase named(CDeviceID(0xFFu), CFrameID(CFrameID(), 4), "BusLinkingConfig", "SysConfig");
    EXPECT_EQ(hex.getIDText(), "a000012");
    EXPECT_EQ(hex.getTypeName(), "BusLinkingConfig");
    EXPECT_EQ(named.getIDText(), "SysConfig");
    EXPECT_EQ(named.getTierDepth(), 2);

    // The document is a shared singleton, so a new one is started to be sure that the root has no
    // children left by another test.
    CNVXmlDoc::instance().newDocument("FeatureTest");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    hex.writeXml(root);
    hex.readXml(root);
    hex.writeXml(CNVXmlNodeRef());
    EXPECT_FALSE(root.node().first_child());
}

}  // namespace
