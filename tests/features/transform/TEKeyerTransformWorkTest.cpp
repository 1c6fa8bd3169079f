// The keyer transform at work: its message routing, the linked softness
// sets, its answers to E-MEM, the production crop limits and the per-field
// warp-record fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

// M/E 2, keyer 1.
const CDeviceID kKeyerDID(0x08000012u);

// Answers the transform's questions about its keyer from two plain members, so a test can change
// an answer between two fields. With mInternal true, as it starts, option 1 is on; false turns
// options 1 and 2 off at the next field.
class FakeKeyer : public CKeyerPartitionIface {
public:
    bool usesInternalTransform() const override { return mInternal; }
    int16_t getLevelAssign() const override { return mLevel; }
    bool mInternal = true;
    int16_t mLevel = 0;
};

// Holds a transform without a whole M/E around it. The registry and the keyer are declared before
// te because members are destroyed in reverse order: the transform goes first, while the objects
// it was given still exist.
struct Fixture {
    ObjMap registry;
    FakeKeyer keyer;
    std::unique_ptr<CFrFeatureTEKeyerTransform> te;
    Fixture()
    {
        // The 11 in the frame identifier is the transform's own tier. toTier() builds its targets
        // below the same number, so the two must change together.
        te = std::make_unique<CFrFeatureTEKeyerTransform>(CDeviceID(0x90000012u), kKeyerDID,
                                                          CFrameID(CFrameID(), 11), nullptr, registry, nullptr,
                                                          nullptr, &keyer, nullptr);
    }
    // T has to be the parameter's own value type, such as int16_t for a mode and bool for a
    // switch. With another type, or a PID the transform does not have, the cast gives null, and
    // the result is dereferenced at once.
    template <class T>
    CParamBaseTemplate<T>& p(uint16_t pid)
    {
        return *dynamic_cast<CParamBaseTemplate<T>*>(te->findParam(pid));
    }
    // One field of action 0.
    const CWarpRecord& field()
    {
        // A changed parameter or keyer answer shows in the record only after this pair has run.
        // The returned reference is to the transform's one record, so a test that keeps it sees
        // each later field's values without fetching it again.
        te->syncInternalTransformOptions();
        te->fillWarpRecord();
        return *te->getWarpRecord();
    }
};

// Builds the path root, 11, tier. Tier 0 is the transform itself, 1 its matte, 2 to 5 its four
// lights and 6 the keyframe sublevel; from 7 up there is no target.
CFrameMsg toTier(uint16_t tier, uint32_t opType)
{
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = CFrameID(CFrameID(CFrameID(), 11), tier);
    return msg;
}

TEST(TEKeyerTransformWork, RoutingTable)
{
    Fixture f;
    CFrFeatureTEKeyerTransform& te = *f.te;
    // The message has no separator between "bounds" and the class name, and the comparison takes
    // it as printed.
    const std::string tidError = "ERROR: Message target TID out of boundsCFrFeatureTEKeyerTransform::deliver()\n";
    struct Case {
        uint16_t tier;
        uint32_t op;
        uint32_t result;
        uint32_t did;  // the register answer's identifier; 0: none
        std::string text;  // the start of what is printed
    } cases[] = {
        {0, kIOCOpTypeRegister, kIOCSuccess, te.getDID().getIDValue(), ""},
        {1, kIOCOpTypeRegister, kIOCSuccess, te.getMatte().getDID().getIDValue(), ""},
        {2, kIOCOpTypeRegister, kIOCSuccess, te.getLight(0).getDID().getIDValue(), ""},
        {5, kIOCOpTypeRegister, kIOCSuccess, te.getLight(3).getDID().getIDValue(), ""},
        {6, kIOCOpTypeRegister, kIOCSuccess, te.getSublevel()->getDID().getIDValue(), ""},
        {7, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, 0, ""},
        {7, 6, kIOCTargetTIDOutOfBounds, 0, tidError},
        {0xFFFF, 6, kIOCTargetTIDOutOfBounds, 0, tidError},
        {0, 6, kIOCOpTypeNotSupported, 0,
         "ERROR: CFrFeatureTEKeyerTransform::processMsg() called with un-supported '6' optype.\n"},
        {0, kIOCOpTypeAspectRatioChange, kIOCOpTypeNotSupported, 0,
         "ERROR: CFrFeatureTEKeyerTransform::processMsg() called with un-supported '23' optype.\n"},
    };
    // The transform is shared by all rows, while the message and the capture are new for each, so
    // one row's answer or output cannot pass for the next one's.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tier) + " op " + std::to_string(c.op));
        CFrameMsg msg = toTier(c.tier, c.op);
        testsupport::StdoutCapture out;
        EXPECT_EQ(te.deliver(msg), c.result);
        const std::string text = out.text();
        // Only the start of the output is compared, cut to the expected length. An empty
        // expectation would match any output this way, so the check after it demands silence for
        // those rows: a register request to tier 7 is refused without a word, where op 6 to the
        // same tier prints the error.
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        if (c.text.empty()) {
            EXPECT_EQ(text, "");
        }
        // deliver() answers a register request in the message itself, by writing the identifier of
        // the object found at that tier over mTargetDID.
        if (c.did != 0) {
            EXPECT_EQ(msg.mTargetDID.getIDValue(), c.did);
        }
    }
    // Tier 6 is the keyframe sublevel's, one tier below the transform: the
    // IOC-ready notice reaches it, and a tier below the sublevel is its own
    // out of bounds.
    EXPECT_EQ(te.getSublevel()->getFrameID(), CFrameID(CFrameID(CFrameID(), 11), 6));
    CFrameMsg ready = toTier(6, kIOCOpTypeIOCReadySet);
    EXPECT_EQ(te.deliver(ready), uint32_t(kIOCSuccess));
    CFrameMsg below = toTier(6, kIOCOpTypeRegister);
    // Appends one more tier, giving root, 11, 6, 1. The transform accepts tier 6 and passes the
    // message on, so the refusal comes from the sublevel.
    below.mTargetFID = CFrameID(below.mTargetFID, 1);
    EXPECT_EQ(te.deliver(below), uint32_t(kIOCTargetTIDOutOfBounds));
}

// The IOC-ready notice reaches the sublevel first; only an assigned one
// assigns the suite.
TEST(TEKeyerTransformWork, ReadyNoticeAssignsTheSuite)
{
    Fixture f;
    // A known start, different from the 1 expected later, so that an assignment can be seen.
    f.te->setSuite(0);
    CFrameMsg msg = toTier(0, kIOCOpTypeIOCReadySet);
    // mArg[2] is 1 in both deliveries; mArg[1] alone changes, so it decides whether the suite is
    // assigned. Both deliveries report success, and the return value therefore does not tell
    // whether an assignment took place.
    msg.mArg[1] = 0;
    msg.mArg[2] = 1;
    testsupport::StdoutCapture out;
    EXPECT_EQ(f.te->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(f.te->getSuite(), 0u);
    msg.mArg[1] = 1;
    EXPECT_EQ(f.te->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(f.te->getSuite(), 1u);
    // Releasing the suite leaves the number in place: getSuite() still gives 1 afterwards.
    f.te->releaseSuite(1);
    EXPECT_EQ(f.te->getSuite(), 1u);
    // Without a master E-MEM only the sublevel's own assignment reports.
    EXPECT_EQ(out.text().find("kIOCOpTypeIOCReadySet of EMemLevel failed"), std::string::npos);
    // The keyframe sublevel has no type of its own and registers with no
    // master: nothing is posted for it, so no master refuses it.
    EXPECT_EQ(out.text().find("CEMemSublevel::suite"), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("not in map"), std::string::npos) << out.text();
}

// Both softness values follow a set of either, through the M/E's registry;
// setToggle and other PIDs are not linked.
TEST(TEKeyerTransformWork, SoftnessLinkThroughTheRegistry)
{
    testsupport::StdoutCapture out;
    // A whole M/E is needed here because the sets go through its registry, as opposed to the
    // fixture's bare one.
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureTEKeyerTransform& te = me->getKeyer(1)->getTEChannel();
    // The sets are addressed with the keyer's identifier, not the transform's: the transform's
    // parameters are found under its keyer.
    const uint32_t did = me->getKeyer(1)->getDID().getIDValue();
    auto value = [&](uint16_t pid) { return dynamic_cast<CParamBaseTemplate<float>*>(te.findParam(pid))->get(); };
    // The set message lives on the stack for the length of this one call.
    auto send = [&](uint16_t pid, uint32_t command, float v) {
        CPISetData set(pid, did, command, true);
        set.setFloat(v);
        me->getObjMap().processSetMessage(&set);
    };
    send(kPIDTEShadowSoftness, kSetCmdAbs, 0.8f);
    EXPECT_FLOAT_EQ(value(kPIDTEShadowSoftness), 0.8f);
    EXPECT_FLOAT_EQ(value(kPIDTEGlowSoftness), 0.8f);
    // The relative set goes to the other PID of the pair on purpose: 0.8 - 0.3 gives 0.5, and both
    // values must land there whichever of them was addressed.
    send(kPIDTEGlowSoftness, kSetCmdRel, -0.3f);
    EXPECT_FLOAT_EQ(value(kPIDTEShadowSoftness), 0.5f);
    EXPECT_FLOAT_EQ(value(kPIDTEGlowSoftness), 0.5f);
    // Moves the pair away from 0.5 first. The factory default is 0.5 too, so without this step the
    // reset below would change nothing and prove nothing.
    send(kPIDTEGlowSoftness, kSetCmdAbs, 0.1f);
    send(kPIDTEGlowSoftness, 4, 0.0f);  // factory default
    EXPECT_FLOAT_EQ(value(kPIDTEShadowSoftness), 0.5f);
    EXPECT_FLOAT_EQ(value(kPIDTEGlowSoftness), 0.5f);

    // Calls the transform directly, past the registry. The partner still follows, so the link is
    // made in the transform's own setAbs(), and 0 is its success answer.
    CPISetData direct(kPIDTEShadowSoftness, did, kSetCmdAbs, true);
    direct.setFloat(0.25f);
    EXPECT_EQ(te.setAbs(&direct), 0u);
    EXPECT_FLOAT_EQ(value(kPIDTEGlowSoftness), 0.25f);
    // Another PID is the parameter's own (the blur is entered as itself).
    send(kPIDTEVideoBlur, kSetCmdAbs, 0.4f);
    EXPECT_FLOAT_EQ(value(kPIDTEVideoBlur), 0.4f);
    EXPECT_FLOAT_EQ(value(kPIDTEGlowSoftness), 0.25f);
}

// Sublevel identifier, level kind, E-MEM enable and debug text by M/E work
// buffer and keyer.
TEST(TEKeyerTransformWork, EMemAnswersByWorkBufferAndKeyer)
{
    testsupport::StdoutCapture out;
    // For keyers 0 to 3 the sublevel depends on the M/E alone, in steps of 16 from 135: M/E 2
    // gives 135 + 2 * 16 = 167 for its keyer 3. M/E 10 takes the next step after M/E 4, 215, and
    // is the one row with kind 2. M/E 5 and keyers 4 and 5 have no sublevel, shown as 255. The
    // numbers in the debug text count from one.
    struct Case {
        uint32_t me;
        int keyer;
        int32_t sublevel, kind;
        bool enabled;
        std::string debug;
    } cases[] = {
        {0, 0, 135, 0, true, "MEwb:1 log:1 iDPM1"}, {1, 2, 151, 0, true, "MEwb:2 log:2 iDPM3"},
        {2, 3, 167, 0, true, "MEwb:3 log:3 iDPM4"}, {3, 0, 183, 0, true, "MEwb:4 log:4 iDPM1"},
        {4, 1, 199, 0, false, "MEwb:5 log:5 iDPM2"}, {10, 0, 215, 2, true, "Channel iDPM1"},
        {5, 0, 255, 0, true, "MEwb:6 log:6 iDPM1"},  {2, 4, 255, 0, true, "MEwb:3 log:3 iDPM5"},
        {10, 5, 255, 0, true, "Channel iDPM6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.me) + " keyer " + std::to_string(c.keyer));
        // The low bits of the device identifier carry the M/E number, which is what the answers
        // are derived from.
        auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u | c.me), CFrameID(CFrameID(), 1));
        CFrFeatureTEKeyerTransform& te = me->getKeyer(c.keyer)->getTEChannel();
        EXPECT_EQ(te.getSublevelId(), c.sublevel);
        EXPECT_EQ(te.getLevelKind(), c.kind);
        EXPECT_EQ(te.isEMemEnabled(), c.enabled);
        // Starts with text in the string to show that getDebugText() replaces it and does not
        // append.
        std::string text = "old";
        te.getDebugText(text);
        EXPECT_EQ(text, c.debug);
        // 255 stands for no sublevel, and a caller then gets a null level, which it has to check
        // for.
        if (c.sublevel == 255) {
            EXPECT_EQ(te.getEMemLevel(), nullptr);
        }
    }
    // Indexes outside the range, below or above, all become 6, while 5 is still a keyer of its own
    // and comes back unchanged.
    EXPECT_EQ(CFrFeatureTEKeyerTransform::normalizeKeyerIndex(-1), 6);
    EXPECT_EQ(CFrFeatureTEKeyerTransform::normalizeKeyerIndex(9), 6);
    EXPECT_EQ(CFrFeatureTEKeyerTransform::normalizeKeyerIndex(5), 5);
}

// The argument of summarizePaths() selects what is summed up into group 1: false the path types,
// true the holds. A type that all entries share is passed on, and a mixture gives 4. The hold is
// true only while every entry holds.
TEST(TEKeyerTransformWork, PathSummaryOverTheTwentyFiveGroups)
{
    Fixture f;
    CFrFeatureTEKeyerTransform& te = *f.te;
    for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumPathTable; ++i) te.getPathTable(i)->getPathType()->set(1);
    te.summarizePaths(false);
    EXPECT_EQ(te.getPathGroup(1).getPathType()->get(), 1);
    // The last entry is the keyer transform's own group 17.
    te.getPathTable(24)->getPathType()->set(0);
    // 24 entries with type 1 and one with type 0 are enough for the mixed answer, 4.
    te.summarizePaths(false);
    EXPECT_EQ(te.getPathGroup(1).getPathType()->get(), 4);
    for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumPathTable; ++i) te.getPathTable(i)->getPathHold()->set(true);
    te.summarizePaths(true);
    EXPECT_TRUE(te.getPathGroup(1).getPathHold()->get());
    // One entry without a hold clears the summary, wherever it stands in the table.
    te.getPathTable(20)->getPathHold()->set(false);
    te.summarizePaths(true);
    EXPECT_FALSE(te.getPathGroup(1).getPathHold()->get());
}

// The eight production-crop PIDs set their screen limits; any other PID
// nothing, silently; a value that is not finite is refused.
TEST(TEKeyerTransformWork, ProductionCropLimits)
{
    Fixture f;
    // Points into the live record, so it shows what each doOp() wrote. The slots run top, bottom,
    // left, right, first for the plain crop and then, from slot 4, for the 16by9 one; this is not
    // the order of the rows below.
    const float* limits = f.te->getWarpRecord()->mScreenLimits;
    struct Case {
        int32_t type;
        uint16_t pid;
        float value;
        // The slot of mScreenLimits that must take the value. The refused rows use -1, which no
        // index equals, so their NaN and infinity are never compared with a limit.
        int limit;  // -1: nothing changes
        std::string text;
    } cases[] = {
        {2, kPIDTEProductionCropLeftPos, -1.5f, 2, ""},
        {2, kPIDTEProductionCropRightPos, 2.5f, 3, ""},
        {2, kPIDTEProductionCropTopPos, 2.0f, 0, ""},
        {2, kPIDTEProductionCropBottomPos, -2.0f, 1, ""},
        {2, kPIDTEProductionCropLeftPos16by9, -12.0f, 6, ""},
        {2, kPIDTEProductionCropRightPos16by9, 12.0f, 7, ""},
        {2, kPIDTEProductionCropTopPos16by9, 7.0f, 4, ""},
        {2, kPIDTEProductionCropBottomPos16by9, -7.0f, 5, ""},
        {2, 5633, 1.0f, -1, ""},
        {0, kPIDTEProductionCropLeftPos, 1.0f, -1,
         "CFrFeatureTEKeyerTransform::doOp called with unknown operation type\n"},
        {2, kPIDTEProductionCropTopPos, std::numeric_limits<float>::quiet_NaN(), -1, ""},
        {2, kPIDTEProductionCropRightPos16by9, std::numeric_limits<float>::infinity(), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        float before[8];
        // Limits written by earlier rows stay, so the comparison needs a copy taken just before
        // the operation, not the starting values.
        std::copy(limits, limits + 8, before);
        CConnectCodeRecord op;
        op.mOpType = c.type;
        op.mPID = c.pid;
        op.mValue = c.value;
        testsupport::StdoutCapture out;
        f.te->doOp(op);
        EXPECT_EQ(out.text(), c.text);
        // All eight slots are checked, not just the expected one, so a value that lands in a
        // second slot as well fails the test.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(limits[i], i == c.limit ? c.value : before[i]) << i;
    }
    // The getter numbers the limits differently from the record: its 4 is the 16by9 left limit,
    // which is stored in slot 6.
    EXPECT_EQ(f.te->getProductionCrop(4), -12.0f);
}

// The warp code by mode, roll, modulation modes, follow and option 1.
TEST(TEKeyerTransformWork, WarpCodes)
{
    // Mode 1 gives code 1, or 2 with the roll on, and modes 3 to 5 give 5 to 7. Mode 2 gives 3 or
    // 4 for modulation mode 1 or 2. With follow on the horizontal mode decides alone, so h 0, v 2
    // is code 0. With follow off the vertical mode steps in when the horizontal one is off: h 0, v
    // 2 gives 4, but h 1, v 2 gives 3. Without option 1 the code is 0 throughout.
    struct Case {
        int16_t mode, roll, h, v;
        bool follow, option1;
        uint16_t code;
    } cases[] = {
        {0, 0, 1, 0, true, true, 0},  {1, 0, 1, 0, true, true, 1},  {1, 1, 1, 0, true, true, 2},
        {2, 0, 2, 0, true, true, 4},  {2, 0, 0, 2, true, true, 0},  {2, 0, 0, 0, false, true, 0},
        {2, 0, 0, 2, false, true, 4}, {2, 0, 0, 1, false, true, 3}, {2, 0, 1, 2, false, true, 3},
        {3, 0, 1, 0, true, true, 5},  {4, 0, 1, 0, true, true, 6},  {5, 0, 1, 0, true, true, 7},
        {3, 0, 1, 0, true, false, 0}, {1, 1, 1, 0, true, false, 0}, {2, 0, 2, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.roll) + " " + std::to_string(c.h) + " " +
                     std::to_string(c.v) + " " + std::to_string(c.follow) + " " + std::to_string(c.option1));
        // A new transform for each row, because a field with option 1 off changes the parameters
        // themselves and would spoil the rows after it.
        Fixture f;
        f.keyer.mInternal = c.option1;
        f.p<int16_t>(kPIDTEWarpMode).set(c.mode);
        f.p<int16_t>(kPIDTEPageRollMode).set(c.roll);
        f.p<int16_t>(kPIDTEModHorMode).set(c.h);
        f.p<int16_t>(kPIDTEModVertMode).set(c.v);
        f.p<bool>(kPIDTEModVertModeFollowHor).set(c.follow);
        EXPECT_EQ(f.field().mWarp.mWarpCode, c.code);
        // Turning option 1 off does more than hide the warp: the mode parameter itself is set to
        // 0.
        EXPECT_EQ(f.p<int16_t>(kPIDTEWarpMode).get(), c.option1 ? c.mode : 0);
    }
}

// Runs one transform through several warp modes. The parameters and the record carry over from
// step to step, so the order of the steps matters.
TEST(TEKeyerTransformWork, WarpFieldsByCode)
{
    Fixture f;
    // Page roll: the page fields and both factors 1.
    f.p<int16_t>(kPIDTEWarpMode).set(1);
    f.p<int16_t>(kPIDTEPageRollMode).set(1);
    f.p<float>(kPIDTEPageRadius).set(2.0f);
    EXPECT_EQ(f.field().mWarp.mPageRadius, 2.0f);
    EXPECT_EQ(f.te->getWarpRecord()->mWarp.mPageFactor[0], 1.0f);
    EXPECT_EQ(f.te->getWarpRecord()->mWarp.mPageFactor[1], 1.0f);

    // Modulation, horizontal off, follow off: it takes the vertical mode
    // with no amplitude; cycle counts round toward zero.
    f.p<int16_t>(kPIDTEWarpMode).set(2);
    f.p<int16_t>(kPIDTEModHorMode).set(0);
    f.p<int16_t>(kPIDTEModVertMode).set(2);
    f.p<bool>(kPIDTEModVertModeFollowHor).set(false);
    // Set to 5 although the horizontal modulation is off, so the 0 expected in the record shows
    // that the amplitude is suppressed and not merely unset.
    f.p<float>(kPIDTEModHorAmp).set(5.0f);
    f.p<float>(kPIDTEModVertAmp).set(3.0f);
    f.p<float>(kPIDTEModHorCycleCount).set(3.9f);
    // A reference into the live record, used for the rest of the test; each later f.field()
    // refreshes what it shows.
    const CWarpBlock& b = f.field().mWarp;
    EXPECT_EQ(b.mWarpCode, 4);
    EXPECT_EQ(b.mModHorMode, 2);
    EXPECT_EQ(b.mModHorAmplitude, 0.0f);
    EXPECT_EQ(b.mModVertMode, 2);
    EXPECT_EQ(b.mModVertAmplitude, 3.0f);
    EXPECT_EQ(b.mModHorCycleCount, 3);
    // Vertical off: it takes the horizontal mode with no amplitude.
    f.p<int16_t>(kPIDTEModHorMode).set(1);
    f.p<int16_t>(kPIDTEModVertMode).set(0);
    f.field();
    EXPECT_EQ(b.mWarpCode, 3);
    EXPECT_EQ(b.mModHorMode, 1);
    EXPECT_EQ(b.mModHorAmplitude, 5.0f);
    EXPECT_EQ(b.mModVertMode, 1);
    EXPECT_EQ(b.mModVertAmplitude, 0.0f);

    // Ripple, then option 1 off: code 0 and the ripple fields keep theirs.
    f.p<int16_t>(kPIDTEWarpMode).set(3);
    f.p<float>(kPIDTERippleModAmp).set(0.75f);
    f.field();
    EXPECT_EQ(b.mRippleAmp, 0.75f);
    // Changes the parameter together with the option. The record still holding 0.75 and not 0.25
    // proves that the ripple fields were not copied in this field; a reader must go by the warp
    // code and not by stale fields.
    f.p<float>(kPIDTERippleModAmp).set(0.25f);
    f.keyer.mInternal = false;
    f.field();
    EXPECT_EQ(b.mWarpCode, 0);
    EXPECT_EQ(b.mRippleAmp, 0.75f);
    EXPECT_EQ(f.p<int16_t>(kPIDTEWarpMode).get(), 0);
}

// Modes 6 and 7 keep the previous code and are told once, not each field.
TEST(TEKeyerTransformWork, WarpModeProblemIsToldOnce)
{
    Fixture f;
    // Mode 4 gives code 6, the previous code that the first bad mode has to keep.
    f.p<int16_t>(kPIDTEWarpMode).set(4);
    f.field();
    f.p<int16_t>(kPIDTEWarpMode).set(6);
    testsupport::StdoutCapture out;
    // Five fields in the same bad mode, but one message.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.field().mWarp.mWarpCode, 6);
    // Going from one bad mode straight to the other adds no message. A good mode in between, 5
    // below, arms the report again, so the last mode 7 is told: two messages in all.
    f.p<int16_t>(kPIDTEWarpMode).set(7);
    f.field();
    f.p<int16_t>(kPIDTEWarpMode).set(5);
    EXPECT_EQ(f.field().mWarp.mWarpCode, 7);
    f.p<int16_t>(kPIDTEWarpMode).set(7);
    f.field();
    const std::string problem = "There is a problem with the warp mode im FrFeatureKeyerTransform!";
    EXPECT_EQ(out.text(), problem + problem);
}

// Every gated field with option 1 off; option 2 off clears the lights'
// types; blur, defocus and the decays.
TEST(TEKeyerTransformWork, GatedFieldsDefocusBlurAndDecays)
{
    Fixture f;
    // The boolean switches that depend on option 1. All are on at first, so that each of them has
    // something to lose when the option goes off.
    for (uint16_t pid : {kPIDTEGlobalAssignOn, kPIDTEEasyCubeOn, kPIDTEFrontHorizRevOn, kPIDTEFrontVertRevOn,
                         kPIDTEBackHorizRevOn, kPIDTEBackVertRevOn, kPIDTEFullRasterOn, kPIDTECropOn, kPIDTEStrobeOn,
                         kPIDTESplitsMode, kPIDTEBlurOn}) {
        f.p<bool>(pid).set(true);
    }
    f.p<float>(kPIDTESkewX).set(2.0f);
    f.p<float>(kPIDTESkewY).set(-1.0f);
    f.p<int16_t>(kPIDTEFreezeState).set(1);
    f.p<float>(kPIDTEVideoBlur).set(0.4f);
    f.p<int16_t>(kPIDTEDefocusVideoMode).set(3);
    f.p<int16_t>(kPIDTEOutputRecursiveMode).set(3);
    f.p<float>(kPIDTEOutputRecursivePictureDecay).set(0.5f);
    f.p<float>(kPIDTEOutputRecursiveStarDecay).set(0.5f);
    // A type other than 0 on every light, so the clearing with option 2 can be seen on all four.
    for (int k = 0; k < 4; ++k) f.te->getLight(k).getLightType().set(2);
    f.te->getLight(1).getFloat(0).set(1.25f);

    const CWarpRecord& w = f.field();
    EXPECT_TRUE(w.mGlobalAssign && w.mEasyCube && w.mFrontHorizRev && w.mFrontVertRev && w.mBackHorizRev &&
                w.mBackVertRev && w.mFullRaster && w.mCropOn && w.mStrobeOn && w.mSplitsMode);
    EXPECT_EQ(w.mSkew.x, 2.0f);
    EXPECT_EQ(w.mSkew.y, -1.0f);
    // The third skew component is a constant 1, with option 1 on or off.
    EXPECT_EQ(w.mSkew.z, 1.0f);
    EXPECT_EQ(w.mFreezeState, 1);
    EXPECT_EQ(w.mVideoBlur, 0.4f);
    // The one blur value feeds both the video and the key blur.
    EXPECT_EQ(w.mKeyBlur, 0.4f);
    EXPECT_TRUE(w.mDefocusVideoOn && w.mDefocusChromaOn && w.mDefocusKeyOn);
    // Defocus mode 3 turns video, chroma and key on with code 2; mode 1, further down, still has
    // the video on but gives code 0.
    EXPECT_EQ(w.mDefocusModeCode, 2);
    EXPECT_EQ(w.mRecursionMode, 3);
    EXPECT_EQ(f.te->getRecursionModeInEffect(), 3);
    // The decays are not copied as entered: 0.5 becomes 0.25 for the picture, its square, and
    // 0.0625 for the star, its fourth power.
    EXPECT_FLOAT_EQ(w.mRecursionPictureDecay, 0.25f);
    EXPECT_FLOAT_EQ(w.mRecursionStarDecay, 0.0625f);
    EXPECT_EQ(w.mLevelFlag, 1);
    EXPECT_EQ(w.mLights[1].mType, 2);
    EXPECT_EQ(w.mLights[1].mPosX, 1.25f);

    f.p<int16_t>(kPIDTEDefocusVideoMode).set(1);
    f.field();
    EXPECT_TRUE(w.mDefocusVideoOn);
    EXPECT_EQ(w.mDefocusModeCode, 0);
    // Both blur amounts go to 0 with the switch, although the parameter was set to 0.4.
    f.p<bool>(kPIDTEBlurOn).set(false);
    f.field();
    EXPECT_EQ(w.mVideoBlur, 0.0f);
    EXPECT_EQ(w.mKeyBlur, 0.0f);

    // Both answers of the keyer change before the one field that follows, so the checks below see
    // them together.
    f.keyer.mInternal = false;
    f.keyer.mLevel = 2;
    f.field();
    EXPECT_FALSE(w.mGlobalAssign || w.mEasyCube || w.mFrontHorizRev || w.mFrontVertRev || w.mBackHorizRev ||
                 w.mBackVertRev || w.mFullRaster || w.mCropOn || w.mStrobeOn || w.mSplitsMode);
    EXPECT_EQ(w.mSkew.x, 0.0f);
    EXPECT_EQ(w.mSkew.z, 1.0f);
    EXPECT_EQ(w.mFreezeState, 0);
    EXPECT_FALSE(w.mDefocusVideoOn);
    EXPECT_EQ(w.mRecursionMode, 0);
    EXPECT_EQ(f.te->getRecursionModeInEffect(), 0);
    EXPECT_EQ(w.mLevelFlag, 0);
    EXPECT_FALSE(f.p<bool>(kPIDTEOption1).get());
    EXPECT_FALSE(f.p<bool>(kPIDTEOption2).get());
    // The type is cleared in the light's parameter as well as in the record, so turning the option
    // on again would not bring the old types back.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.te->getLight(k).getLightType().get(), 0) << k;
        EXPECT_EQ(w.mLights[k].mType, 0) << k;
    }

    // Recursion mode 2: matte mode 0 whatever the parameter holds.
    f.keyer.mInternal = true;
    f.p<int16_t>(kPIDTEOutputRecursiveMatteMode).set(2);
    f.p<int16_t>(kPIDTEOutputRecursiveMode).set(2);
    f.field();
    EXPECT_EQ(w.mRecursionMatteMode, 0);
    // Mode 3 passes the matte mode 2 on, which shows that mode 2 overrode it in the record only
    // and left the parameter alone.
    f.p<int16_t>(kPIDTEOutputRecursiveMode).set(3);
    f.field();
    EXPECT_EQ(w.mRecursionMatteMode, 2);
}

// Each float the record copies comes from its own parameter: every one
// given a value of its own, each field of the record (and of each light's
// entry) holds its parameter's.
TEST(TEKeyerTransformWork, EveryCopiedFloatComesFromItsParameter)
{
    Fixture f;
    using W = CWarpRecord;
    // Pairs a PID with a pointer to the record member it has to reach, so a swapped copy of two
    // similar fields is found by a plain loop.
    struct Copy {
        uint16_t mPID;
        float W::*mField;
    };
    const Copy copies[] = {
        {kPIDTECropTopPos, &W::mCropTop},
        {kPIDTECropBottomPos, &W::mCropBottom},
        {kPIDTECropLeftPos, &W::mCropLeft},
        {kPIDTECropRightPos, &W::mCropRight},
        {kPIDTECropTopSoftness, &W::mCropSoftTop},
        {kPIDTECropBottomSoftness, &W::mCropSoftBottom},
        {kPIDTECropLeftSoftness, &W::mCropSoftLeft},
        {kPIDTECropRightSoftness, &W::mCropSoftRight},
        {kPIDTELumMotionThreshold, &W::mLumMotionThreshold},
        {kPIDTEKeyMotionThreshold, &W::mKeyMotionThreshold},
        {kPIDTEShadowOpacity, &W::mShadowOpacity},
        {kPIDTEShadowCropTopPos, &W::mShadowCropTop},
        {kPIDTEShadowCropBottomPos, &W::mShadowCropBottom},
        {kPIDTEShadowCropLeftPos, &W::mShadowCropLeft},
        {kPIDTEShadowCropRightPos, &W::mShadowCropRight},
        {kPIDTEShadowCropTopSoftness, &W::mShadowCropSoftTop},
        {kPIDTEShadowCropBottomSoftness, &W::mShadowCropSoftBottom},
        {kPIDTEShadowCropLeftSoftness, &W::mShadowCropSoftLeft},
        {kPIDTEShadowCropRightSoftness, &W::mShadowCropSoftRight},
        {kPIDTEShadowHue, &W::mShadowHue},
        {kPIDTEShadowSat, &W::mShadowSat},
        {kPIDTEShadowBright, &W::mShadowBright},
        {kPIDTEShadowSoftness, &W::mShadowSoftness},
        {kPIDTEShadowBlur, &W::mShadowBlur},
        {kPIDTEStrobeFreezeOnPercent, &W::mStrobeFreezeOnPercent},
        {kPIDTESplitsHorAxis, &W::mSplitsHorAxis},
        {kPIDTESplitsVerAxis, &W::mSplitsVerAxis},
        {kPIDTEGlowWidth, &W::mGlowWidth},
        {kPIDTEGlowSoftness, &W::mGlowSoftness},
        {kPIDTEGlowOpacity, &W::mGlowOpacity},
        {kPIDTEGlowAspect, &W::mGlowAspect},
        {kPIDTEGlowHue, &W::mGlowHue},
        {kPIDTEGlowSat, &W::mGlowSat},
        {kPIDTEGlowBright, &W::mGlowBright},
        {kPIDTEDefocusVideoAmount, &W::mDefocusVideoAmount},
        {kPIDTEDefocusVideoAspect, &W::mDefocusVideoAspect},
        {kPIDTEDefocusNAMHue, &W::mDefocusNAMHue},
        {kPIDTEDefocusNAMSat, &W::mDefocusNAMSat},
        {kPIDTEDefocusNAMBright, &W::mDefocusNAMBright},
        {kPIDTEDefocusNAMRatio, &W::mDefocusNAMRatio},
        {kPIDTELightShadIntensity, &W::mLightShadowIntensity},
        {kPIDTEOutputRecursiveBlur, &W::mRecursionBlur},
        {kPIDTEOutputRecursiveOnTime, &W::mRecursionOnTime},
        {kPIDTEOutputRecursiveMatteHue, &W::mRecursionMatteHue},
        {kPIDTEOutputRecursiveMatteHueSpeed, &W::mRecursionMatteHueSpeed},
        {kPIDTEOutputRecursiveMatteSaturation, &W::mRecursionMatteSat},
        {kPIDTEOutputRecursiveMatteBrightness, &W::mRecursionMatteBright},
        {kPIDTEOutputRecursiveWindDirection, &W::mRecursionWindDirection},
        {kPIDTEOutputRecursiveWindSpeed, &W::mRecursionWindSpeed},
    };
    // The table includes the two splits axes, so the splits mode is on for this field.
    f.p<bool>(kPIDTESplitsMode).set(true);
    // Within every range: just off the lower limit (the linked softness
    // pair, set one after the other, ends with one value for both).
    float value = 0.0f;
    for (const Copy& c : copies) {
        CParamBaseTemplate<float>& param = f.p<float>(c.mPID);
        value += 1.0f / 256.0f;
        // Each row is 1/256 higher than the one before, counted from the parameter's minimum or
        // from -1 if that is lower. For a minimum of 0 the first row sets 1/256 and the second
        // 2/256, so two parameters with the same base get different values.
        param.set(std::max(param.getMin(), -1.0f) + value);
    }
    // Eleven different values within one light. Dividing by k + 1 also separates the lights at
    // each index: index 3 holds 0.5 in light 0, 0.25 in light 1 and 0.125 in light 3.
    const float lightFloats[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.0625f, 0.1875f, 0.3125f, 0.4375f,
                                 0.5625f};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 11; ++i) f.te->getLight(k).getFloat(i).set(lightFloats[i] / float(k + 1));
    }
    const CWarpRecord& w = f.field();
    // Compares with what the parameter holds now and not with what was set, because the later set
    // of the softness pair has also changed the earlier one.
    for (const Copy& c : copies) EXPECT_EQ(w.*(c.mField), f.p<float>(c.mPID).get()) << "PID " << c.mPID;
    for (int k = 0; k < 4; ++k) {
        const CWarpLight& e = w.mLights[k];
        // The order must match the index of getFloat(): 0 to 2 position, 3 to 5 rotation, 6 and 7
        // specular, 8 to 10 flare.
        const float got[] = {e.mPosX,         e.mPosY,      e.mPosZ,           e.mRotX,
                             e.mRotY,         e.mRotZ,      e.mSpecIntensity,  e.mSpecGloss,
                             e.mFlareIntensity, e.mFlareSoftness, e.mFlareGlare};
        for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i], lightFloats[i] / float(k + 1)) << "light " << k << " " << i;
    }
}

// A strobe restart gives strobe type 2 for exactly one field; the keyframe
// reset follows the interpolation (once) or the keyframe.
TEST(TEKeyerTransformWork, RecursionOneShots)
{
    Fixture f;
    f.p<int16_t>(kPIDTEOutputRecursiveStrobeType).set(1);
    f.p<bool>(kPIDTEOutputRecursiveKeyframeResetOn).set(true);
    const CWarpRecord& w = f.field();
    EXPECT_EQ(w.mRecursionStrobeType, 1);
    // The switch alone causes no reset; a keyframe flag has to come with it.
    EXPECT_EQ(w.mRecursionKeyframeReset, 0);
    f.te->requestStrobeRestart();
    f.te->setKeyframeFlags(true, true, false);
    f.field();
    EXPECT_EQ(w.mRecursionStrobeType, 2);
    EXPECT_EQ(w.mRecursionKeyframeReset, 1);
    f.field();
    EXPECT_EQ(w.mRecursionStrobeType, 1);
    // The interpolation was consumed; the keyframe reset flag stays, but
    // without at-keyframe there is no reset.
    EXPECT_EQ(w.mRecursionKeyframeReset, 0);
    // With only the third flag passed as true, the reset is still there in the second field, so
    // unlike the interpolation it is not used up by the first.
    f.te->setKeyframeFlags(false, false, true);
    f.field();
    f.field();
    EXPECT_EQ(w.mRecursionKeyframeReset, 1);
    f.p<int16_t>(kPIDTEOutputRecursiveStrobeType).set(0);
    f.field();
    EXPECT_EQ(w.mRecursionStrobeType, 0);
}

// The keyer's field calculation fills the record the engine is handed.
TEST(TEKeyerTransformWork, TheKeyerFillsTheRecordEachField)
{
    testsupport::StdoutCapture out;
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureKeyer& keyer = *me->getKeyer(0);
    CFrFeatureTEKeyerTransform& te = keyer.getTEChannel();
    dynamic_cast<CParamBaseTemplate<float>*>(te.findParam(kPIDTEShadowOpacity))->set(0.3f);
    // Nothing here fills the record directly, so the 0.3 can reach it only if the keyer's own
    // calculation runs the fill.
    keyer.TEFeatureFieldCalc(0);
    EXPECT_EQ(te.getWarpRecord()->mShadowOpacity, 0.3f);
}

}  // namespace
