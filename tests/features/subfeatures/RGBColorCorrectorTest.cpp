// The RGB colour corrector: panel sets with the surface's coupling and mode,
// the channel reset, the correction tests, source memories, E-MEM register
// operations, register XML and text, the way in from panel bytes, its
// keyer owner, and the preference queries through the real root.
#include "features/subfeatures/RGBColorCorrector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/PanelProfile.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Prints as 134218026 in the expected error lines, which use decimal, and as 800012a in the mutex
// name, which uses hex.
const CDeviceID kDID(0x0800012au);
// As 0, 1 and 2 the channels index the expected arrays below. In a coupling mask and in the reset
// event the same channels appear as bit values 1, 2 and 4.
constexpr int R = kRGBRed, G = kRGBGreen, B = kRGBBlue;

// A root that answers the surface-preference queries itself (mode and the
// three masks by PID) with the result it is told, and counts them.
class PrefsRoot : public CSysResourceMgr {
public:
    // A value query is recorded and answered here, while anything else goes to the real manager.
    // No test hands this object to a corrector; that it exists is enough for the queries to find
    // it.
    uint32_t deliver(CFrameMsg& msg) override
    {
        if (msg.mOpType != kIOCOpTypeGetParamValue) return CSysResourceMgr::deliver(msg);
        ++mQueries;
        mPIDs.push_back(msg.mPID);
        mSurface = msg.mCPID;
        mTarget = msg.mTargetDID.getIDValue();
        mLogicalSender = msg.mLogicalSenderDID.getIDValue();
        // A PID that was not set reads as 0 from the map, meaning no coupling or mode 0. On
        // failure the argument is left as it was, so the corrector has just the result to go by.
        if (mResult == kIOCSuccess) msg.mArg[0] = mPrefs[msg.mPID];
        return mResult;
    }
    void couple(uint16_t red, uint16_t green, uint16_t blue, uint16_t mode)
    {
        mPrefs[kPIDRGBColorComponentsCoupledWithRed] = red;
        mPrefs[kPIDRGBColorComponentsCoupledWithGreen] = green;
        mPrefs[kPIDRGBColorComponentsCoupledWithBlue] = blue;
        mPrefs[kPIDRGBColorCorrectorMode] = mode;
    }

    std::map<uint16_t, uint16_t> mPrefs;
    uint32_t mResult = kIOCSuccess;
    int mQueries = 0;
    std::vector<uint16_t> mPIDs;
    int16_t mSurface = 0;
    uint32_t mTarget = 0, mLogicalSender = 0;
};

struct Counter : CChangeListener {
    void changed() override { ++mCount; }
    int mCount = 0;
};

// A corrector in a registry with an E-MEM store, its listener counted.
struct Fixture {
    explicit Fixture(const CDeviceID& did = kDID) : cc(did, registry)
    {
        cc.attachRegisterParams(pages);
        cc.addListener(&listener);
    }
    // The registry has to stand before the corrector, because members are constructed in this
    // order and the corrector takes a reference to it while it is built. Registry and page store
    // are also destroyed after the corrector for the same reason.
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureRGBColorCorrector cc;
    Counter listener;

    float gain(int c) { return cc.getParams().gain(c).get(); }
    float lift(int c) { return cc.getParams().lift(c).get(); }
    float gamma(int c) { return cc.getParams().gamma(c).get(); }
    // White lies outside the parameter block: it is derived from gain and lift, and neither the
    // registers nor the text line hold it.
    float white(int c) { return cc.white(c).get(); }
    bool on(int c) { return cc.getParams().on(c).get(); }
};

// A panel set (command 0 or 1) from surface 7 with a float or bool value.
CPISetData panelSet(uint16_t pid, uint32_t command, float value, const CDeviceID& did = kDID)
{
    CPISetData set(pid, did.getIDValue(), command, true);
    // Within the enables, gains, lifts and gammas the PIDs run red, blue, green, so this range
    // covers 6109 to 6111 with blue in the middle. The white levels run red, green, blue.
    if (pid >= kPIDRGBColorCorrectorRedOn && pid <= kPIDRGBColorCorrectorGreenOn) {
        set.setBool(value != 0.0f);
    } else {
        set.setFloat(value);
    }
    set.mControlPoint = 7;
    return set;
}

uint16_t send(CFrFeatureRGBColorCorrector& cc, uint16_t pid, bool relative, float value)
{
    CPISetData set = panelSet(pid, relative ? kSetCmdRel : kSetCmdAbs, value);
    return relative ? cc.setRel(&set) : cc.setAbs(&set);
}

class RGBColorCorrectorTest : public ::testing::Test {
protected:
    testsupport::TempDrive mDrive;
    testsupport::StdoutCapture mOut;
};

TEST_F(RGBColorCorrectorTest, ParametersRegisteredWithTheCorrectorAsOwner)
{
    Fixture f;
    const uint16_t pids[] = {6109, 6111, 6110, 6100, 6102, 6101, 6103, 6105, 6104, 6106, 6108, 6107, 6112, 6113, 6114};
    EXPECT_EQ(f.registry.objectCount(), 15u);
    for (uint16_t pid : pids) {
        SCOPED_TRACE(pid);
        // The registry gives two answers for one PID: find returns the corrector, which receives
        // the set, and getAppParamObject returns the parameter itself.
        EXPECT_EQ(f.registry.find(pid, kDID.getIDValue(), 0), static_cast<CAppObj*>(&f.cc));
        CParam* param = f.registry.getAppParamObject(pid, kDID.getIDValue(), 0);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getPID(), pid);
        const uint32_t type = pid >= 6109 && pid <= 6111 ? 4 : (pid >= 6103 && pid <= 6105) || pid >= 6112 ? 13 : 14;
        EXPECT_EQ(param->getDataType(), type);
        EXPECT_FALSE(param->isReadOnly());
    }
    EXPECT_EQ(f.cc.getParams().gain(R).getParamName(), "RGBColorCorrectorRedGain");
    // The largest white is the largest gain plus the largest lift, 2 + 1.
    EXPECT_EQ(f.cc.white(G).getMax(), 3.0f);
    EXPECT_EQ(f.cc.getParams().gamma(B).getMin(), -1.0f);
    EXPECT_STREQ(f.cc.getMutex().getName(), "ColorCorrectorMutex800012a");
    EXPECT_EQ(f.cc.getRegName(), "RgbColorCorrect");
    ASSERT_NE(f.cc.mSection, nullptr);
    EXPECT_EQ(f.cc.mSection->tag, "RgbColorCorrect");
    EXPECT_EQ(f.cc.mStateIndex, 136);
    EXPECT_FALSE(f.cc.mStateCaptured);
    EXPECT_TRUE(f.cc.mStateTransferEnabled);
    {
        ObjMap other;
        CFrFeatureRGBColorCorrector second(CDeviceID(0x04000001u), other);
        EXPECT_EQ(other.objectCount(), 15u);
    }
}

// ---- sets ----

struct SetStep {
    uint16_t pid;
    bool relative;
    float value;
};

struct SetCase {
    const char* name;
    // Bit value 1 is red, 2 green and 4 blue: a red mask of 6 makes a red set act on green and
    // blue too. In 0xFFF9 the bits for green and blue are clear, so nothing is coupled.
    uint16_t masks[3];  // red, green, blue
    // In mode 0 a lift set keeps the gain and moves the white. In mode 1 it keeps the white and
    // moves the gain: red at gain 1 and lift 0.9 has white 1.9, a step of 0.25 stops at lift 1.0,
    // and the gain becomes 1.9 - 1.0 = 0.9.
    uint16_t mode;
    std::vector<SetStep> before;  // with no coupling, mode 0
    SetStep set;
    // The expected white is what the limited gain and lift add up to, not what was asked for. With
    // lift -1, a white of 3 needs gain 4, which stops at 2, and the white ends at 2 - 1 = 1.
    float gain[3], lift[3], gamma[3], white[3];
    bool on[3];
    // The lines print the PID as a signed 16-bit number, so 40000 shows as 40000 - 65536 = -25536.
    // The relative and absolute texts also spell the class name differently.
    const char* message;  // printed by the set, or null
};

// Coupling is for the float values: an enable acts on its own channel even with a mask of 7. A
// relative coupled set adds the step to each channel's own value, so with a step of 0.25 red lift
// goes from 0.9 to its limit 1.0 while green goes from 0 to 0.25.
const SetCase kSetCases[] = {
    {"coupled gain", {6, 0, 0}, 0, {}, {6100, false, 1.5f},
     {1.5f, 1.5f, 1.5f}, {0, 0, 0}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}, {false, false, false}, nullptr},
    {"gain addressed by its own PID only", {0, 0, 1}, 0, {}, {6101, false, 0.5f},
     {0.5f, 1, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0.5f, 1, 0.5f}, {false, false, false}, nullptr},
    {"relative lift, gain-lift mode", {0, 1, 0}, 0, {{6103, false, 0.9f}}, {6105, true, 0.25f},
     {1, 1, 1}, {1.0f, 0.25f, 0}, {0, 0, 0}, {2.0f, 1.25f, 1}, {false, false, false}, nullptr},
    {"relative lift, white-holding mode", {0, 1, 0}, 1, {{6103, false, 0.9f}}, {6105, true, 0.25f},
     {0.9f, 0.75f, 1}, {1.0f, 0.25f, 0}, {0, 0, 0}, {1.9f, 1.0f, 1}, {false, false, false}, nullptr},
    {"white set limits the gain", {0, 0, 0}, 0, {{6103, false, -1.0f}}, {6112, false, 3.0f},
     {2.0f, 1, 1}, {-1.0f, 0, 0}, {0, 0, 0}, {1.0f, 1, 1}, {false, false, false}, nullptr},
    {"coupled white", {0, 0, 1}, 0, {}, {6114, false, 1.25f},
     {1.25f, 1, 1.25f}, {0, 0, 0}, {0, 0, 0}, {1.25f, 1, 1.25f}, {false, false, false}, nullptr},
    {"coupled gamma", {4, 0, 0}, 0, {}, {6106, false, 0.5f},
     {1, 1, 1}, {0, 0, 0}, {0.5f, 0, 0.5f}, {1, 1, 1}, {false, false, false}, nullptr},
    {"relative gamma stops at its limit", {0, 0, 0}, 0, {{6107, false, 0.75f}}, {6107, true, 0.5f},
     {1, 1, 1}, {0, 0, 0}, {0, 0, 1.0f}, {1, 1, 1}, {false, false, false}, nullptr},
    {"own bit and high bits of a mask ignored", {0xFFF9, 0, 0}, 0, {}, {6100, false, 0.25f},
     {0.25f, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0.25f, 1, 1}, {false, false, false}, nullptr},
    {"enable takes no coupling", {0, 0, 7}, 0, {}, {6110, false, 1},
     {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {false, false, true}, nullptr},
    {"relative set of an enable", {0, 0, 0}, 0, {{6109, false, 1}}, {6109, true, 1},
     {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {true, false, false},
     "ERROR: unsupported RGBColorCorrector.setRel call with device 134218026 PID=6109\n"},
    {"a preference PID", {0, 0, 0}, 0, {}, {6115, false, 1},
     {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {false, false, false},
     "ERROR: unsupported RGB Color Corrector.setAbs call with device 134218026 PID=6115\n"},
    {"a PID beyond the table, relative", {0, 0, 0}, 0, {}, {40000, true, 1},
     {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {false, false, false},
     "ERROR: unsupported RGBColorCorrector.setRel call with device 134218026 PID=-25536\n"},
};

TEST_F(RGBColorCorrectorTest, SetTable)
{
    PrefsRoot root;
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        root.couple(0, 0, 0, 0);
        for (const SetStep& s : c.before) send(f.cc, s.pid, s.relative, s.value);
        root.couple(c.masks[0], c.masks[1], c.masks[2], c.mode);
        f.listener.mCount = 0;
        root.mQueries = 0;
        root.mPIDs.clear();
        // Output accumulates over the cases, so its length here marks where this case's lines
        // begin.
        const std::string before = mOut.sofar();
        // 0 for the refused sets as well: the error shows in the output and not in the return
        // value.
        EXPECT_EQ(send(f.cc, c.set.pid, c.set.relative, c.set.value), 0);
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_FLOAT_EQ(f.gain(ch), c.gain[ch]);
            EXPECT_FLOAT_EQ(f.lift(ch), c.lift[ch]);
            EXPECT_FLOAT_EQ(f.gamma(ch), c.gamma[ch]);
            EXPECT_FLOAT_EQ(f.white(ch), c.white[ch]);
            EXPECT_EQ(f.on(ch), c.on[ch]);
            // The mask is kept as answered, 0xFFF9 included; the extra bits are ignored when it is
            // used.
            EXPECT_EQ(f.cc.getMask(ch), c.masks[ch]);
        }
        EXPECT_EQ(f.cc.getMode(), c.mode);
        // One notice per set, however many channels the coupling reached, and one even for a PID
        // that was refused.
        EXPECT_EQ(f.listener.mCount, 1);
        // Four queries in their order, from the set's surface to the first
        // surface, logical sender none.
        EXPECT_EQ(root.mPIDs, (std::vector<uint16_t>{6116, 6117, 6118, 6115}));
        EXPECT_EQ(root.mSurface, 7);
        EXPECT_EQ(root.mTarget, uint32_t(kDIDSurface) << 24);
        EXPECT_EQ(root.mLogicalSender, kDIDNoneValue);
        const std::string printed = mOut.sofar().substr(before.size());
        if (c.message != nullptr) {
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
        }
    }
}

TEST_F(RGBColorCorrectorTest, FailedQueriesKeepTheCouplingAndMode)
{
    PrefsRoot root;
    Fixture f;
    root.couple(6, 0, 0, 1);
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    root.couple(0, 0, 0, 0);
    // From here the queries fail, so the zeros just stored must not arrive. The second set still
    // spreads from red to all three channels, with the mask 6 and mode 1 learned in the first.
    root.mResult = kIOCTargetNotResolved;
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 0.5f);
    EXPECT_EQ(f.cc.getMask(R), 6);
    EXPECT_EQ(f.cc.getMode(), 1u);
    for (int ch = 0; ch < 3; ++ch) EXPECT_FLOAT_EQ(f.gain(ch), 0.5f) << ch;
}

TEST_F(RGBColorCorrectorTest, WithoutAResourceManagerNothingIsCoupled)
{
    Fixture f;
    // With no root alive there is nobody to answer the queries. The set acts on red alone and in
    // the gain-lift manner, so its white becomes 1.5 + 0.
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    EXPECT_FLOAT_EQ(f.gain(R), 1.5f);
    EXPECT_FLOAT_EQ(f.gain(G), 1.0f);
    EXPECT_FLOAT_EQ(f.white(R), 1.5f);
}

TEST_F(RGBColorCorrectorTest, OutOfRangeValuesClampAndNotANumberIsRefused)
{
    Fixture f;
    // Huge and infinite values are limited like others: gain stops at 2, lift at -1, and the white
    // follows as 2 - 1 = 1.
    send(f.cc, kPIDRGBColorCorrectorGreenGain, false, 1e30f);
    EXPECT_EQ(f.gain(G), 2.0f);
    send(f.cc, kPIDRGBColorCorrectorGreenLift, false, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(f.lift(G), -1.0f);
    EXPECT_EQ(f.white(G), 1.0f);
    // NaN compares false with both limits, so a plain clamp could let it pass. It has to be
    // dropped before it is stored, since a NaN gain would also turn the derived white into NaN.
    send(f.cc, kPIDRGBColorCorrectorGreenGain, false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.gain(G), 2.0f);
    send(f.cc, kPIDRGBColorCorrectorGreenWhite, false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.gain(G), 2.0f);
    EXPECT_EQ(f.white(G), 1.0f);
}

TEST_F(RGBColorCorrectorTest, OtherSetCommandsReachTheAppObjDefaults)
{
    ObjMap registry;
    CFrFeatureRGBColorCorrector cc(kDID, registry);
    Counter listener;
    cc.addListener(&listener);
    send(cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    listener.mCount = 0;
    const struct {
        uint32_t command;
        const char* text;
    } cases[] = {{kSetCmdDetent, "Error: CAppObj::setDetent called\n"},
                 {kSetCmdFactoryDefault, "Error: CAppObj::setToFactoryDefault called\n"},
                 {kSetCmdFactoryDefaultAlt, "Error: CAppObj::setToFactoryDefault called\n"},
                 {kSetCmdToggle, "Error: CAppObj::setToggle called\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string before = mOut.sofar();
        CPISetData set = panelSet(kPIDRGBColorCorrectorRedGain, c.command, 0.0f);
        // These commands print their line and still return 0. Neither the value nor the listener
        // is touched, whereas a refused PID in an absolute or relative set does notify.
        EXPECT_EQ(registry.processSetMessage(&set), 0);
        EXPECT_NE(mOut.sofar().substr(before.size()).find(c.text), std::string::npos);
        EXPECT_FLOAT_EQ(cc.getParams().gain(R).get(), 1.5f);
    }
    EXPECT_EQ(listener.mCount, 0);
}

// ---- the reset event ----

TEST_F(RGBColorCorrectorTest, ResetEventTable)
{
    PrefsRoot root;
    struct Case {
        const char* name;
        // The first byte names one channel by its bit, and a byte after it is ignored. 3 is
        // refused although it is red plus green, and so is 0x81, which is negative as a signed
        // byte.
        std::vector<uint8_t> data;
        uint16_t event;
        uint32_t did;
        uint16_t masks[3];
        bool reset[3];
    } const cases[] = {
        {"red", {1}, 1230, kDID.getIDValue(), {0, 0, 0}, {true, false, false}},
        {"green with blue coupled", {2}, 1230, kDID.getIDValue(), {0, 4, 0}, {false, true, true}},
        {"blue with everything coupled", {4, 9}, 1230, kDID.getIDValue(), {0, 0, 3}, {true, true, true}},
        {"channel 3", {3}, 1230, kDID.getIDValue(), {7, 7, 7}, {false, false, false}},
        {"a negative byte", {0x81}, 1230, kDID.getIDValue(), {7, 7, 7}, {false, false, false}},
        {"no data", {}, 1230, kDID.getIDValue(), {7, 7, 7}, {false, false, false}},
        {"another identifier", {1}, 1230, kDID.getIDValue() + 1, {7, 7, 7}, {false, false, false}},
        {"another event", {1}, 1231, kDID.getIDValue(), {7, 7, 7}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        root.couple(0, 0, 0, 0);
        for (uint16_t pid : {6100, 6101, 6102}) send(f.cc, pid, false, 1.5f);
        for (uint16_t pid : {6103, 6104, 6105}) send(f.cc, pid, false, 0.25f);
        for (uint16_t pid : {6106, 6107, 6108}) send(f.cc, pid, false, -0.5f);
        for (uint16_t pid : {6109, 6110, 6111}) send(f.cc, pid, false, 1);
        // Mode 1 holds the white in a lift set, yet a reset does move it: gain 1 and lift 0 give
        // white 1, not the 1.75 that 1.5 + 0.25 gave before.
        root.couple(c.masks[0], c.masks[1], c.masks[2], 1);
        f.listener.mCount = 0;
        CpiEventData event(c.event, c.did);
        event.setData(c.data.data(), c.data.size());
        event.mControlPoint = 7;
        f.cc.enjoyEvent(&event);
        bool any = false;
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(ch);
            any = any || c.reset[ch];
            EXPECT_FLOAT_EQ(f.gain(ch), c.reset[ch] ? 1.0f : 1.5f);
            EXPECT_FLOAT_EQ(f.lift(ch), c.reset[ch] ? 0.0f : 0.25f);
            EXPECT_FLOAT_EQ(f.gamma(ch), c.reset[ch] ? 0.0f : -0.5f);
            EXPECT_FLOAT_EQ(f.white(ch), c.reset[ch] ? 1.0f : 1.75f);
            // The enables survive a reset; gain, lift and gamma are what it clears.
            EXPECT_TRUE(f.on(ch));
        }
        // A reset tells the owner once, so that its uncalibrated flag
        // follows; an ignored event tells nobody.
        EXPECT_EQ(f.listener.mCount, any ? 1 : 0);
    }
}

// ---- correction tests ----

TEST_F(RGBColorCorrectorTest, CorrectionTests)
{
    Fixture f;
    CRGBColorCorrectorParams& p = f.cc.getParams();
    // Enabled channels at default values correct nothing. A channel counts when it is enabled and
    // one of its values is off its default, so both halves are varied in turn below.
    for (int ch = 0; ch < 3; ++ch) p.on(ch).set(true);
    EXPECT_FALSE(f.cc.isAnyCorrectionOn());
    EXPECT_FALSE(f.cc.isWhiteLevelCorrected());
    p.on(B).set(false);
    p.gamma(R).set(0.1f);
    EXPECT_TRUE(p.isRedCorrectionOn());
    EXPECT_TRUE(f.cc.isAnyCorrectionOn());
    p.on(R).set(false);
    EXPECT_FALSE(f.cc.isAnyCorrectionOn());
    p.lift(B).set(0.1f);
    EXPECT_FALSE(p.isBlueCorrectionOn());
    p.on(B).set(true);
    EXPECT_TRUE(p.isBlueCorrectionOn());

    Fixture w;
    // Written straight into the parameter, without a panel set. The channel is off, so the level
    // does not count until it is enabled.
    w.cc.white(R).set(1.2f);
    EXPECT_FALSE(w.cc.isWhiteLevelCorrected());
    w.cc.getParams().on(R).set(true);
    EXPECT_TRUE(w.cc.isWhiteLevelCorrected());
}

// ---- source memories and swap ----

TEST_F(RGBColorCorrectorTest, CaptureAndApply)
{
    Fixture f;
    send(f.cc, kPIDRGBColorCorrectorRedOn, false, 1);
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 1.2f);
    send(f.cc, kPIDRGBColorCorrectorRedLift, false, 0.3f);
    send(f.cc, kPIDRGBColorCorrectorBlueGamma, false, -0.25f);
    RgbColorCorrectState state;
    f.cc.captureState(state);
    EXPECT_TRUE(state.mRedHWEnable);
    EXPECT_FALSE(state.mGreenHWEnable);
    EXPECT_FLOAT_EQ(state.mRedGain, 1.2f);
    EXPECT_FLOAT_EQ(state.mRedLift, 0.3f);
    EXPECT_FLOAT_EQ(state.mBlueGamma, -0.25f);
    EXPECT_FLOAT_EQ(state.mGreenGain, 1.0f);
    EXPECT_TRUE(f.cc.mStateCaptured);

    // Apply limits each value and derives the white levels.
    Fixture g;
    // Beyond the limit of 2, so the white must come from the limited gain: 2.0 + 0.5 = 2.5. Red
    // gives 1.2 + 0.3 = 1.5.
    state.mBlueGain = 2.5f;
    state.mBlueLift = 0.5f;
    g.listener.mCount = 0;
    g.cc.applyState(state);
    EXPECT_TRUE(g.on(R));
    EXPECT_FLOAT_EQ(g.gain(R), 1.2f);
    EXPECT_FLOAT_EQ(g.gain(B), 2.0f);
    EXPECT_FLOAT_EQ(g.gamma(B), -0.25f);
    EXPECT_FLOAT_EQ(g.white(R), 1.5f);
    EXPECT_FLOAT_EQ(g.white(B), 2.5f);
    EXPECT_FLOAT_EQ(g.white(G), 1.0f);
    EXPECT_FALSE(g.cc.mStateCaptured);
    EXPECT_EQ(g.listener.mCount, 0);

    // With state transfer off nothing moves either way.
    Fixture off;
    // The switch blocks both directions: capture leaves the caller's 0.5 alone and does not set
    // the captured flag, and apply leaves red at its default gain and switched off.
    off.cc.mStateTransferEnabled = false;
    RgbColorCorrectState untouched;
    untouched.mRedGain = 0.5f;
    RgbColorCorrectState copy = untouched;
    off.cc.captureState(copy);
    EXPECT_FLOAT_EQ(copy.mRedGain, 0.5f);
    EXPECT_FALSE(off.cc.mStateCaptured);
    off.cc.applyState(state);
    EXPECT_FLOAT_EQ(off.gain(R), 1.0f);
    EXPECT_FALSE(off.on(R));
    // The mutex was given back each time.
    EXPECT_TRUE(off.cc.getMutex().wait(0));
    // The successful wait above took the mutex, so it has to be given back before the fixture
    // goes.
    off.cc.getMutex().unlock();
}

TEST_F(RGBColorCorrectorTest, SwapExchangesValuesAndDerivesBothWhites)
{
    Fixture a, b(CDeviceID(0x0800012bu));
    send(a.cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    send(b.cc, kPIDRGBColorCorrectorRedGain, false, 0.5f);
    send(b.cc, kPIDRGBColorCorrectorGreenLift, false, 0.25f);
    send(b.cc, kPIDRGBColorCorrectorBlueOn, false, 1);
    // White is not exchanged but worked out again on both sides: the first corrector's green
    // becomes 1 + 0.25 = 1.25, and the second one's goes back to 1.
    a.cc.swapValues(b.cc);
    EXPECT_FLOAT_EQ(a.gain(R), 0.5f);
    EXPECT_FLOAT_EQ(b.gain(R), 1.5f);
    EXPECT_FLOAT_EQ(a.lift(G), 0.25f);
    EXPECT_FLOAT_EQ(b.lift(G), 0.0f);
    EXPECT_TRUE(a.on(B));
    EXPECT_FALSE(b.on(B));
    EXPECT_FLOAT_EQ(a.white(R), 0.5f);
    EXPECT_FLOAT_EQ(a.white(G), 1.25f);
    EXPECT_FLOAT_EQ(b.white(R), 1.5f);
    EXPECT_FLOAT_EQ(b.white(G), 1.0f);
}

// ---- E-MEM ----

TEST_F(RGBColorCorrectorTest, RegisterMembersInTheirOrder)
{
    Fixture f;
    CRGBColorCorrectorParams& p = f.cc.getParams();
    // Twelve of the fifteen parameters, compared by address, grouped by kind and then by channel.
    // The text line uses the same order. The whites are missing because they follow from gain and
    // lift after a recall.
    const CRegOpsIface* expected[] = {&p.on(R),   &p.on(G),   &p.on(B),    &p.gain(R),  &p.gain(G),  &p.gain(B),
                                      &p.lift(R), &p.lift(G), &p.lift(B), &p.gamma(R), &p.gamma(G), &p.gamma(B)};
    for (int i = 0; i < CFrFeatureRGBColorCorrector::kNumRegMembers; ++i) {
        EXPECT_EQ(f.cc.regMembers()[i], expected[i]) << i;
    }
}

TEST_F(RGBColorCorrectorTest, LearnRecallAndWorkingBuffer)
{
    Fixture f;
    const CEMemReg reg5{5, 0};
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    send(f.cc, kPIDRGBColorCorrectorRedLift, false, 0.25f);
    f.cc.learnRegister(CEMemLearnRequest::learn(reg5, false));
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 0.5f);
    send(f.cc, kPIDRGBColorCorrectorRedLift, false, -0.5f);
    // A recall brings back gain and lift and then works out the white, 1.5 + 0.25 = 1.75, as no
    // register holds it.
    f.cc.recallRegister(reg5);
    EXPECT_FLOAT_EQ(f.gain(R), 1.5f);
    EXPECT_FLOAT_EQ(f.lift(R), 0.25f);
    EXPECT_FLOAT_EQ(f.white(R), 1.75f);

    // Mode 0: 1000 holds what was current, 1001 the factory defaults; the
    // current values stay, each white is gain plus lift.
    f.cc.getParams().on(G).set(true);
    // A white that does not fit gain and lift, set on purpose: 1.75 after the call shows that
    // workingBuffer works it out again even though mode 0 keeps the other current values.
    f.cc.white(R).set(0.0f);
    f.cc.workingBuffer(0);
    CRGBColorCorrectorParams& p = f.cc.getParams();
    EXPECT_FLOAT_EQ(p.gain(R).registerValue(gEMemRegUserDefault), 1.5f);
    EXPECT_TRUE(p.on(G).registerValue(gEMemRegUserDefault));
    EXPECT_FLOAT_EQ(p.gain(R).registerValue(gEMemRegWorkingBuffer), 1.0f);
    EXPECT_FLOAT_EQ(p.lift(R).registerValue(gEMemRegWorkingBuffer), 0.0f);
    EXPECT_FALSE(p.on(G).registerValue(gEMemRegWorkingBuffer));
    EXPECT_FLOAT_EQ(f.gain(R), 1.5f);
    EXPECT_FLOAT_EQ(f.white(R), 1.75f);

    // Exchanging the current values with 1000 derives the whites.
    send(f.cc, kPIDRGBColorCorrectorRedGain, false, 0.75f);
    f.cc.swapCurrentWithUserDefault();
    EXPECT_FLOAT_EQ(f.gain(R), 1.5f);
    EXPECT_FLOAT_EQ(f.white(R), 1.75f);
    EXPECT_FLOAT_EQ(p.gain(R).registerValue(gEMemRegUserDefault), 0.75f);
}

TEST_F(RGBColorCorrectorTest, RecallFromAnEffectDerivesTheWhites)
{
    Fixture f;
    const CEMemReg reg7{7, 0};
    send(f.cc, kPIDRGBColorCorrectorBlueGain, false, 0.5f);
    send(f.cc, kPIDRGBColorCorrectorBlueLift, false, 0.125f);
    f.cc.learnRegister(CEMemLearnRequest::learn(reg7, false));
    send(f.cc, kPIDRGBColorCorrectorBlueGain, false, 1.0f);
    send(f.cc, kPIDRGBColorCorrectorBlueLift, false, 0.0f);
    CEMemRecallRequest request;
    // An effect names its source register in a request, a different way in from recallRegister,
    // and it has to end with the same derivation: 0.5 + 0.125 = 0.625.
    request.mSource = reg7;
    f.cc.recallFromRequest(request);
    EXPECT_FLOAT_EQ(f.gain(B), 0.5f);
    EXPECT_FLOAT_EQ(f.white(B), 0.625f);
}

TEST_F(RGBColorCorrectorTest, RegisterXmlRoundTrip)
{
    Fixture a;
    const CEMemReg reg5{5, 0};
    send(a.cc, kPIDRGBColorCorrectorGreenOn, false, 1);
    send(a.cc, kPIDRGBColorCorrectorRedGain, false, 1.5f);
    send(a.cc, kPIDRGBColorCorrectorBlueLift, false, -0.25f);
    send(a.cc, kPIDRGBColorCorrectorGreenGamma, false, 0.5f);
    // Replaces the red gain of 1.5: with lift 0, a white of 2.5 needs gain 2.5, which stops at 2.
    // That is why 2 comes back from the register, with a white of 2.
    send(a.cc, kPIDRGBColorCorrectorRedWhite, false, 2.5f);
    a.cc.learnRegister(CEMemLearnRequest::learn(reg5, false));
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    a.cc.writeRegisterXml(doc.element());
    const std::string text = doc.text();
    // Only values off their defaults are written, enables first, no white.
    EXPECT_LT(text.find("RGBColorCorrectorGreenOn"), text.find("RGBColorCorrectorRedGain")) << text;
    EXPECT_LT(text.find("RGBColorCorrectorRedGain"), text.find("RGBColorCorrectorBlueLift")) << text;
    EXPECT_LT(text.find("RGBColorCorrectorBlueLift"), text.find("RGBColorCorrectorGreenGamma")) << text;
    EXPECT_EQ(text.find("White"), std::string::npos) << text;
    EXPECT_EQ(text.find("RGBColorCorrectorRedOn"), std::string::npos) << text;

    Fixture b;
    b.cc.readRegisterXml(doc.element());
    b.cc.recallRegister(reg5);
    EXPECT_TRUE(b.on(G));
    EXPECT_FALSE(b.on(R));
    EXPECT_FLOAT_EQ(b.gain(R), 2.0f);
    EXPECT_FLOAT_EQ(b.lift(B), -0.25f);
    EXPECT_FLOAT_EQ(b.gamma(G), 0.5f);
    EXPECT_FLOAT_EQ(b.white(R), 2.0f);
    // Blue keeps its default gain, which the XML left out, so the white is 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(b.white(B), 0.75f);
}

TEST_F(RGBColorCorrectorTest, TextLine)
{
    Fixture f;
    {
        teregtest::LiveStream live;
        std::ostringstream out;
        f.cc.writeText(out);
        // Twelve fields: the enables, then gain, lift and gamma, each group in red, green, blue
        // order. White has no field.
        EXPECT_EQ(out.str(), "false\tfalse\tfalse\t1\t1\t1\t0\t0\t0\t0\t0\t0\n");
    }
    send(f.cc, kPIDRGBColorCorrectorBlueOn, false, 1);
    send(f.cc, kPIDRGBColorCorrectorGreenGain, false, 1.5f);
    send(f.cc, kPIDRGBColorCorrectorRedLift, false, -0.25f);
    send(f.cc, kPIDRGBColorCorrectorBlueGamma, false, 0.125f);
    std::string line;
    {
        teregtest::LiveStream live;
        std::ostringstream out;
        f.cc.writeText(out);
        line = out.str();
        EXPECT_EQ(line, "false\tfalse\ttrue\t1\t1.5\t1\t-0.25\t0\t0\t0\t0\t0.125\n");
    }
    // Read as current values: the whites follow.
    Fixture g;
    {
        // Needed for reading as well as writing, so that the line lands in the current values;
        // further down the same line goes into a register.
        teregtest::LiveStream live;
        std::istringstream in(line);
        EXPECT_TRUE(g.cc.readText(in));
    }
    EXPECT_TRUE(g.on(B));
    EXPECT_FLOAT_EQ(g.gain(G), 1.5f);
    EXPECT_FLOAT_EQ(g.white(G), 1.5f);
    EXPECT_FLOAT_EQ(g.white(R), 0.75f);
    EXPECT_FLOAT_EQ(g.gamma(B), 0.125f);
    // Into a register (copy/swap's scratch register), then recalled.
    Fixture h;
    {
        // The context is global, so it is saved and put back, or later stream calls would still
        // point to the scratch register.
        const CRegisterTarget saved = gRegStreamContext;
        gRegStreamContext = CRegisterTarget();
        gRegStreamContext.set(kRegScratch, 0, 0);
        std::istringstream in(line);
        EXPECT_TRUE(h.cc.readText(in));
        gRegStreamContext = saved;
    }
    EXPECT_FLOAT_EQ(h.gain(G), 1.0f);
    h.cc.recallRegister(gEMemRegScratch);
    EXPECT_FLOAT_EQ(h.gain(G), 1.5f);
    EXPECT_FLOAT_EQ(h.white(R), 0.75f);
    // A broken line answers false.
    Fixture k;
    teregtest::LiveStream live;
    // The first field is valid and the second is no boolean, so the failure is found part-way
    // through the line.
    std::istringstream bad("true\tmaybe\n");
    EXPECT_FALSE(k.cc.readText(bad));
}

// ---- from panel bytes ----

TEST_F(RGBColorCorrectorTest, SetAndEventBytesThroughTheReadersIntoTheRegistry)
{
    PrefsRoot root;
    root.couple(0, 0, 0, 0);
    Fixture f;
    // Events are registered by device identifier, apart from the parameters, which are looked up
    // by PID as well.
    f.registry.registerEvent(kDID.getIDValue(), &f.cc);
    auto stream = [](CpiData& data) {
        std::vector<uint8_t> bytes(data.getTotalSize());
        EXPECT_EQ(data.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    };
    {
        CPISetData out = panelSet(kPIDRGBColorCorrectorRedOn, kSetCmdAbs, 1);
        std::vector<uint8_t> bytes = stream(out);
        CPISetData in;
        ASSERT_EQ(in.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        EXPECT_EQ(f.registry.processSetMessage(&in), 0);
    }
    // A blue set now reaches red. Red was enabled in the step before and blue was not, so it is
    // the coupled 1.25 on red that makes the correction tests true.
    root.couple(0, 0, 1, 0);
    {
        CPISetData out = panelSet(kPIDRGBColorCorrectorBlueGain, kSetCmdAbs, 1.25f);
        std::vector<uint8_t> bytes = stream(out);
        CPISetData in;
        ASSERT_EQ(in.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        EXPECT_EQ(f.registry.processSetMessage(&in), 0);
    }
    EXPECT_TRUE(f.on(R));
    EXPECT_FLOAT_EQ(f.gain(R), 1.25f);
    EXPECT_FLOAT_EQ(f.gain(B), 1.25f);
    EXPECT_TRUE(f.cc.isAnyCorrectionOn());
    EXPECT_TRUE(f.cc.isWhiteLevelCorrected());
    {
        CpiEventData out(CFrFeatureRGBColorCorrector::kEventResetChannel, kDID);
        // Bit value 4 is blue, and the mask of 1 carries the reset over to red. Red stays enabled,
        // but at default values it no longer counts as a correction.
        const uint8_t channel = 4;
        out.setData(&channel, 1);
        std::vector<uint8_t> bytes = stream(out);
        CpiEventData in;
        ASSERT_EQ(in.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        EXPECT_EQ(f.registry.processEventMessage(&in), 0);
    }
    EXPECT_FLOAT_EQ(f.gain(R), 1.0f);
    EXPECT_FLOAT_EQ(f.gain(B), 1.0f);
    EXPECT_FALSE(f.cc.isAnyCorrectionOn());
    EXPECT_FALSE(f.cc.isWhiteLevelCorrected());
}

// ---- the keyer owns one ----

class RegistryME : public CFrFeatureME {
public:
    RegistryME() : CFrFeatureME(CDeviceID(0x02000000u), CFrameID()) {}
    // Opens the M/E's own object map, so a test can send sets the way a panel does.
    ObjMap& registry() { return mObjMap; }
};

TEST_F(RGBColorCorrectorTest, KeyerFollowsItsCorrector)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(2);
    const CDeviceID did = keyer.getDID();
    CParam* uncalibrated = me.registry().getAppParamObject(kPIDIsBusUncalibrated, did.getIDValue(), 0);
    ASSERT_NE(uncalibrated, nullptr);
    auto isUncalibrated = [&] {
        CPISetData query(kPIDIsBusUncalibrated, did.getIDValue(), kSetCmdAbs, true);
        uncalibrated->getValue(&query);
        return query.getBool();
    };
    CPISetData on = panelSet(kPIDRGBColorCorrectorRedOn, kSetCmdAbs, 1, did);
    EXPECT_EQ(me.registry().processSetMessage(&on), 0);
    EXPECT_FALSE(isUncalibrated());
    CPISetData gain = panelSet(kPIDRGBColorCorrectorRedGain, kSetCmdAbs, 1.5f, did);
    // Enabling red alone left the flag down, as its values were at their defaults. A gain of 1.5
    // on the enabled channel raises it through the corrector's change notice.
    EXPECT_EQ(me.registry().processSetMessage(&gain), 0);
    EXPECT_TRUE(isUncalibrated());
    // The reset brings the keyer's flag back.
    CpiEventData reset(CFrFeatureRGBColorCorrector::kEventResetChannel, did);
    const uint8_t red = 1;
    reset.setData(&red, 1);
    keyer.getColorCorrector().enjoyEvent(&reset);
    EXPECT_FALSE(isUncalibrated());
    // Its E-MEM store holds the corrector's values.
    keyer.getColorCorrector().getParams().gain(G).set(0.5f);
    // No page store is attached in this test: the keyer has done that for its corrector, or this
    // learn would have nowhere to go.
    keyer.getColorCorrector().learnRegister(CEMemLearnRequest::learn(CEMemReg{9, 0}, false));
    EXPECT_FLOAT_EQ(keyer.getColorCorrector().getParams().gain(G).registerValue(CEMemReg{9, 0}), 0.5f);
}

// ---- through the real root ----

// The real root, recording the answers to the preference queries.
class SpyRoot : public CSysResourceMgr {
public:
    uint32_t deliver(CFrameMsg& msg) override
    {
        // Delivery comes before the recording, so the record shows the message as it came back,
        // with the target frame identifier found on the way.
        const uint32_t result = CSysResourceMgr::deliver(msg);
        if (msg.mOpType == kIOCOpTypeGetParamValue) {
            mResults.push_back(result);
            mTypes.push_back(msg.mArgType);
            mTargets.push_back(msg.mTargetFID);
        }
        return result;
    }
    std::vector<uint32_t> mResults, mTypes;
    std::vector<CFrameID> mTargets;
};

TEST_F(RGBColorCorrectorTest, PreferencesComeFromTheSendingSurfacesPanelProfile)
{
    SpyRoot root;
    ASSERT_NE(root.getSysDirectory(), nullptr);
    // A panel whose first surface is the frame's second panel profile.
    const int16_t cpid = root.getSysDirectory()->addAccessConnection(3);
    ASSERT_GE(cpid, 0);
    Fixture f;
    CPISetData set = panelSet(kPIDRGBColorCorrectorRedGain, kSetCmdAbs, 1.5f);
    // The control point in the set decides whose preferences are used; here it is the connection
    // number just handed out.
    set.mControlPoint = uint16_t(cpid);
    f.cc.setAbs(&set);
    EXPECT_EQ(root.mResults, (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess, kIOCSuccess, kIOCSuccess}));
    EXPECT_EQ(root.mTypes, (std::vector<uint32_t>{1, 1, 1, 0}));
    ASSERT_NE(root.getPanelProfile(1), nullptr);
    const CFrameID& profile = root.getPanelProfile(1)->getFrameID();
    for (const CFrameID& fid : root.mTargets) {
        // Compared tier by tier, so each query must have ended at this very profile and not at
        // that of another surface.
        for (int t = 0; t < kFrameIDTiers; ++t) EXPECT_EQ(fid.mTier[t], profile.mTier[t]) << t;
    }
    // The profiles hold no preferences yet: no coupling, gain-lift mode.
    EXPECT_EQ(f.cc.getMask(R), 0);
    EXPECT_FLOAT_EQ(f.gain(G), 1.0f);
    EXPECT_FLOAT_EQ(f.white(R), 1.5f);

    // The profile serves no other value: the answer says so in its status.
    CFrameMsg other;
    other.mOpType = kIOCOpTypeGetParamValue;
    other.mPID = kPIDRGBColorCorrectorRedGain;
    EXPECT_EQ(root.getPanelProfile(1)->deliver(other), kIOCSuccess);
    EXPECT_EQ(other.mHandlerStatus, 1u);

    // A control point without a connection reaches no profile.
    root.mResults.clear();
    set.mControlPoint = 60;
    f.cc.setAbs(&set);
    // All four are still sent: a failed answer does not stop the queries after it.
    ASSERT_EQ(root.mResults.size(), 4u);
    for (uint32_t result : root.mResults) EXPECT_NE(result, kIOCSuccess);
}

}  // namespace
