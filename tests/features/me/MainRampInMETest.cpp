// The partitions' main ramps at work in an M/E: a panel's rate and auto
// transition move the primary ramp field by field through the M/E's field
// routine, and its end exchanges the partition's background buses and
// flips its flip-flopping wipe.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "hal/ReferenceStatus.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint32_t kME2 = 0x02000001u;

struct MEFixture : ::testing::Test {
    MEFixture() : me(std::make_unique<CFrFeatureME>(CDeviceID(kME2), CFrameID())) { gReferenceRate.store(60); }

    CMainRamp& ramp(int p) { return *me->getMainRamp(uint32_t(p)); }
    CFrFeatureBkgdBus& bus(int b) { return me->getBkgd(b)->getBus(); }
    // A panel's event to the M/E for the identifier (no data).
    void send(uint16_t eventID, const CDeviceID& target)
    {
        const uint32_t did = target.getIDValue();
        const std::vector<uint8_t> bytes = {uint8_t(eventID >> 8), uint8_t(eventID), 0, 0, uint8_t(did >> 24),
                                            uint8_t(did >> 16),    uint8_t(did >> 8), uint8_t(did)};
        CpiEventData event;
        event.streamDataIn(bytes.data(), uint32_t(bytes.size()));
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetFID = me->getFrameID();
        msg.mTargetDID = target;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &event;
        me->deliver(msg);
    }
    // A panel's set through the M/E's registry.
    void setFloat(uint16_t pid, const CDeviceID& did, float value)
    {
        CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
        set.setFloat(value);
        EXPECT_EQ(me->getObjMap().processSetMessage(&set), 0);
    }
    void setState(uint16_t pid, const CDeviceID& did, int16_t value)
    {
        CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
        set.setInt16(value);
        EXPECT_EQ(me->getObjMap().processSetMessage(&set), 0);
    }
    // A panel's auto transition of the primary partition at rate 0.5, run
    // through the field routine to its end and one field after.
    void runAutoTransition()
    {
        const CDeviceID primary = ramp(0).getDID();
        setFloat(kPIDAutoTransitionRate, primary, 0.5f);
        send(67, primary);
        ASSERT_TRUE(ramp(0).getAutoSM().getShared().getTransInProcess().get());
        int fields = 0;
        for (; ramp(0).getAutoSM().getShared().getTransInProcess().get() && fields < 100; ++fields)
            me->fieldRoutine();
        ASSERT_LT(fields, 100) << "the transition never ended";
        me->fieldRoutine();
    }

    std::unique_ptr<CFrFeatureME> me;
};

TEST_F(MEFixture, AnAutoTransitionRunsThroughTheFieldRoutineAndExchangesTheBuses)
{
    const CDeviceID primary = ramp(0).getDID();
    bus(0).getFrontSourceParam().set(5);
    bus(1).getFrontSourceParam().set(9);
    bus(2).getFrontSourceParam().set(11);
    bus(3).getFrontSourceParam().set(12);
    CFrFeatureTransWipe& wipe = *me->getTransition(0)->getTransWipe(0);
    wipe.getFlipFlop().set(true);
    wipe.getDirection().set(0);
    setState(kPIDTransitionType, primary, 1);
    setFloat(kPIDAutoTransitionRate, primary, 0.5f);
    ASSERT_EQ(ramp(0).getRateParam().getLatchedRate(), 0.5f);

    send(67, primary);
    ASSERT_NE(me->getObjMap().getAppParamObject(kPIDTransInProcess, primary.getIDValue(), 0), nullptr);
    EXPECT_TRUE(ramp(0).getAutoSM().getShared().getTransInProcess().get());
    int fields = 0;
    while (ramp(0).getAutoSM().getShared().getTransInProcess().get() && fields < 100) {
        me->fieldRoutine();
        ++fields;
        if (fields == 15) {
            EXPECT_FLOAT_EQ(ramp(0).getValue(), 0.5f);
        }
    }
    EXPECT_EQ(fields, 30);
    EXPECT_EQ(ramp(0).getValue(), 0.0f);
    EXPECT_EQ(ramp(0).getAutoSM().getState(), MainAutoSM::kInSync);
    EXPECT_EQ(bus(0).getFrontSource(), 9);
    EXPECT_EQ(bus(1).getFrontSource(), 5);
    EXPECT_EQ(wipe.getDirection().get(), 1);
    // The secondary partition's buses stay.
    EXPECT_EQ(bus(2).getFrontSource(), 11);
    EXPECT_EQ(bus(3).getFrontSource(), 12);
    // One end, one exchange.
    me->fieldRoutine();
    EXPECT_EQ(bus(0).getFrontSource(), 9);
}

// The end exchanges the pair whole: back sources too, the video settings
// (live without source memories, through the memories with them), and one
// change of the transition's completion flag.
TEST_F(MEFixture, AnAutoTransitionExchangesTheWholePair)
{
    for (const bool memories : {false, true}) {
        SCOPED_TRACE(memories ? "source memories" : "live settings");
        me = std::make_unique<CFrFeatureME>(CDeviceID(kME2), CFrameID());
        const CDeviceID primary = ramp(0).getDID();
        CFrFeatureBkgd& a = *me->getBkgd(0);
        CFrFeatureBkgd& b = *me->getBkgd(1);
        a.setSrcMemOn(memories);
        b.setSrcMemOn(memories);
        bus(0).getFrontSourceParam().set(5);
        bus(0).getBackSourceParam().set(6);
        bus(1).getFrontSourceParam().set(9);
        bus(1).getBackSourceParam().set(10);
        VidProcState pixelated;
        pixelated.mPixelatorEnable = true;
        a.getVideoProc().applyState(pixelated);
        RgbColorCorrectState bOn9;
        bOn9.mRedGain = 0.5f;
        b.loadColorSourceMemory(9, bOn9);
        CParamBool& complete = me->getTransition(0)->getTransitionComplete();
        const bool completeBefore = complete.get();
        const uint32_t completeSets = complete.getSetCount();
        setState(kPIDTransitionType, primary, 1);
        runAutoTransition();
        EXPECT_EQ(bus(0).getFrontSource(), 9);
        EXPECT_EQ(bus(0).getBackSource(), 10);
        EXPECT_EQ(bus(1).getFrontSource(), 5);
        EXPECT_EQ(bus(1).getBackSource(), 6);
        VidProcState videoA, videoB;
        a.getVideoProc().captureState(videoA);
        b.getVideoProc().captureState(videoB);
        // A's settings go with its source to B: exchanged live, or through
        // A's memory of that source.
        EXPECT_FALSE(videoA.mPixelatorEnable);
        EXPECT_TRUE(videoB.mPixelatorEnable);
        if (memories) {
            EXPECT_FLOAT_EQ(a.getColorState(9).mRedGain, 0.5f) << "A takes B's memory of its new source";
        }
        EXPECT_NE(complete.get(), completeBefore);
        EXPECT_EQ(complete.getSetCount(), completeSets + 1);
    }
}

// With flip-flop on, the end turns a wipe's direction by the type of the
// partition's own transition, that of its own main ramp (1 and 2 flip; a user
// transition, 5 to 10, does not), whatever the other partition's ramp names.
TEST_F(MEFixture, TheEndFlipsTheWipesByThePartitionsTransitionType)
{
    const struct {
        int16_t ownType;
        int16_t otherType;
        bool flipped;
    } rows[] = {{1, 0, true}, {2, 3, true}, {0, 1, false}, {3, 2, false}, {7, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "own ramp " << row.ownType << ", other ramp " << row.otherType);
        me = std::make_unique<CFrFeatureME>(CDeviceID(kME2), CFrameID());
        CFrFeatureTransition& transition = *me->getTransition(0);
        setState(kPIDTransitionType, ramp(0).getDID(), row.ownType);
        setState(kPIDTransitionType, ramp(1).getDID(), row.otherType);
        for (int w = 0; w < CFrFeatureTransition::kNumWipes; ++w) transition.getTransWipe(w)->getFlipFlop().set(true);
        CFrFeatureTransWipe& turned = *transition.getTransWipe(1);
        turned.getDirection().set(1);
        runAutoTransition();
        EXPECT_EQ(transition.getTransWipe(0)->getDirection().get(), row.flipped ? 1 : 0);
        EXPECT_EQ(turned.getDirection().get(), row.flipped ? 0 : 1);
    }
}

}  // namespace
