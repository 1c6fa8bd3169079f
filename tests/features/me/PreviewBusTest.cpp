// The suite's preview bus in the resource manager's tree: the shown source
// through its crosspoint binding, the rebinding message and the exchange of
// the preview state.
#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "tests/features/me/BusTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

class PreviewBusTest : public BusFixture {
protected:
    CFrFeaturePreviewBus& bus() { return *mRoot->getSuiteState(0)->getPreviewBus(); }
    uint16_t preview() { return static_cast<CParamUInt16*>(bus().getParamByPID(kPIDPreview, 0, -1))->get(); }
    // Through the root, on the preview bus's frame path.
    uint32_t send(CFrameMsg& msg) {
        msg.mTargetFID = bus().getFrameID();
        msg.mTargetDID = bus().getDID();
        msg.mRouteLocal = 1;
        return mRoot->deliver(msg);
    }
};

TEST_F(PreviewBusTest, ShowsThePreviewOrThePrioritySourceOfItsSuite) {
    EXPECT_EQ(bus().getVideoSource(), bus().remapSource(229));
    EXPECT_EQ(bus().getKeySource(), bus().remapSource(229));
    CPISetData on = boolSet(kPIDIsPvwPriActive, bus().getDID(), true);
    EXPECT_EQ(bus().setAbs(&on), 0);
    EXPECT_EQ(bus().getVideoSource(), bus().remapSource(240));
    EXPECT_EQ(bus().getKeySource(), bus().remapSource(240));
    // Logical 207 is M/E 2's output in either suite's aliases.
    CPISetData pri = sourceSet(kPIDPvwPri, bus().getDID(), 207);
    bus().setAbs(&pri);
    EXPECT_NE(bus().getVideoSource(), xptbus::kNoSource);
    EXPECT_EQ(bus().getVideoSource(), bus().remapSource(207));

    CPISetData unknown = boolSet(kPIDBusOnAir, bus().getDID(), true);
    EXPECT_EQ(bus().setRel(&unknown), 0xFFFF);
    EXPECT_EQ(bus().setAbs(&unknown), 0xFFFF);

    // Op 17 rebinds the crosspoint; a suite outside the two leaves it unbound.
    CFrameMsg rebind;
    rebind.mOpType = kIOCOpTypeSuiteAssignment;
    rebind.mArg[0] = 1;
    EXPECT_EQ(send(rebind), kIOCSuccess);
    EXPECT_EQ(bus().getXptSuite(), 1);
    EXPECT_EQ(bus().getVideoSource(), bus().remapSource(207));
    rebind.reset();
    rebind.mOpType = kIOCOpTypeSuiteAssignment;
    rebind.mArg[0] = 0;
    EXPECT_EQ(send(rebind), kIOCSuccess);
    EXPECT_EQ(bus().getXptSuite(), 0);
}

TEST_F(PreviewBusTest, ExchangesThePreviewState) {
    CPISetData on = boolSet(kPIDIsPvwPriActive, bus().getDID(), true);
    bus().setAbs(&on);
    CPreviewStateRecord record;
    record.mReserved = 0xA5A5A5A5u;
    CFrameMsg msg;
    msg.mOpType = CFrFeaturePreviewBus::kOpTypeExchangePreview;
    msg.mDataType = CFrFeaturePreviewBus::kMsgDataPreviewState;
    msg.mReturnData = &record;
    msg.mArg[0] = 12;
    msg.mArg[1] = 0;
    EXPECT_EQ(send(msg), kIOCSuccess);
    EXPECT_EQ(record.mPreview, 229);
    EXPECT_EQ(record.mPriorityActive, 1);
    EXPECT_EQ(record.mValid, 1);
    EXPECT_EQ(record.mReserved, 0xA5A5A5A5u);
    EXPECT_EQ(preview(), 12);
    EXPECT_EQ(bus().getVideoSource(), bus().remapSource(12));

    // The new values go through the limit step.
    msg.mArg[0] = 999;
    msg.mArg[1] = 1;
    EXPECT_EQ(send(msg), kIOCSuccess);
    EXPECT_EQ(record.mPreview, 12);
    EXPECT_EQ(record.mPriorityActive, 0);
    EXPECT_EQ(preview(), 250);

    // Without its record: the line, 0 and nothing changes (the root turns a
    // failed handling into its own answer, so the bus is asked directly).
    for (uint32_t dataType : {0u, CFrFeaturePreviewBus::kMsgDataPreviewState}) {
        CFrameMsg bad;
        bad.mOpType = CFrFeaturePreviewBus::kOpTypeExchangePreview;
        bad.mDataType = dataType;
        bad.mReturnData = dataType == 0 ? &record : nullptr;
        bad.mCustomAction = -3;
        bad.mArg[0] = 40;
        StdoutCapture out;
        EXPECT_EQ(bus().processMsg(bad), kIOCFail);
        EXPECT_EQ(out.text(), "ERROR: CFrFeaturePreviewBus::processMsg(), has a Bad Pointer with IOCOpType -3\n");
        EXPECT_EQ(preview(), 250);
    }
    CFrameMsg other;
    other.mOpType = kIOCOpTypeGetParamValue;
    StdoutCapture out;
    EXPECT_EQ(bus().processMsg(other), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "ERROR: CFrFeaturePreviewBus::processMsg() called with un-supported optype.\n");
}

}  // namespace
