/*
 * Checks how frame identifiers grow tier by tier, how a message is routed by the tier at a given
 * depth, and what CFrameMsg holds when new, after a reset and when its logical sender is worked
 * out. Errors are reported on std::cout, so a test opens a StdoutCapture before the call and
 * compares the captured text afterwards. Routing runs against a small container whose children
 * return fixed results, which makes the returned code show who handled the message. The last test
 * reports from two threads at once and compares the stream's flags before and after.
 */
#include "api/cpi/FrameMsg.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Copies the fixed tier array into a vector, so that one EXPECT_EQ compares all the tiers and
// prints them when they differ.
std::vector<uint16_t> tiers(const CFrameID& id)
{
    return std::vector<uint16_t>(id.mTier, id.mTier + kFrameIDTiers);
}

// Builds a chain of children from the root, where step d adds the tier number d + 1. A depth of 2
// gives 1:2:3:0:0:0:0, and a depth of 0 gives back the root.
CFrameID atDepth(uint16_t depth)
{
    CFrameID id;
    for (uint16_t d = 1; d <= depth; ++d) {
        id = CFrameID(id, static_cast<uint16_t>(d + 1));
    }
    return id;
}

TEST(FrameID, Children)
{
    CFrameID root;
    EXPECT_EQ(tiers(root), (std::vector<uint16_t>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(root.mDepth, 0);

    CFrameID child(root, 5);
    EXPECT_EQ(tiers(child), (std::vector<uint16_t>{1, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(child.mDepth, 1);

    CFrameID flagged = root;
    flagged.mFlag = 3;
    // The flag has to pass through two generations, not just from a parent to its direct child.
    EXPECT_EQ(CFrameID(CFrameID(flagged, 2), 4).mFlag, 3);

    // Depth 6 is the deepest that fits: the root takes tier 0, so six children fill the seven
    // tiers.
    const CFrameID deepest = atDepth(6);
    EXPECT_EQ(tiers(deepest), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));

    StdoutCapture out;
    // One child too many: the depth still counts up to 7, but the new number 9 is stored nowhere
    // and the tiers stay those of the parent.
    CFrameID beyond(deepest, 9);
    EXPECT_EQ(beyond.mDepth, 7);
    EXPECT_EQ(tiers(beyond), tiers(deepest));
    CFrameID further(beyond, 9);
    EXPECT_EQ(further.mDepth, 8);
    EXPECT_EQ(tiers(further), tiers(deepest));
    // A corrupt depth does not wrap round to the root.
    CFrameID corrupt = root;
    // Adding one to 0xFFFF in 16 bits would give 0, the root's depth, so the depth is expected to
    // stay at 0xFFFF.
    corrupt.mDepth = 0xFFFF;
    CFrameID below(corrupt, 9);
    EXPECT_EQ(below.mDepth, 0xFFFF);
    EXPECT_EQ(below.mTier[0], 1);
    // The capture was opened before the first oversized child, so this text is the sum of all
    // three constructions in their order.
    EXPECT_EQ(out.text(),
              "ERROR: CFrameID tier depth out of bounds\n"
              "ERROR: CFrameID tier depth out of bounds\n"
              "ERROR: tier depth is out of bounds\n"
              "ERROR: CFrameID tier depth out of bounds\n"
              "ERROR: tier depth is out of bounds\n");
}

// A routing target that answers with a fixed result, by which a test case recognises it.
struct Child {
    uint32_t result;
    int calls = 0;
    uint32_t deliver(CFrameMsg&)
    {
        ++calls;
        return result;
    }
};

// A container routing on tierDepth with children 1 and 3 present (2 missing).
struct Container {
    // The two children and the container's own handler return three different codes. With equal
    // codes a message sent to the wrong one would go unnoticed.
    Child one{kIOCEventSuccess};
    Child three{kIOCSuccess};
    // The index is the tier number. Slot 0 is null because tier 0 means the container itself,
    // while the null in slot 2 is the missing child.
    Child* children[4] = {nullptr, &one, nullptr, &three};
    int selfCalls = 0;

    uint32_t deliver(CFrameMsg& msg, uint16_t tierDepth)
    {
        // The name passed here turns up in the error texts as CTestContainer::deliver(), and the 4
        // is the number of slots in the table, so tier 4 is the first one outside it.
        return routeFrameMsg(msg, tierDepth, "CTestContainer", children, 4, [this](CFrameMsg&) {
            ++selfCalls;
            return uint32_t(kIOCProcessMsgOpNotSupported);
        });
    }
};

// One routing case: tier is the number placed at tierDepth in the target, and text is the whole
// error report expected, empty when the route must be silent.
struct RouteCase {
    const char* what;
    uint16_t tierDepth;
    uint16_t tier;
    uint32_t opType;
    uint32_t result;
    const char* text;
};

TEST(FrameMsgRouting, RouteByTier)
{
    const RouteCase cases[] = {
        {"own tier 0 is the container", 1, 0, kIOCOpTypeSetParam, kIOCProcessMsgOpNotSupported, ""},
        {"a child", 1, 1, kIOCOpTypeSetParam, kIOCEventSuccess, ""},
        {"another child", 1, 3, kIOCOpTypeSetParam, kIOCSuccess, ""},
        {"a missing child", 1, 2, kIOCOpTypeSetParam, kIOCTargetPointerNULL,
         "ERROR: Message target pointer NULL CTestContainer::deliver()\n"
         "DID = kDIDMEKeyer00012a, PID = fa0, FID=1:2:0:0:0:0:0:\n"},
        {"beyond the children", 1, 4, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCTestContainer::deliver()\n"
         "DID = kDIDMEKeyer00012a, PID = fa0, FID=1:4:0:0:0:0:0:\n"},
        {"a register beyond the children is silent", 1, 4, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, ""},
        {"depth 6 routes on tier 6", 6, 3, kIOCOpTypeSetParam, kIOCSuccess, ""},
        {"deeper than the tree handles it itself", 7, 1, kIOCOpTypeSetParam, kIOCProcessMsgOpNotSupported,
         "ERROR: tier depth is out of bounds\n"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new container and message for each case, so that no tier set by an earlier case is
        // left in the target.
        Container container;
        CFrameMsg msg;
        // At depth 7 there is no tier to set, and writing mTier[7] would run past the array, so
        // the number goes to tier 1 instead.
        msg.mTargetFID.mTier[c.tierDepth < kFrameIDTiers ? c.tierDepth : 1] = c.tier;
        msg.mTargetDID = CDeviceID(0x0800012Au);
        // 4000 is fa0 in hexadecimal, which is how the expected reports show it.
        msg.mPID = 4000;
        msg.mOpType = c.opType;
        StdoutCapture out;
        EXPECT_EQ(container.deliver(msg, c.tierDepth), c.result);
        // The identifier's text form leaves later numbers decimal.
        std::cout << 10 << std::endl;
        // If the report had left the stream in hexadecimal, the 10 written above would appear as
        // "a".
        EXPECT_EQ(out.text(), std::string(c.text) + "10\n");
    }
}

TEST(FrameMsg, UnsupportedOpType)
{
    StdoutCapture out;
    EXPECT_EQ(framemsg::reportUnsupportedOpType("CFrFeatureTest"), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureTest::processMsg() called with un-supported optype.\n");
}

TEST(FrameMsg, ResultNames)
{
    const char* const names[] = {
        "kIOCFail", "kIOCSuccess", "kIOCTargetNotResolved", "kIOCTargetPointerNULL",
        "kIOCTargetTIDOutOfBounds", "kIOCDeliverOpNotSupported", "kIOCProcessMsgOpNotSupported",
        "kIOCOpTypeNotSupported", "kIOCParamPIDNotInFeature", "kIOCActionBlocked", "kIOCRegisterSubMapOnly",
        "kIOCEventSuccess", "kIOCReturnTypeAll",
    };
    // The code is the index into the table, so this also pins the numeric value of each result: a
    // code inserted in the middle would shift the names behind it.
    for (uint32_t code = 0; code < 13; ++code) {
        EXPECT_STREQ(getIOCResultName(code), names[code]);
    }
    EXPECT_STREQ(getIOCResultName(13), "???");
    EXPECT_STREQ(getIOCResultName(0xFFFFFFFFu), "???");
}

TEST(FrameMsg, NewAndReset)
{
    CFrameMsg msg;
    EXPECT_EQ(msg.mTargetFID, CFrameID());
    EXPECT_FALSE(msg.mTargetDID.isValid());
    EXPECT_FALSE(msg.mSenderDID.isValid());
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0u);
    EXPECT_EQ(msg.mCPID, -1);
    EXPECT_EQ(msg.mOpType, 0u);

    int data = 0;
    const CFrameID target(CFrameID(), 3);
    msg.mTargetFID = target;
    msg.mSourceFID = CFrameID(CFrameID(), 4);
    msg.mTargetDID = CDeviceID(0x08000001u);
    msg.mSenderDID = CDeviceID(0x02000001u);
    msg.mLogicalSenderDID = CDeviceID(0x02000002u);
    msg.mPID = 4000;
    msg.mCPID = 3;
    msg.mArg[5] = 9;
    msg.mText = "text";
    msg.mCustomData = &data;
    // The address of a plain int serves for the typed pointers too, since the test only compares
    // them and never reads through them.
    msg.mXmlElement = reinterpret_cast<CNVXmlNodeRef*>(&data);
    msg.mSetData = reinterpret_cast<CPISetData*>(&data);
    msg.mListData = reinterpret_cast<CListChange*>(&data);
    msg.mReturnData = &data;
    msg.mDataType = kMsgDataListData;
    msg.mTextType = kMsgTextPayload;
    msg.mOpType = kIOCOpTypeSetList;
    msg.mCustomAction = 12;
    msg.mRouteLocal = 1;
    msg.mResolveTarget = 1;
    msg.mHandlerStatus = 1;
    EXPECT_EQ(msg.getListData(), reinterpret_cast<CListChange*>(&data));
    EXPECT_EQ(msg.getStringData(), "text");

    msg.reset();
    // A reset keeps the addressing and the description of the payload: target, source, XML
    // element, data type, text type and custom action. Senders, parameter numbers, arguments,
    // text, the other pointers, the operation and the routing flags go back to their initial
    // values.
    EXPECT_EQ(msg.mTargetFID, target);
    EXPECT_EQ(msg.mSourceFID.mTier[1], 4);
    EXPECT_EQ(msg.getTargetDID().getIDValue(), 0x08000001u);
    EXPECT_FALSE(msg.mSenderDID.isValid());
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0u);
    EXPECT_EQ(msg.mPID, 0);
    EXPECT_EQ(msg.mCPID, -1);
    EXPECT_EQ(msg.mArg[5], 0u);
    EXPECT_EQ(msg.mText, "");
    EXPECT_EQ(msg.mCustomData, nullptr);
    EXPECT_EQ(msg.mSetData, nullptr);
    EXPECT_EQ(msg.mListData, nullptr);
    EXPECT_EQ(msg.mReturnData, nullptr);
    EXPECT_EQ(msg.mXmlElement, reinterpret_cast<CNVXmlNodeRef*>(&data));
    EXPECT_EQ(msg.mDataType, kMsgDataListData);
    EXPECT_EQ(msg.mTextType, kMsgTextPayload);
    EXPECT_EQ(msg.mCustomAction, 12);
    EXPECT_EQ(msg.mOpType, 0u);
    EXPECT_EQ(msg.mRouteLocal, 0);
    EXPECT_EQ(msg.mResolveTarget, 0);
    EXPECT_EQ(msg.mHandlerStatus, 0);

    // List data only when the data type says so.
    msg.mListData = reinterpret_cast<CListChange*>(&data);
    msg.mDataType = kMsgDataSetData;
    EXPECT_EQ(msg.getListData(), nullptr);
}

TEST(FrameMsg, LogicalSender)
{
    struct Case {
        uint32_t logical;
        uint32_t sender;
        uint32_t result;
        const char* text;
    };
    // The result is the logical sender, the sender, or a mix of both. In the second case 0x12 and
    // 0x30 give 0x132: the logical 1 moves up to bits 8-11, the sender's 3 stays in bits 4-7 and
    // the logical 2 stays lowest. The last pair has no rule, so it is reported and the logical
    // sender is returned.
    const Case cases[] = {
        {0x08000012u, 0x08000034u, 0x08000012u, ""},
        // M/E 2 with bits 4-7 = 1, partition sender with bits 4-7 = 3.
        {0x02000012u, 0x03000030u, 0x03000132u, ""},
        {0x6E100000u, 0x18100005u, 0x18100005u, ""},
        {0x7D000000u, 0x43000002u, 0x43000002u, ""},
        // The still-store input bus's sublevel, which the master E-MEM knows
        // by its own identifier.
        {0x7D000001u, 0x8C0432E1u, 0x8C0432E1u, ""},
        {0x02000012u, 0x1B000001u, 0x02000012u,
         "ERROR: CFrameMsg::getLogicalSenderDID kDIDME000012 kDIDSource000001\n"},
    };
    for (const Case& c : cases) {
        CFrameMsg msg;
        msg.mLogicalSenderDID = CDeviceID(c.logical);
        msg.mSenderDID = CDeviceID(c.sender);
        StdoutCapture out;
        EXPECT_EQ(msg.getLogicalSenderDID().getIDValue(), c.result) << std::hex << c.logical;
        EXPECT_EQ(out.text(), c.text);
    }
}

}  // namespace

// Threads that deliver to a missing target report it at the same time: the
// report leaves the shared stream's format as it was, so no thread's output
// changes another's (a race the thread sanitizer sees otherwise).
TEST(FrameMsg, TargetReportsFromTwoThreadsLeaveTheStreamsFormat)
{
    CFrameMsg msg;
    // A value with a letter in its hexadecimal form, so that the search for "2a" below fails if
    // the report prints decimal 42.
    msg.mPID = 0x2A;
    testsupport::StdoutCapture out;
    // Taken before the second thread starts, while nothing else is changing the stream.
    const std::ios_base::fmtflags before = std::cout.flags();
    auto report = [&] {
        for (int i = 0; i < 200; ++i) framemsg::reportTargetPointerNull(msg, "Test");
    };
    std::thread other(report);
    report();
    // Both the flags and the captured text are looked at only after the join, when no thread is
    // still writing.
    other.join();
    EXPECT_EQ(std::cout.flags(), before);
    EXPECT_NE(out.text().find("PID = 2a, FID="), std::string::npos);
}
