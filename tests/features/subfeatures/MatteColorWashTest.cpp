// The sub-feature frame through the matte colour and the wash generator:
// routing, computed defaults, the set rules, copy/swap with the generator
// notifications, register operations, register XML, the text sections and
// panel sets through the registry.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/KeyerState.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"
#include "transitions/CustomActionSender.h"
#include "tests/emem/PathGroupXml.h"

namespace {

// Defined ahead of kColourDID, which is built from it: constants at namespace scope in one file
// are initialised in the order written. The value also shows in expected text, since wash
// generator 0 of this keyer prints as 30000021 in its section header.
const CDeviceID kKeyer(0x08000021u);
// Keyer 2 of M/E 1, matte generator 2, colour 1.
const CDeviceID kColourDID =
    CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 2), 1);
const CFrameID kRootFID;

// Nests one tier per pass, with the identifier so far as the parent and 1 as the new number:
// fidAt(2) is child 1 of child 1 of the root, and fidAt(0) is the root itself.
CFrameID fidAt(int depth)
{
    CFrameID fid;
    for (int d = 1; d <= depth; ++d) fid = CFrameID(fid, 1);
    return fid;
}

// Records what reaches it: action code, target, sender, surface, whether a
// stream came along.
class RecordingRouter : public CMsgDeliveryIface {
public:
    struct Sent {
        int16_t action;
        uint32_t target, sender;
        int16_t surface;
        bool stream;
        uint8_t resolve;
    };
    // Answers success without forwarding, so the notifications can be tested with no matte
    // generator in existence and the sender has no failure to react to.
    uint32_t deliver(CFrameMsg& msg) override
    {
        mSent.push_back({msg.mCustomAction, msg.mTargetDID.getIDValue(), msg.mSenderDID.getIDValue(), msg.mCPID,
                         msg.mCustomData != nullptr, msg.mResolveTarget});
        return kIOCSuccess;
    }
    std::vector<int16_t> actions() const
    {
        std::vector<int16_t> codes;
        for (const Sent& s : mSent) codes.push_back(s.action);
        return codes;
    }
    std::vector<Sent> mSent;
};

// Builds the request that starts a copy/swap step. The mode travels in argument 3. The stream is
// held by plain pointer, so it must outlive the message; with null, the data pointer and its type
// keep their initial values, which is the case the colour has to refuse.
CFrameMsg customAction(int16_t action, uint32_t mode, std::iostream* stream, const CFrameID& fid)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[3] = mode;
    msg.mCPID = 5;
    msg.mTargetFID = fid;
    if (stream != nullptr) {
        msg.mCustomData = stream;
        msg.mCustomDataType = kMsgCustomTextStream;
    }
    return msg;
}

// Captured output accumulates over a whole test. A check that something was not printed therefore
// has to come before the step that prints it.
class SubFeatureTest : public ::testing::Test {
protected:
    testsupport::StdoutCapture mOut;
};

// ---- routing ----

TEST_F(SubFeatureTest, LeafRouting)
{
    ObjMap registry;
    const CFrameID fid = fidAt(2);
    CFrFeatureMatteColor colour(kColourDID, fid, registry);

    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = fid;
    EXPECT_EQ(colour.deliver(reg), uint32_t(kIOCSuccess));
    // Registration answers in the message itself: the colour writes its device identifier into the
    // target field, where a sender that gave just the frame identifier can pick it up.
    EXPECT_EQ(reg.mTargetDID.getIDValue(), kColourDID.getIDValue());

    // Past the leaf: a registration is silent, anything else says so.
    CFrameMsg below = reg;
    below.mTargetFID = CFrameID(fid, 1);
    EXPECT_EQ(colour.deliver(below), 4u);
    EXPECT_EQ(mOut.sofar().find("TID out of bounds"), std::string::npos);
    below.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(colour.deliver(below), 4u);
    EXPECT_NE(mOut.sofar().find("ERROR: Message target TID out of bounds"), std::string::npos);
    // A tier number past every table is no index.
    below.mTargetFID.mTier[3] = 0x8000;
    // 0x8000 is 32768, which turns negative when read as a signed 16-bit number. It has to fail
    // the bounds test and give the same answer as an ordinary tier below the leaf.
    EXPECT_EQ(colour.deliver(below), 4u);

    // Too deep to read a tier: handled here.
    CFrFeatureMatteColor deep(CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 1), 0), fidAt(6), registry);
    // No target is filled in: at depth 6 the colour reports its depth and then treats the message
    // as its own, so the registration succeeds in spite of the error line.
    CFrameMsg deepReg;
    deepReg.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(deep.deliver(deepReg), uint32_t(kIOCSuccess));
    EXPECT_NE(mOut.sofar().find("ERROR: tier depth is out of bounds"), std::string::npos);

    CFrameMsg other;
    other.mOpType = kIOCOpTypeSetList;
    other.mTargetFID = fid;
    EXPECT_EQ(colour.deliver(other), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_NE(mOut.text().find("ERROR: CFrFeatureMatteColor::processMsg() called with un-supported optype."),
              std::string::npos);
}

// ---- defaults ----

struct DefaultRow {
    CDeviceID did;
    float hue, saturation, brightness;
};

// The identifier selects the defaults, and applying them sets hue, saturation and brightness once,
// so a set count of 1 is part of the expected state. The fill source is not set at all and its
// count stays at 0.
TEST_F(SubFeatureTest, ComputedDefaultsCountOneSetEach)
{
    const CDeviceID bkgd0(uint32_t(kDIDBkgdGen) << 24), bkgd1(uint32_t(kDIDBkgdGen) << 24 | 1u);
    auto keyer = [&](uint32_t g, uint32_t c) { return CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, g), c); };
    auto bkgd = [&](const CDeviceID& b, uint32_t c) {
        return CDeviceID::makeColorID(CDeviceID::makeBkgdGenMatteID(b, 0), c);
    };
    auto wipe = [](uint32_t c) {
        return CDeviceID(uint32_t(kDIDMEPartitionTransWipeGenColor) << 24 | c << 16 | 0x0121u);
    };
    // The colour number alone does not decide the result. Colour 1 has hue 0 under keyer matte 0,
    // 180 under keyer matte 2 and 205 under background generator 0, and the two background
    // generators differ as well: their colour 0 has hue 0 and 105.
    const DefaultRow rows[] = {
        {keyer(0, 0), 0, 0, 1},        {keyer(1, 0), 0, 0, 1},          {keyer(0, 1), 0, 1, 1},
        {keyer(1, 1), 0, 1, 1},        {keyer(2, 0), 0, 0, 0},          {keyer(2, 1), 180, 0, 1},
        {keyer(3, 0), 0, 0, 0},        {wipe(0), 0, 0, 1},              {wipe(1), 180, 1, 0.9f},
        {wipe(2), 0, 0, 0},            {bkgd(bkgd0, 0), 0, 0.65f, 1},   {bkgd(bkgd0, 1), 205, 0.65f, 1},
        {bkgd(bkgd1, 0), 105, 0.65f, 1}, {bkgd(bkgd1, 1), 180, 0.6f, 0.9f}, {bkgd(bkgd1, 2), 0, 0, 0},
    };
    for (const DefaultRow& row : rows) {
        SCOPED_TRACE(CDeviceID::toString(row.did));
        ObjMap registry;
        CFrFeatureMatteColor colour(row.did, kRootFID, registry);
        EXPECT_EQ(colour.getHue().get(), row.hue);
        EXPECT_EQ(colour.getSaturation().get(), row.saturation);
        EXPECT_EQ(colour.getBrightness().get(), row.brightness);
        EXPECT_EQ(colour.getHue().getFactoryDefault(), row.hue);
        EXPECT_EQ(colour.getSaturation().getFactoryDefault(), row.saturation);
        EXPECT_EQ(colour.getBrightness().getFactoryDefault(), row.brightness);
        EXPECT_EQ(colour.getHue().getSetCount(), 1u);
        EXPECT_EQ(colour.getSaturation().getSetCount(), 1u);
        EXPECT_EQ(colour.getBrightness().getSetCount(), 1u);
        EXPECT_EQ(colour.getFillSource().getSetCount(), 0u);
    }
    ObjMap registry;
    // With explicit values the constructor takes them as the initial state and performs no set, so
    // the counts stay at 0, unlike the computed defaults above.
    CFrFeatureMatteColor given(CDeviceID::makeTELightMatteID(CDeviceID(uint32_t(kDIDTELight) << 24), 0), kRootFID,
                               registry, 180.0f, 0.0f, 1.0f);
    EXPECT_EQ(given.getHue().get(), 180.0f);
    EXPECT_EQ(given.getHue().getSetCount(), 0u);
    EXPECT_EQ(given.getBrightness().getSetCount(), 0u);
}

// ---- set rules ----

uint16_t setFloat(CAppObj& param, uint32_t command, float value)
{
    CPISetData set(0, 0, command, true);
    set.setFloat(value);
    // The relative command goes to setRel and any other command to setAbs, so callers choose the
    // path by the command alone.
    return command == kSetCmdRel ? param.setRel(&set) : param.setAbs(&set);
}

uint16_t setShort(CAppObj& param, uint32_t command, int16_t value)
{
    CPISetData set(0, 0, command, true);
    set.setInt16(value);
    return command == kSetCmdRel ? param.setRel(&set) : param.setAbs(&set);
}

// For hue and the sources, an absolute panel set clamps and a relative one wraps. A direct set or
// an applied state wraps too, but a value above the maximum ends differently when the parameter
// stands at its minimum.
TEST_F(SubFeatureTest, HueAndWashSourceClampAbsoluteAndWrapOtherwise)
{
    ObjMap registry;
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry);
    CRegIntrpParamDegree& hue = colour.getHue();
    EXPECT_EQ(setFloat(hue, kSetCmdAbs, 360.0f), 1);
    EXPECT_EQ(hue.get(), 359.5f);
    setFloat(hue, kSetCmdRel, 0.5f);
    // The wrap takes off the maximum and not 360: 359.5 + 0.5 = 360, and 360 - 359.5 = 0.5.
    // Downwards it adds the same amount, so -1 + 359.5 = 358.5 below.
    EXPECT_EQ(hue.get(), 0.5f);
    hue.set(0.0f);
    setFloat(hue, kSetCmdRel, -1.0f);
    EXPECT_EQ(hue.get(), 358.5f);
    EXPECT_EQ(setFloat(colour.getSaturation(), kSetCmdAbs, 1.5f), 1);
    EXPECT_EQ(colour.getSaturation().get(), 1.0f);

    MatteColorState state;
    state.mValues.mHue = -1.0f;
    state.mValues.mSaturation = 0.25f;
    state.mValues.mBrightness = 0.75f;
    state.mValues.mFillSource = 3;
    const uint32_t before = hue.getSetCount();
    colour.applyState(state);
    EXPECT_EQ(hue.get(), 358.5f);
    // Above the maximum from the minimum: the maximum.
    EXPECT_EQ(colour.getFillSource().get(), 2);
    EXPECT_EQ(hue.getSetCount(), before + 1);
    MatteColorState captured;
    colour.captureState(captured);
    EXPECT_EQ(captured.mValues.mHue, 358.5f);
    EXPECT_EQ(captured.mValues.mBrightness, 0.75f);
    colour.storeDefaults(captured);
    // The defaults come from the colour's factory values for this identifier, 180 and 1, not from
    // the current 358.5 and 0.75 that captureState put in the same object.
    EXPECT_EQ(captured.getDefaults().mHue, 180.0f);
    EXPECT_EQ(captured.getDefaults().mBrightness, 1.0f);

    // The last two arguments are the default source 3 and the maximum 8, with 0 as the minimum.
    // Relative steps wrap between the ends: 8 + 1 gives 0 and 0 - 1 gives 8.
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 0), kRootFID, registry, 3, 8);
    CRegRangeParamTemplate<int16_t>& source = wash.getWashSource();
    EXPECT_EQ(setShort(source, kSetCmdAbs, 9), 1);
    EXPECT_EQ(source.get(), 8);
    setShort(source, kSetCmdRel, 1);
    EXPECT_EQ(source.get(), 0);
    setShort(source, kSetCmdRel, -1);
    EXPECT_EQ(source.get(), 8);
    // Moves off the ends first. From 3, a direct set of 9 lands on the minimum 0, whereas the fill
    // source above, standing at its minimum, took the maximum.
    source.set(3);
    source.set(9);
    EXPECT_EQ(source.get(), 0);

    CFrFWashGen wipeWash(CDeviceID(uint32_t(kDIDMEPartitionTransWipeGen) << 24 | 0x0121u), kRootFID, registry, 1, 6);
    EXPECT_EQ(wipeWash.getWashSource().get(), 1);
    setShort(wipeWash.getWashSource(), kSetCmdRel, 6);
    EXPECT_EQ(wipeWash.getWashSource().get(), 0);
}

// ---- copy/swap ----

struct NotifyCase {
    // The mode works as two bits. In a save, bit value 1 sends 6 and 8 and bit value 2 sends 10;
    // in a load each code is one higher. Mode 3 sends both groups, that of value 1 first.
    int16_t action;
    uint32_t mode;
    std::vector<int16_t> codes;
};

TEST_F(SubFeatureTest, CopySwapNotifiesTheGenerator)
{
    const std::vector<NotifyCase> cases = {
        {1, 0, {}}, {1, 1, {6, 8}}, {1, 2, {10}}, {1, 3, {6, 8, 10}},
        {2, 0, {}}, {2, 1, {7, 9}}, {2, 2, {11}}, {2, 3, {7, 9, 11}},
    };
    for (const NotifyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " mode " << c.mode);
        RecordingRouter router;
        ObjMap registry;
        CFrFeatureMatteColor colour(kColourDID, kRootFID, registry, &router);
        std::stringstream stream;
        // A load needs a readable section, so another colour with the same identifier saves one
        // first. That colour has no router, which keeps its own save out of the record.
        if (c.action == 2) {
            CFrFeatureMatteColor source(kColourDID, kRootFID, registry);
            copySwapSave(stream, CopySwapItem{&source});
        }
        CFrameMsg msg = customAction(c.action, c.mode, &stream, kRootFID);
        EXPECT_EQ(colour.deliver(msg), uint32_t(kIOCSuccess));
        // The cast to the base comes before the cast to void, because a base can sit at another
        // address inside the object and the two void pointers have to be made from the same type.
        EXPECT_EQ(msg.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&colour)));
        EXPECT_EQ(msg.mReturnType, kMsgReturnFeature);
        EXPECT_EQ(router.actions(), c.codes);
        for (const RecordingRouter::Sent& s : router.mSent) {
            // The message goes to the matte generator that holds the colour, with the colour as
            // sender, and it passes on the surface and the stream of the request.
            EXPECT_EQ(s.target, CDeviceID::makeMatteID(kKeyer, 2).getIDValue());
            EXPECT_EQ(s.sender, kColourDID.getIDValue());
            EXPECT_EQ(s.surface, 5);
            EXPECT_TRUE(s.stream);
            EXPECT_EQ(s.resolve, 1);
        }
    }

    // Without its stream, or another action: 0, nothing sent, nothing set.
    RecordingRouter router;
    ObjMap registry;
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry, &router);
    CFrameMsg bare = customAction(1, 3, nullptr, kRootFID);
    EXPECT_EQ(colour.deliver(bare), uint32_t(kIOCFail));
    std::stringstream stream;
    CFrameMsg three = customAction(3, 3, &stream, kRootFID);
    EXPECT_EQ(colour.deliver(three), uint32_t(kIOCFail));
    EXPECT_TRUE(router.mSent.empty());
    EXPECT_EQ(bare.mReturnData, nullptr);

    // A light's colour has no generator.
    CFrFeatureMatteColor light(CDeviceID::makeTELightMatteID(CDeviceID(uint32_t(kDIDTELight) << 24), 0), kRootFID,
                               registry, 0.0f, 0.0f, 0.0f, &router);
    CFrameMsg save = customAction(1, 3, &stream, kRootFID);
    EXPECT_EQ(light.deliver(save), uint32_t(kIOCSuccess));
    light.recallFromScratch();
    EXPECT_TRUE(router.mSent.empty());
}

TEST_F(SubFeatureTest, ColourSectionAndTheRepeatedCopy)
{
    // While this is in scope, section text is written from and read into the current values, not a
    // register.
    teregtest::LiveStream live;
    ObjMap registry;
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry);
    colour.getHue().set(90.0f);
    colour.getFillSource().set(2);
    std::stringstream one;
    copySwapSave(one, CopySwapItem{&colour, 3});
    // The text of an empty path group with its nested curve path. Hue, saturation and brightness
    // form the line before it; the fill source, set to 2 above, is not part of the section.
    const std::string path = "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n";
    const std::string values = "90\t0\t1\n";
    char id[16];
    std::snprintf(id, sizeof id, "%x", unsigned(kColourDID.getIDValue()));
    const std::string head = std::string("SECTION\tMatteColor\t\"") + id + "\"\n1\n<BEGIN>\n";
    EXPECT_EQ(one.str(), head + values + path + "<END>\n");

    // Mode 4 or more writes it all twice; the reader takes one copy and the
    // section after it still reads.
    std::stringstream four;
    copySwapSave(four, CopySwapItem{&colour, 4});
    EXPECT_EQ(four.str(), head + values + path + values + path + "<END>\n");
    colour.getHue().set(45.0f);
    std::stringstream two(four.str());
    // A string stream built from a string starts writing at position 0. Without this move the
    // second section would overwrite the first.
    two.seekp(0, std::ios::end);
    copySwapSave(two, CopySwapItem{&colour, 0});
    CFrFeatureMatteColor other(CDeviceID::makeColorID(CDeviceID::makeMatteID(kKeyer, 0), 0), kRootFID, registry);
    copySwapLoad(two, CopySwapItem{&other, 4});
    EXPECT_EQ(other.getHue().get(), 90.0f);
    EXPECT_FALSE(two.fail());
    copySwapLoad(two, CopySwapItem{&other, 0});
    EXPECT_EQ(other.getHue().get(), 45.0f);
    // Still the default, though the saving colour held 2: the text has no fill source.
    EXPECT_EQ(other.getFillSource().get(), 0);
    EXPECT_FALSE(two.fail());

    // Unparsable: the values read stay.
    CFrFeatureMatteColor bad(kColourDID, kRootFID, registry);
    std::istringstream in("12\tnope\n");
    // Fields are stored as they are parsed, with no rollback: 12 reaches the hue before the second
    // field fails.
    EXPECT_FALSE(bad.readText(in));
    EXPECT_EQ(bad.getHue().get(), 12.0f);
}

TEST_F(SubFeatureTest, RecallFromScratchTakesTheColourAndNotifies)
{
    RecordingRouter router;
    ObjMap registry;
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry, &router);
    CEMemPageStore pages;
    colour.attachRegisters(pages);
    const CEMemReg scratch{kRegScratch, 0};
    colour.getHue().set(30.0f);
    colour.getFillSource().set(2);
    // Puts hue 30 and fill source 2 in the scratch register. After the recall of register 5, which
    // nothing was learned into, the set count reads 0, so the 2 expected further down is the set
    // to 60 plus the scratch recall.
    colour.learnRegister(CEMemLearnRequest::learn(scratch, false));
    colour.recallRegister(CEMemReg{5, 0});
    EXPECT_EQ(colour.getHue().getSetCount(), 0u);
    colour.getHue().set(60.0f);
    colour.getFillSource().set(1);
    colour.recallFromScratch();
    EXPECT_EQ(colour.getHue().get(), 30.0f);
    EXPECT_EQ(colour.getFillSource().get(), 1);
    EXPECT_EQ(colour.getHue().getSetCount(), 2u);
    EXPECT_EQ(router.actions(), (std::vector<int16_t>{13, 14, 15}));
    // No panel request started this, so the surface is -1 and no stream goes along, unlike the
    // copy/swap messages.
    EXPECT_EQ(router.mSent[0].surface, -1);
    EXPECT_FALSE(router.mSent[0].stream);
}

TEST_F(SubFeatureTest, RegisterOperationsAndWorkingBuffer)
{
    ObjMap registry;
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 1), kRootFID, registry, 3, 8);
    CEMemPageStore pages;
    wash.attachRegisters(pages);
    // Compares addresses, so both the members and their order are fixed. The register XML comes
    // out in the same order.
    const std::array<CRegOpsIface*, 4> order{&wash.getPathGroup(), &wash.getClipSize(), &wash.getGainSoftness(),
                                             &wash.getWashSource()};
    EXPECT_EQ(wash.regMembers(), order);
    const CEMemReg reg7{7, 0};
    wash.getClipSize().set(0.25f);
    wash.getWashSource().set(5);
    wash.learnRegister(CEMemLearnRequest::learn(reg7, false));
    wash.getClipSize().set(0.75f);
    wash.getWashSource().set(1);
    wash.recallRegister(reg7);
    EXPECT_EQ(wash.getClipSize().get(), 0.25f);
    EXPECT_EQ(wash.getWashSource().get(), 5);

    // Mode 0 keeps the values and fills 1001 with the defaults; mode 2 makes
    // 1001 current after saving the current values in 1000.
    wash.workingBuffer(0);
    EXPECT_EQ(wash.getClipSize().get(), 0.25f);
    EXPECT_EQ(wash.getClipSize().registerValue(gEMemRegWorkingBuffer), 0.5f);
    // Relies on the mode 0 call having filled 1001: clip size 0.5 and source 3 come from there,
    // and the 0.25 that was current moves to 1000.
    wash.workingBuffer(2);
    EXPECT_EQ(wash.getClipSize().get(), 0.5f);
    EXPECT_EQ(wash.getWashSource().get(), 3);
    EXPECT_EQ(wash.getClipSize().registerValue(gEMemRegUserDefault), 0.25f);
    wash.workingBuffer(1);
    EXPECT_EQ(wash.getClipSize().registerValue(gEMemRegWorkingBuffer), 0.5f);

    // The scratch recall leaves the source.
    wash.getClipSize().set(0.125f);
    wash.getWashSource().set(7);
    wash.learnRegister(CEMemLearnRequest::learn(CEMemReg{kRegScratch, 0}, false));
    wash.getClipSize().set(1.0f);
    // Moves both away from what was learned, so the recall shows: clip size goes back from 1 to
    // 0.125, and the source stays 2 although 7 was learned.
    wash.getWashSource().set(2);
    wash.recallFromScratch();
    EXPECT_EQ(wash.getClipSize().get(), 0.125f);
    EXPECT_EQ(wash.getWashSource().get(), 2);
}

TEST_F(SubFeatureTest, WashDefaultsTextAndState)
{
    teregtest::LiveStream live;
    ObjMap registry;
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 0), kRootFID, registry, 3, 8);
    EXPECT_EQ(wash.getWashSource().get(), 3);
    EXPECT_EQ(wash.getClipSize().get(), 0.5f);
    EXPECT_EQ(wash.getGainSoftness().get(), 0.6f);
    EXPECT_EQ(wash.getPathGroup().getDID().getKind(), uint32_t(kDIDMEKeyerWashGenPath));

    std::stringstream clip, full;
    // Mode 13 writes the clip size alone. Mode 12 puts the path group first and then clip size and
    // gain softness on one line; neither writes the source.
    copySwapSave(clip, CopySwapItem{&wash, 13});
    EXPECT_EQ(clip.str(), "SECTION\tWashGen\t\"30000021\"\n1\n<BEGIN>\n0.5\n<END>\n");
    copySwapSave(full, CopySwapItem{&wash, 12});
    EXPECT_EQ(full.str(), "SECTION\tWashGen\t\"30000021\"\n1\n<BEGIN>\n"
                          "SECTION\tKF_PathGrp\t\"\"\n1\n<BEGIN>\nfalse\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n0\n0\n0\n<END>\n<END>\n0.5\t0.6\n<END>\n");
    CFrFWashGen other(CDeviceID::makeWashGenID(kKeyer, 1), kRootFID, registry, 3, 8);
    // Zeroed first, because this generator starts with the same 0.5 and 0.6 that the text holds
    // and a load that did nothing would pass.
    other.getClipSize().set(0.0f);
    other.getGainSoftness().set(0.0f);
    copySwapLoad(full, CopySwapItem{&other, 12});
    EXPECT_EQ(other.getClipSize().get(), 0.5f);
    EXPECT_EQ(other.getGainSoftness().get(), 0.6f);
    EXPECT_FALSE(full.fail());

    WashState state;
    state.mClip = 0.25f;
    // Gain softness 2 is limited to 1, while source 9, set from 3, wraps to the minimum 0 as a
    // direct set does.
    state.mGain = 2.0f;
    state.mSource = 9;
    wash.applyState(state);
    WashState back;
    wash.captureState(back);
    EXPECT_EQ(back.mClip, 0.25f);
    EXPECT_EQ(back.mGain, 1.0f);
    EXPECT_EQ(back.mSource, 0);
}

TEST_F(SubFeatureTest, RegisterXmlOfBoth)
{
    ObjMap registry;
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 0), kRootFID, registry, 3, 8);
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry);
    CEMemPageStore pages;
    wash.attachRegisters(pages);
    colour.attachRegisters(pages);
    const CEMemReg reg5{5, 0};
    wash.getClipSize().set(0.25f);
    wash.getWashSource().set(6);
    colour.getHue().set(90.0f);
    colour.getFillSource().set(1);
    wash.learnRegister(CEMemLearnRequest::learn(reg5, false));
    colour.learnRegister(CEMemLearnRequest::learn(reg5, false));
    {
        teregtest::Document doc;
        // Selects register 5 for both the writing and the reading of XML while in scope. Current
        // values are not involved, which is why the learn comes before and the recall after.
        teregtest::TargetRegister target(5);
        wash.writeRegisterXml(doc.element());
        const std::string path =
            "" + defaultPathGroupXml(eMemObjIdText(wash.getPathGroup().getDID())) + "";
        EXPECT_EQ(doc.text(), "<TE>\n" + path +
                                  "<RegIntrp name=\"POUClipSize\" datatype=\"SPercent\">0.25</RegIntrp>\n"
                                  "<RegParam name=\"MatteGenWashSource\" datatype=\"State\">6</RegParam>\n</TE>\n");
        CFrFWashGen back(CDeviceID::makeWashGenID(kKeyer, 1), kRootFID, registry, 3, 8);
        CEMemPageStore backPages;
        back.attachRegisters(backPages);
        back.readRegisterXml(doc.element());
        back.recallRegister(reg5);
        EXPECT_EQ(back.getClipSize().get(), 0.25f);
        EXPECT_EQ(back.getWashSource().get(), 6);
    }
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    colour.writeRegisterXml(doc.element());
    // Saturation and brightness are at their defaults and left out. Here the path group comes
    // last, whereas the wash generator writes it first.
    EXPECT_EQ(doc.text(), "<TE>\n<RegIntrp name=\"MatteColorHue\" datatype=\"Degree\">90</RegIntrp>\n"
                          "<RegParam name=\"MatteColorFillSource\" datatype=\"State\">1</RegParam>\n"
                          "" + defaultPathGroupXml(eMemObjIdText(colour.getPathGroup().getDID())) + "</TE>\n");
}

TEST_F(SubFeatureTest, PanelSetThroughTheRegistry)
{
    ObjMap registry;
    CFrFeatureMatteColor colour(kColourDID, kRootFID, registry);
    CFrFWashGen wash(CDeviceID::makeWashGenID(kKeyer, 0), kRootFID, registry, 3, 8);
    // Sends the set through its byte form and back, so the registry works just from what the bytes
    // carry. The reported counts must match the buffer, which is sized from the message.
    auto viaBytes = [&](CPISetData& out) {
        std::vector<uint8_t> bytes(out.getTotalSize());
        EXPECT_EQ(out.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
        CPISetData in;
        EXPECT_EQ(in.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        return registry.processSetMessage(&in);
    };
    // Relative to the default hue: 180 + 200 = 380, less 359.5 gives 20.5.
    CPISetData hue(kPIDMatteColorHue, kColourDID.getIDValue(), kSetCmdRel, true);
    hue.setFloat(200.0f);
    viaBytes(hue);
    EXPECT_EQ(colour.getHue().get(), 20.5f);
    CPISetData gain(kPIDPOUGainSoftness, wash.getDID().getIDValue(), kSetCmdAbs, true);
    gain.setFloat(0.25f);
    viaBytes(gain);
    EXPECT_EQ(wash.getGainSoftness().get(), 0.25f);
}

}  // namespace

namespace {

// The keyer's wash generators are the real ones: a copy/swap save routed
// through the M/E by frame identifier reaches one and names it.
TEST_F(SubFeatureTest, KeyerWashAnswersThroughTheME)
{
    teregtest::LiveStream live;
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFWashGen& wash = me->getKeyer(2)->getWashGen(1);
    wash.getClipSize().set(0.25f);
    std::stringstream stream;
    // The frame identifier comes from the wash generator itself, so the test does not depend on
    // how the M/E numbers its children.
    CFrameMsg msg = customAction(1, CFrFWashGen::kModeClipOnly, &stream, wash.getFrameID());
    msg.mTargetDID = wash.getDID();
    EXPECT_EQ(me->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&wash)));
    EXPECT_NE(stream.str().find("<BEGIN>\n0.25\n<END>"), std::string::npos) << stream.str();
}

}  // namespace
