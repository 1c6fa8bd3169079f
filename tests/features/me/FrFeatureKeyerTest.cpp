#include "features/me/FrFeatureKeyer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

// The boards' reported source codes, installed before the M/E is built.
struct WithBoards {
    FakeMeBoardPort boards;
};

// The M/E's registry as the keyers left it.
class RegistryME : public WithBoards, public CFrFeatureME {
public:
    explicit RegistryME(uint32_t me = 0) : CFrFeatureME(CDeviceID(0x02000000u | me), CFrameID()) {}
    ObjMap& registry() { return mObjMap; }
};

enum Kind { kPlainState, kRegBool, kIntrp, kRegState, kPlainFloat, kPlainBool, kAssign, kFloatLimits, kInt16 };

struct Row {
    uint16_t pid;
    uint32_t type;
    double min, max, def;
    bool viaKeyer, readOnly, wraps;
};

const Row kRows[] = {
    {kPIDKeyerAvatar, 18, 0, 2, 0, false, true, true},
    {kPIDKeyerMatteFillOn, 4, 0, 0, 0, false, false, false},
    {kPIDKeyerOpacity, 14, 0, 1, 1, true, false, false},
    {kPIDKeyerVideoKey, 4, 0, 0, 0, true, false, false},
    {kPIDKeyerInternalTransform, 4, 0, 0, 0, true, true, false},
    {kPIDKeyerInvertOn, 4, 0, 0, 0, false, false, false},
    {kPIDKeyerMode, 18, 0, 4, 0, true, false, true},
    {kPIDKeyerForceShaping, 18, 0, 2, 0, false, false, true},
    {kPIDKeyerShapingmode, 18, 0, 2, 2, false, false, true},
    {kPIDKeyerSLinearShapingOn, 4, 0, 0, 0, false, false, false},
    {kPIDKeyerKeySize, 11, -7, 0, 0, false, false, false},
    {kPIDKeyerClipLo, 17, -2.0, 1.99875, 0, true, false, false},
    {kPIDKeyerClipHi, 17, -0.99875, 3.0, 1, true, false, false},
    {kPIDKeyerGain, 14, 0.0025, 2, 1, true, false, false},
    {kPIDKeyerOffset, 17, -1, 2, 0.5, true, false, false},
    {kPIDNonKeyframableStateShowKeyOn, 4, 0, 0, 0, true, false, false},
    {kPIDPreviewHoldToPreviewOn, 4, 0, 0, 0, true, false, false},
    {kPIDKeyHorzPosition, 11, -7, 7, 0, false, false, false},
    {kPIDKeyerFrgdBkgdMode, 18, -32768, 32767, 0, false, false, true},
    {kPIDSourceHold, 4, 0, 0, 0, false, false, false},
    {kPIDIsBusUncalibrated, 4, 0, 0, 0, false, false, false},
    {kPIDIsBusAsynchronized, 4, 0, 0, 0, false, false, false},
    {kPIDInternalEfxSendOn, 4, 0, 0, 0, true, false, false},
    {kPIDInternaDPMLockOn, 4, 0, 0, 0, true, false, false},
    {kPIDMESplitAssign, 18, 0, 2, 0, true, false, true},
    {kPIDMESplitLayeredAssign, 18, 0, 2, 0, false, false, true},
    {kPIDMELevelAssign, 18, 0, 1, 0, true, false, true},
    {kPIDTEAssigned, 4, 0, 0, 0, false, false, false},
    {kPIDReferenceHorizontalOffset, 5, -2749, 2749, 0, false, false, false},
    {kPIDReferenceVerticalOffset, 0, -1124, 1124, 0, false, false, false},
    {kPIDAppAllocation, 18, 0, 7, 0, false, true, true},
};

// Range, default and the value after the program's own write of min − 1 (a
// wrapping State lands on the maximum) or of max + 0.5 (clamped).
template <typename T>
void checkNumeric(CParam* entry, const Row& row)
{
    auto* p = dynamic_cast<CParamBaseTemplate<T>*>(entry);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getMin(), T(row.min));
    EXPECT_EQ(p->getMax(), T(row.max));
    EXPECT_EQ(p->getFactoryDefault(), T(row.def));
    EXPECT_EQ(p->get(), T(row.def));
    if (row.wraps) {
        // A state over the whole of its type has no value below its minimum.
        if (row.min > double(std::numeric_limits<T>::lowest())) {
            p->set(T(row.min - 1));
            EXPECT_EQ(p->get(), T(row.max));
        }
    } else if (row.max < 32767) {
        p->set(T(row.max + 0.5));
        EXPECT_EQ(p->get(), T(row.max));
    }
}

TEST(Keyer, RegistrationTable)
{
    RegistryME me(2);
    CFrFeatureKeyer* keyer = me.getKeyer(1);
    ASSERT_NE(keyer, nullptr);
    const uint32_t did = keyer->getDID().getIDValue();
    EXPECT_EQ(did, 0x08000012u);
    EXPECT_FALSE(keyer->usesInternalTransform());
    for (const Row& row : kRows) {
        SCOPED_TRACE(getPIDName(row.pid));
        CAppObj* found = me.registry().find(row.pid, did, 0);
        CParam* entry = me.registry().getAppParamObject(row.pid, did, 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(found, row.viaKeyer ? static_cast<CAppObj*>(keyer) : static_cast<CAppObj*>(entry));
        EXPECT_EQ(entry->getDataType(), row.type);
        EXPECT_EQ(entry->isReadOnly() != 0, row.readOnly);
        if (row.type == 4) {
            auto* b = dynamic_cast<CParamBaseTemplate<bool>*>(entry);
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(b->get());
        } else if (row.type == 0 || row.type == 18) {
            checkNumeric<int16_t>(entry, row);
        } else {
            checkNumeric<float>(entry, row);
        }
    }
    // The transform channel: kDIDTEKeyerTransform (M/E, keyer, 0), tier 11,
    // its parameters under the keyer's identifier.
    CFrFeatureTEKeyerTransform& te = keyer->getTEChannel();
    EXPECT_EQ(te.getDID().getIDValue(), 0x90000012u);
    EXPECT_EQ(te.getRegistrationDID().getIDValue(), did);
    EXPECT_EQ(te.getFrameID().mDepth, 2);
    EXPECT_EQ(te.getFrameID().mTier[2], 11);
    EXPECT_EQ(te.getKeyer(), keyer);
    EXPECT_EQ(te.getSublevel()->getProvider(), &keyer->getSublevel().getLookup());
    EXPECT_NE(me.registry().find(kPIDTESize, did, 0), nullptr);
    EXPECT_STREQ(te.getTEMutex()->getName(), "TEMutex_90000012");
    // The path groups: the keyer's identifier and keyer paths 10 and 11.
    EXPECT_EQ(keyer->getPathGroup(0).getDID().getIDValue(), did);
    EXPECT_EQ(keyer->getPathGroup(1).getDID().getIDValue(), 0x4D000A12u);
    EXPECT_EQ(keyer->getPathGroup(2).getDID().getIDValue(), 0x4D000B12u);
    EXPECT_EQ(keyer->getPathGroup(1).getParams().size(), 4u);
    EXPECT_EQ(keyer->getPathGroup(2).getParams().size(), 1u);
    EXPECT_EQ(keyer->getSublevel().getDID().getIDValue(), 0x08000112u);
    EXPECT_EQ(keyer->getSublevel().getOwner(), &keyer->getEMemPart());
    EXPECT_EQ(keyer->getEMemPart().getRegName(), "Keyer");
    EXPECT_EQ(keyer->getEMemPart().getSecondText(), "8000012");
    EXPECT_EQ(keyer->getMENumber(), 2u);
    EXPECT_EQ(keyer->getKeyerNumber(), 1u);
    EXPECT_EQ(keyer->getOwnerME(), &me);
    EXPECT_EQ(keyer->getFrameID().mDepth, 1);
}

// A panel set as its bytes arrive.
int16_t panelSet(ObjMap& registry, uint16_t pid, uint32_t did, uint8_t type, uint8_t command, uint32_t value)
{
    const uint8_t bytes[12] = {uint8_t(pid >> 8),  uint8_t(pid),       uint8_t(type + 1),  command,
                               uint8_t(did >> 24), uint8_t(did >> 16), uint8_t(did >> 8),  uint8_t(did),
                               uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    CPISetData data;
    data.streamDataIn(bytes, type == kParamTypeFloat ? 12 : 10);
    return registry.processSetMessage(&data);
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(Keyer, PanelSetsThroughTheRegistry)
{
    testsupport::StdoutCapture quiet;
    RegistryME me;
    CFrFeatureKeyer* keyer = me.getKeyer(0);
    ASSERT_NE(keyer, nullptr);
    const uint32_t did = keyer->getDID().getIDValue();
    ObjMap& registry = me.registry();
    auto param = [&](uint16_t pid) { return registry.getAppParamObject(pid, did, 0); };

    // Direct: the parameter answers (key size clamps to -7..0).
    panelSet(registry, kPIDKeyerKeySize, did, kParamTypeFloat, kSetCmdAbs, floatBits(-9.0f));
    EXPECT_EQ(dynamic_cast<CParamBaseTemplate<float>*>(param(kPIDKeyerKeySize))->get(), -7.0f);
    // Read-only: refused.
    panelSet(registry, kPIDKeyerAvatar, did, kParamTypeInt16, kSetCmdAbs, 0x00010000u);
    EXPECT_EQ(dynamic_cast<CParamBaseTemplate<int16_t>*>(param(kPIDKeyerAvatar))->get(), 0);
    // Via keyer: the keyer's own set takes it.
    panelSet(registry, kPIDKeyerOpacity, did, kParamTypeFloat, kSetCmdAbs, floatBits(0.25f));
    EXPECT_EQ(dynamic_cast<CParamBaseTemplate<float>*>(param(kPIDKeyerOpacity))->get(), 0.25f);
    // The layered split assignment is direct: it takes the set.
    panelSet(registry, kPIDMESplitLayeredAssign, did, kParamTypeInt16, kSetCmdRel, 0xFFFF0000u);
    EXPECT_EQ(dynamic_cast<CParamBaseTemplate<int16_t>*>(param(kPIDMESplitLayeredAssign))->get(), 2);
}

TEST(Keyer, SourceMemoriesAfterConstruction)
{
    RegistryME me;
    const CFrFeatureKeyer& keyer = *me.getKeyer(3);
    for (int s = 0; s < CFrFeatureKeyer::kNumSourceMemories; ++s) {
        const KeyerState& memory = keyer.getSourceMemory(s);
        ASSERT_EQ(memory.mMode, 0) << s;
        ASSERT_TRUE(memory.modeState(2).mVideoKey) << s;
        for (int mode : {0, 1, 3, 4}) ASSERT_FALSE(memory.modeState(mode).mVideoKey) << s << " " << mode;
        ASSERT_EQ(memory.mOpacity, 1.0f);
        ASSERT_EQ(memory.modeState(3).mOffset, 0.5f);
    }
    auto* mode = dynamic_cast<CParamBaseTemplate<int16_t>*>(
        me.registry().getAppParamObject(kPIDKeyerMode, keyer.getDID().getIDValue(), 0));
    auto* videoKey = dynamic_cast<CParamBaseTemplate<bool>*>(
        me.registry().getAppParamObject(kPIDKeyerVideoKey, keyer.getDID().getIDValue(), 0));
    EXPECT_EQ(mode->get(), 0);
    EXPECT_FALSE(videoKey->get());
    // The mode defaults were not used: memories were on.
    EXPECT_FALSE(keyer.getModeDefault(1).mVideoKey);
    // 36 keyers of 251 memories stay within a few MB.
    EXPECT_LE(sizeof(KeyerState), 768u);
}

TEST(Keyer, BusGroupHoldsTheSourcesAndAnswersTheCrosspoint)
{
    RegistryME me(1);
    CFrFeatureKeyer& keyer = *me.getKeyer(1);
    CFrFeatureKeyerBusGrp& bus = keyer.getBusGrp();
    const uint32_t did = keyer.getDID().getIDValue();
    EXPECT_EQ(bus.getDID().getIDValue(), did);
    EXPECT_EQ(bus.getKeyer(), &keyer);
    EXPECT_EQ(&keyer.getBusLink(), &bus.getLinkPolicy());
    EXPECT_TRUE(bus.mLastRecalledRegister.isNone());

    // The selection, hold and override answer the keyer; on-air is the bus's own.
    for (uint16_t pid : {kPIDBusSourceCutBack, kPIDBusSourceCutFront, kPIDBusSourceFillBack, kPIDBusSourceFillFront,
                         kPIDBackSourceSelected, kPIDIsXptOverride, kPIDIsBusHeld}) {
        SCOPED_TRACE(getPIDName(pid));
        EXPECT_EQ(me.registry().find(pid, did, 0), &keyer);
    }
    EXPECT_EQ(me.registry().find(kPIDBusOnAir, did, 0), &bus.getOnAirParam());
    EXPECT_TRUE(bus.getOnAirParam().isReadOnly());
    for (CBusSourceParam* p : {&bus.getFillFrontParam(), &bus.getFillBackParam(), &bus.getCutFrontParam(),
                               &bus.getCutBackParam()}) {
        EXPECT_EQ(p->get(), 240);
        EXPECT_EQ(p->getMin(), 1);
        EXPECT_EQ(p->getMax(), 250);
    }
    for (int s : {0, 12, 250}) {
        EXPECT_EQ(bus.getFrontCutPair(s), s);
        EXPECT_EQ(bus.getBackCutPair(s), s);
    }
    // The keyer shows the memories of the bus group's sources.
    EXPECT_EQ(keyer.getLastKeySource(), 240);
    EXPECT_EQ(keyer.getLastFillSource(), 240);

    // The selected pair follows kPIDBackSourceSelected.
    bus.getFillBackParam().set(30);
    bus.getCutBackParam().set(12);
    EXPECT_EQ(bus.getSelectedFillSource(), 240);
    EXPECT_EQ(bus.getSelectedCutSource(), 240);
    bus.getBackSelectedParam().set(true);
    EXPECT_EQ(bus.getSelectedFillSource(), 30);
    EXPECT_EQ(bus.getSelectedCutSource(), 12);

    // Unbound (no suite tables): the crosspoint shows "none"; the key side
    // takes the key input when the key type suits the mode.
    EXPECT_EQ(keyer.getVideoSource(), xptbus::kNoSource);
    EXPECT_EQ(keyer.getKeySource(), xptbus::kNoSource);
    CSystemConfig config{CSystemConfig::deviceID(), CFrameID()};
    CSources* none = config.getSource(xptbus::kNoSource);
    none->setKeyInputAndType(55, 1);
    const uint16_t video = none->getVideoInput(&config);
    ASSERT_NE(video, 55);
    EXPECT_EQ(keyer.getVideoInput(&config), video);
    EXPECT_EQ(keyer.getKeyInput(&config), 55) << "key type 2 in mode 0";
    auto* mode = dynamic_cast<CParamBaseTemplate<int16_t>*>(me.registry().getAppParamObject(kPIDKeyerMode, did, 0));
    auto* videoKey =
        dynamic_cast<CParamBaseTemplate<bool>*>(me.registry().getAppParamObject(kPIDKeyerVideoKey, did, 0));
    mode->set(3);
    EXPECT_EQ(keyer.getKeyInput(&config), video) << "mode 3 keys on type 1 only";
    mode->set(0);
    videoKey->set(true);
    EXPECT_EQ(keyer.getKeyInput(&config), video) << "a video key cuts with the video";
    EXPECT_EQ(keyer.getKeyInput(nullptr), 0);

    testsupport::StdoutCapture capture;
    bus.setKeyerPtr(nullptr);
    EXPECT_EQ(capture.text(), "ERROR: null keyer ptr in CFrFeatureKeyerBusGrp::setKeyerPtr() \n");
    EXPECT_EQ(bus.getKeyer(), &keyer);
}

TEST(Keyer, PathChangeSummarisesThePartsGroups)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    std::vector<CKfPathGroup*> groups;
    for (int i = 0; i < CFrFeatureKeyer::kNumSummaryGroups; ++i) {
        if (CKfPathGroup* g = keyer.getSummaryGroup(i)) groups.push_back(g);
    }
    ASSERT_EQ(groups.size(), 10u);
    EXPECT_EQ(keyer.getSummaryGroup(0), &keyer.getPathGroup(1));
    EXPECT_EQ(keyer.getSummaryGroup(1), &keyer.getMaskGen(0).getPathGroup());
    EXPECT_EQ(keyer.getSummaryGroup(5), &keyer.getBoxGen().getPathGroup());
    EXPECT_EQ(keyer.getSummaryGroup(6), &keyer.getSimpleWipe().getPathGroup());
    EXPECT_EQ(keyer.getSummaryGroup(2), &keyer.getPathGroup(2));
    EXPECT_EQ(keyer.getSummaryGroup(3), &keyer.getBorderline().getPathGroup());
    EXPECT_EQ(keyer.getSummaryGroup(7), &keyer.getPresetPattern().getPathGroup(0));
    EXPECT_EQ(keyer.getSummaryGroup(8), &keyer.getPresetPattern().getPathGroup(1));
    EXPECT_EQ(keyer.getSummaryGroup(13), &keyer.getChromaKeyer().getPathGroup());
    EXPECT_EQ(keyer.getSummaryGroup(14), keyer.getVideoProc().getPathGroup());
    auto* mainType = keyer.getPathGroup(0).getPathType();
    auto* mainHold = keyer.getPathGroup(0).getPathHold();
    const uint8_t types = 0, holds = 1;

    for (CKfPathGroup* g : groups) g->getPathType()->set(2);
    keyer.pathChange(types);
    EXPECT_EQ(mainType->get(), 2);
    EXPECT_EQ(me.getPathTypeSummaryCount(), 1u);
    keyer.pathChange(types);
    EXPECT_EQ(me.getPathTypeSummaryCount(), 1u) << "an unchanged summary leaves the M/E alone";
    groups.back()->getPathType()->set(3);
    keyer.pathChange(types);
    EXPECT_EQ(mainType->get(), CFrFeatureKeyer::kMixedPathTypes);
    EXPECT_EQ(me.getPathTypeSummaryCount(), 2u);

    for (CKfPathGroup* g : groups) g->getPathHold()->set(true);
    keyer.pathChange(holds);
    EXPECT_TRUE(mainHold->get());
    EXPECT_EQ(me.getPathHoldSummaryCount(), 1u);
    groups[1]->getPathHold()->set(false);
    keyer.pathChange(holds);
    EXPECT_FALSE(mainHold->get());
    EXPECT_EQ(me.getPathHoldSummaryCount(), 2u);
    EXPECT_EQ(mainType->get(), CFrFeatureKeyer::kMixedPathTypes) << "a hold summary leaves the types";
}

TEST(KeyerState, DefaultsAndResetKeepEachMattesOwnDefaults)
{
    KeyerState state;
    EXPECT_TRUE(state.modeState(2).mVideoKey) << "the luminance key";
    for (int mode : {0, 1, 3, 4, 7}) EXPECT_FALSE(state.modeState(mode).mVideoKey) << mode;
    EXPECT_EQ(&state.modeState(7), &state.modeState(0));
    EXPECT_EQ(state.mChromaKey.mSecondary.mSupChroma, 0.6f);
    EXPECT_EQ(state.mSimpleWipe.mPattern, 37);
    EXPECT_EQ(state.mBox.mLeft, -3.0f);
    EXPECT_EQ(state.mWashes[1].mGain, 0.6f);
    EXPECT_EQ(state.mPresetPattern.mSource, 3);
    EXPECT_EQ(state.mBorderline.mSize, 0.25f);
    EXPECT_EQ(state.mColorCorrect.mBlueGain, 1.0f);
    EXPECT_EQ(state.mMattes[1].mBase.mValues.mHue, 120.0f);

    // New defaults leave the values; a reset returns to them, per instance.
    state.mMattes[1].mWash.setDefaults(5, 0.1f, 0.2f, 30.0f);
    EXPECT_EQ(state.mMattes[1].mWash.mValues.mFillSource, 0);
    state.mMattes[1].mWash.mValues.mHue = 7.0f;
    state.mMattes[0].mBase.mValues.mBrightness = 0.9f;
    state.mOpacity = 0.3f;
    state.mChromaKey.mPrimary.mSupHue = 10.0f;
    state.mColorCorrect.mRedHWEnable = true;
    state.modeState(3).mGain = 2.0f;
    KeyerState copy = state;
    copy.reset();
    EXPECT_EQ(copy.mMattes[1].mWash.mValues.mFillSource, 5);
    EXPECT_EQ(copy.mMattes[1].mWash.mValues.mHue, 30.0f);
    EXPECT_EQ(copy.mMattes[0].mBase.mValues.mBrightness, 0.5f);
    EXPECT_EQ(copy.mMattes[2].mWash.getDefaults().mHue, 120.0f);
    EXPECT_EQ(copy.mOpacity, 1.0f);
    // The reset leaves the chroma key's suppression channels and turns the
    // video key off in every mode, the luminance key's too.
    EXPECT_EQ(copy.mChromaKey.mPrimary.mSupHue, 10.0f);
    EXPECT_FALSE(copy.mColorCorrect.mRedHWEnable);
    EXPECT_EQ(copy.modeState(3).mGain, 1.0f);
    EXPECT_FALSE(copy.modeState(2).mVideoKey);
    EXPECT_TRUE(copy.modeState(2).videoKeyDefault());
    EXPECT_EQ(state.mMattes[1].mWash.mValues.mHue, 7.0f) << "the copy was reset, not the original";
}

TEST(Keyer, PartsAndTheirIdentifiers)
{
    RegistryME me(1);
    CFrFeatureKeyer& keyer = *me.getKeyer(2);
    const uint32_t did = keyer.getDID().getIDValue();
    EXPECT_EQ(did, 0x08000021u);
    // Wash generators at tiers 1 and 2, with their wash source 3 of 0-8.
    for (int i = 0; i < 2; ++i) {
        CFrFWashGen& wash = keyer.getWashGen(i);
        EXPECT_EQ(wash.getDID().getIDValue(), 0x30000021u | uint32_t(i) << 8);
        EXPECT_EQ(wash.getFrameID().mTier[2], 1 + i);
        auto* source = dynamic_cast<CParamBaseTemplate<int16_t>*>(
            me.registry().getAppParamObject(kPIDMatteGenWashSource, wash.getDID().getIDValue(), 0));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->get(), 3);
        EXPECT_EQ(source->getMax(), 8);
    }
    EXPECT_EQ(keyer.getMaskGen(1).getDID().getIDValue(), 0x0A000121u);
    EXPECT_EQ(keyer.getMaskGen(1).getFrameID().mTier[2], 7);
    EXPECT_EQ(keyer.getTEChannel().getMaskGen(), &keyer.getMaskGen(1));
    EXPECT_EQ(keyer.getKeyerWipe().getDID().getKind(), uint32_t(kDIDKeyerWipes));
    EXPECT_EQ(keyer.getKeyerWipe().getFrameID().mTier[2], 12);
    EXPECT_EQ(keyer.getKeyerWipe().getLookup(), &keyer.getSublevel().getLookup());

    // The register calculation's matte generators.
    CFrFMatteGen* second = keyer.hcGetMatteGen(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getDID().getIDValue(), 0x0B000121u);
    EXPECT_EQ(keyer.hcGetMatteGen(0)->getDID().getIDValue(), 0x0B000021u);
    EXPECT_EQ(keyer.hcGetMatteGen(2)->getDID().getIDValue(), 0x0B000221u);
    EXPECT_EQ(keyer.hcGetMatteGen(0)->getFrameID().mTier[2], 3);
    testsupport::StdoutCapture capture;
    EXPECT_EQ(keyer.hcGetMatteGen(3), second);
    EXPECT_EQ(capture.text(), "Error: Invalid index in CFrFeatureKeyer::hcGetMatteGen\n");
}

TEST(Keyer, ChromaKeyer)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    CFrFeatureChromaKeyer& ck = keyer.getChromaKeyer();
    const uint32_t did = keyer.getDID().getIDValue();
    EXPECT_EQ(ck.getDID().getIDValue(), did);
    EXPECT_EQ(ck.getFrameID().mTier[2], 8);
    EXPECT_EQ(ck.getPathGroup().getDID().getIDValue(), 0x4D000E00u);
    EXPECT_EQ(ck.getPathGroup().getParams().size(), 6u);
    // Three set through the chroma keyer, the others direct.
    for (uint16_t pid : {kPIDCKAutoSetupCursorOn, kPIDCKAutoSetupCursorWidth, kPIDCKAutoSetupCursorHeight}) {
        EXPECT_EQ(me.registry().find(pid, did, 0), &ck) << pid;
    }
    CParam* coring = me.registry().getAppParamObject(kPIDCKCoringOn, did, 0);
    ASSERT_NE(coring, nullptr);
    EXPECT_EQ(me.registry().find(kPIDCKCoringOn, did, 0), coring);
    EXPECT_EQ(coring->getDataType(), uint32_t(kParamTypeBool));
    EXPECT_EQ(me.registry().getAppParamObject(kPIDCKShadowOpacity, did, 0)->getDataType(),
              uint32_t(kParamTypePercent));
    EXPECT_EQ(ck.getAutoSetupX().getDataType(), uint32_t(kParamTypeScreenUnit));

    // Fresh: 16:9, X = Y = 0. Rescales and resets by aspect and type.
    EXPECT_TRUE(ck.getAutoSetupX().selectedRange());
    EXPECT_EQ(ck.getAutoSetupX().get(), 0.0f);
    ck.getAutoSetupX().set(8.0f);
    ck.getAutoSetupY().set(6.0f);
    ck.changeAspectRatio(0, 1);
    EXPECT_EQ(ck.getAutoSetupX().get(), 2.0f);
    EXPECT_EQ(ck.getAutoSetupY().get(), 2.0f);
    EXPECT_FALSE(ck.getAutoSetupY().selectedRange());
    ck.getAutoSetupX().set(3.0f);
    ck.getAutoSetupY().set(2.5f);
    ck.changeAspectRatio(1, 1);
    EXPECT_EQ(ck.getAutoSetupX().get(), 12.0f);
    EXPECT_EQ(ck.getAutoSetupY().get(), 7.5f);
    ck.changeAspectRatio(1, 1);
    EXPECT_EQ(ck.getAutoSetupX().get(), 16.0f);
    testsupport::StdoutCapture capture;
    ck.changeAspectRatio(1, 5);
    EXPECT_EQ(capture.text(), "CFrFeatureChromaKeyer::changeAspectRatio(): illegal aspect ratio change type '5'!\n");
    EXPECT_EQ(ck.getAutoSetupX().get(), 16.0f);
    ck.changeAspectRatio(0, 2);
    EXPECT_EQ(ck.getAutoSetupX().get(), 0.0f);

    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(ck.processMsg(msg), uint32_t(kIOCProcessMsgOpNotSupported));
}

TEST(Keyer, BusStatusFollowsTheReferenceOffsets)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    const uint32_t did = keyer.getDID().getIDValue();
    auto* uncalibrated = dynamic_cast<CParamBaseTemplate<bool>*>(
        me.registry().getAppParamObject(kPIDIsBusUncalibrated, did, 0));
    auto* asynchronized = dynamic_cast<CParamBaseTemplate<bool>*>(
        me.registry().getAppParamObject(kPIDIsBusAsynchronized, did, 0));
    ASSERT_NE(uncalibrated, nullptr);
    ASSERT_NE(asynchronized, nullptr);
    const uint32_t before = uncalibrated->getSetCount();
    // Every absolute set tells the keyer, the same value again too.
    const struct {
        uint16_t pid;
        uint8_t type;
        uint32_t value;
        uint32_t recomputed;
    } sets[] = {
        {kPIDReferenceHorizontalOffset, kParamTypeFloat, floatBits(12.5f), 1},
        {kPIDReferenceHorizontalOffset, kParamTypeFloat, floatBits(12.5f), 2},
        {kPIDReferenceVerticalOffset, kParamTypeInt16, 0x00070000u, 3},
    };
    for (const auto& set : sets) {
        EXPECT_EQ(panelSet(me.registry(), set.pid, did, set.type, kSetCmdAbs, set.value), 0);
        EXPECT_EQ(uncalibrated->getSetCount(), before + set.recomputed);
        EXPECT_EQ(asynchronized->getSetCount(), set.recomputed);
    }
    EXPECT_FALSE(uncalibrated->get());
    EXPECT_FALSE(asynchronized->get());
    // Board 1 (M/E 0) reports a valid source for the keyer's bus: the next
    // change notification says so.
    me.boards.setStatus(IMeBoardPort::kAuto0, 1, 1, 0x0001);
    me.boards.setStatus(IMeBoardPort::kAuto0, 1, 2, 0x0001);
    EXPECT_EQ(panelSet(me.registry(), kPIDReferenceVerticalOffset, did, kParamTypeInt16, kSetCmdAbs, 0x00090000u), 0);
    EXPECT_TRUE(asynchronized->get());
}

TEST(Keyer, DeliversToItsPartsByTier)
{
    RegistryME me(1);
    CFrFeatureKeyer& keyer = *me.getKeyer(2);
    const struct {
        uint16_t tier;
        uint32_t result;
        uint32_t did;
    } cases[] = {
        {0, kIOCSuccess, 0x08000021u},   // the keyer itself
        {3, kIOCSuccess, 0x0B000021u},   // first matte generator
        {7, kIOCSuccess, 0x0A000121u},   // second mask generator
        {8, kIOCProcessMsgOpNotSupported, 0xFFFFFFFFu},  // the chroma keyer takes no registration
        {9, kIOCSuccess, 0x08000121u},   // the sublevel
        {12, kIOCSuccess, keyer.getKeyerWipe().getDID().getIDValue()},
        {13, kIOCTargetTIDOutOfBounds, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tier);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeRegister;
        msg.mTargetFID = CFrameID(keyer.getFrameID(), c.tier);
        EXPECT_EQ(keyer.deliver(msg), c.result);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), c.did);
    }
}

TEST(Keyer, MutexNames)
{
    const struct {
        uint32_t did;
        const char* name;
    } cases[] = {{0x08000000u, "KeyerSrcMem_0"}, {0x08000010u, "KeyerSrcMem_10"}, {0x08000054u, "KeyerSrcMem_54"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CFrFeatureKeyer::mutexName(CDeviceID(c.did)), c.name);
    }
    RegistryME me(4);
    EXPECT_STREQ(me.getKeyer(5)->getKeyerMutex().getName(), "KeyerSrcMem_54");
}

TEST(Keyer, DestroyedKeyersLeaveTheRegistryEmpty)
{
    auto me = std::make_unique<RegistryME>();
    ObjMap& registry = me->registry();
    // Per keyer: 31 parameters, 3 path groups of two settings, its two wash
    // generators (source, clip, gain and a path group each) and its
    // transform channel's 34 parameters and 12 path groups.
    // The chroma keyer adds 23 and a path group and its two suppression
    // channels 5 each and a path group each, the bus group its 8, the
    // colour corrector its 15; the keyer's and the transform channel's
    // sublevels their timeline-delegate flags. The keyer transform adds its
    // 190 effect parameters, 10 path groups, its matte colour (4 and a path
    // group) and 4 lights (13, a path group and two colours each).
    // The effects send: its 5 and its four channel records' 2 each (keyers
    // and backgrounds alike). The key shapes: two masks (6 and a path group
    // each), the preset pattern (10 and two path groups), the borderline
    // (4 and a path group) and the key store (8). The video processing: its
    // 29 and its path group's 2 (keyers and backgrounds alike). The three
    // matte generators: wash-on and two colours (4 and a path group each);
    // the simple wipe 11 and a path group, the box generator 7 and a path
    // group.
    constexpr size_t kPerEfxSend = 5 + 4 * 2;
    constexpr size_t kPerShapes = 2 * (6 + 2) + (10 + 2 * 2) + (4 + 2) + 8;
    constexpr size_t kPerVideoProc = 29 + 2;
    constexpr size_t kPerMattesWipeBox = 3 * (1 + 2 * (4 + 2)) + (11 + 2) + (7 + 2);
    // The keyer wipe's sublevel flag.
    constexpr size_t kPerKeyerWipe = 1;
    constexpr size_t kPerKeyer = 31 + 3 * 2 + 2 * (3 + 2) + 34 + 12 * 2 + 23 + 2 + 2 * (5 + 2) + 8 + 15 + 2 +
                                 190 + 10 * 2 + (4 + 2) + 4 * (13 + 2 + 2 * (4 + 2)) + kPerEfxSend + kPerShapes +
                                 kPerVideoProc + kPerMattesWipeBox + kPerKeyerWipe;
    // The M/E's own: its path group, mode and avatar, the path groups of
    // its four backgrounds and four transition wipes, its two partitions'
    // transform engines, its sublevel's timeline-delegate flag, its E-MEM
    // group's nine parameters, its level base's eleven, its timeline level's six and its master
    // timeline's fifteen; per background its 7 parameters, its bus's 6
    // and its colour corrector's 15; per complex wipe its 40 parameters and
    // six path groups, and its generator's sublevel flag; per partition the
    // key-enable masks of its four program outputs.
    constexpr size_t kPerWipe = 40 + 6 * 2 + 1;
    constexpr size_t kPerME = 2 + 2 + 4 * 2 + 4 * kPerWipe + 4 * 2 + 2 * (34 + 12 * 2) + 1 + 9 + 11 + 6 + 15 +
                              4 * (7 + 6 + 15 + kPerEfxSend + kPerVideoProc) + 2 * 4 +
                              // per partition its three parameters and its
                              // sublevel's flag; per bus pair its sublevel's
                              2 * (3 + 1) + 2 +
                              // per transition its sublevel's flag and
                              // kPIDTransitionComplete
                              2 * 2 +
                              // per transition wipe its nine parameters,
                              // its wipe path group, its wash generator with
                              // its path group, its matte's wash-on and colours
                              4 * 9 + 4 * (2 + 3 + 2 + 1 + 2 * 6);
    // The key ramp's position, two rates, air and cut states, key mix and
    // key activity states; per partition the main
    // ramp's preset-black state, transition elements, two key priorities
    // and the lever arm's three, the ramp's four, its machine's three, the
    // machine's path group's two and nine for each of six user maps.
    constexpr size_t kPerKeyRamp = 7, kPerMainRamp = 7 + 4 + 3 + 2 + 6 * 9;
    // Each path group's curve enters tension, continuity and bias: a keyer
    // (with its key ramp) has 57 groups, the M/E 77, a main ramp 1.
    constexpr size_t kCurve = 3, kKeyerCurves = kCurve * 57, kMECurves = kCurve * (77 + 2);
    EXPECT_EQ(registry.objectCount(),
              6u * (kPerKeyer + kPerKeyRamp + kKeyerCurves) + kPerME + 2 * kPerMainRamp + kMECurves);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        const uint32_t did = me->getKeyer(k)->getDID().getIDValue();
        EXPECT_NE(registry.find(kPIDKeyerGain, did, 0), nullptr);
    }
    // Destroy the keyers alone through a fresh registry owner.
    ObjMap standalone;
    {
        CFrFeatureKeyer keyer(CDeviceID(0x08000000u), CFrameID(), nullptr, 0, 0, standalone);
        EXPECT_EQ(standalone.objectCount(), kPerKeyer + kPerKeyRamp + kKeyerCurves);
    }
    EXPECT_EQ(standalone.objectCount(), 0u);
}

}  // namespace
