// The hardware model's construction, its field routine and the boards'
// state machines.
#include "hal/model/HalCalc.h"

#include <cstdio>
#include <string>

#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/PGMOutput.h"
#include "hal/VideoStandardSource.h"

namespace {

constexpr uint32_t kMEIds[HalCalc::kNumMEIndexes] = {0, 1, 2, 3, 4, 10};

// The board state machines' names of M/E 0 to 4.
const char* const kSlotNames[5] = {"slot B (ME 1)", "slot C (ME 2)", "slot D (ME 3)", "slot A (ME 4)",
                                   "halfME (ME 5)"};
const char* const kEDPMName = "slot O (eDPM)";

enum EBoardState : uint16_t { kNoBoard = 0, kMEBoard = 1, kExpanderBoard = 2, kEDPMBoard = 3 };

// One console line, one write.
void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int HalCalc::meIdToIndex(int32_t meId)
{
    if (meId >= 0 && meId <= 4) return meId;
    return meId == 10 ? kEDPMIndex : -1;
}

HalCalc::HalCalc(ICrosspointDestinations* destinations, CMainHal* hal)
    : mDestinations(destinations),
      mHal(hal),
      mOwnMapper(hal ? nullptr : new CXptMapper()),
      mMapper(hal ? &hal->getXptMapper() : mOwnMapper.get())
{
    makeRegisterBlocks();
    mRegisterSet.reset(new CMeRegisterBlock());
    mOutputSet.reset(new CMeRegisterBlock());
    for (int i = 0; i < 5; ++i) {
        resetMe(kMEIds[i]);
        if (mDestinations) mDestinations->reportMEPresence(int16_t(kMEIds[i]), false);
    }
    resetMe(kEDPMId);
    if (mDestinations) mDestinations->reportEDPMPresence(false);
    // The program's field rate until the status monitor posts a locked one.
    gReferenceRate.store(60, std::memory_order_relaxed);
    if (mHal) mFrameRate = mHal->getFrameRate();
    if (mDestinations) copyVideoOptions();
    if (mDestinations) mConfig = mDestinations->systemConfig();
    if (mDestinations) {
        mDestinations->buildCrosspointTable();
        // The crosspoint carries the configured routing from the start, not
        // from the first field on.
        mMapper->routeAllOutputs(*mDestinations);
    }
    initCalculationState();
    makeKeyerAndBkgdBlocks();
}

HalCalc::~HalCalc()
{
    if (mDestinations) mDestinations->releaseCrosspointTable();
}

void HalCalc::resetMe(uint32_t meId)
{
    const int index = meIdToIndex(int32_t(meId));
    if (index < 0) return;
    for (float& r : mRotation[index]) r = 0.0f;
    for (float& r : mKeyerRotation[index]) r = 0.0f;
    mME[index] = mDestinations ? mDestinations->meFeature(meId) : nullptr;
    if (mME[index]) mME[index]->setPresent(false);
    mBoardState[index] = kNoBoard;
    for (SKeyerCache& k : mKeyerCache[index]) k = SKeyerCache();
    for (int k = 0; k < kNumKeyers; ++k) saveChromaParams(meId, k);
}

void HalCalc::cacheMEs()
{
    for (int i = 0; i < kNumMEIndexes; ++i) mME[i] = mDestinations->meFeature(kMEIds[i]);
    mConfig = mDestinations->systemConfig();
    if (mHal) mFrameRate = mHal->getFrameRate();
}

void HalCalc::copyVideoOptions()
{
    const uint16_t aspect = mDestinations->videoAspect();
    const uint32_t limiter = mDestinations->matteGenLimiter();
    for (int i = 0; i < kNumMEIndexes; ++i) {
        mAspect[i] = aspect;
        mLimiter[i] = limiter;
    }
}

void HalCalc::doField()
{
    // The video standard and field bit the register blocks ask for, read
    // once this field.
    const IVideoStandardSource::FieldScope standardOfField;
    mFieldRoutines.fetch_add(1, std::memory_order_relaxed);
    takeVideoStandard();
    if (!mHal) mFrameRate = mVideoFrameRate;
    if (!mDestinations) return;
    mBoardConfig->newField();
    cacheMEs();
    mDestinations->stepAllMEParts();
    mDestinations->fieldPass(0);
    mDestinations->teFieldUpdate();
    mDestinations->fieldPass(1);
    mDestinations->serviceAuxBuses();

    copyVideoOptions();
    const bool anc = mDestinations->selectAncDataOn();
    for (int i = 0; i < kNumMEIndexes; ++i)
        if (mME[i]) writeOutputFields(i, anc);

    if (mDestinations->takeRoutingChanged()) mDestinations->buildCrosspointTable();
    mMapper->routeAllOutputs(*mDestinations);
    writeCascadeDepths();
    mDestinations->verifyFeedCounts();
    calcMatchDefinitions();
    calcSetDefinitions();

    for (int i = 0; i < 5; ++i) {
        // An M/E rewriting its state holds its registers off for a few fields.
        if (mME[i] && !mME[i]->takeRegisterCalcTurn()) continue;
        calcME(i);
        boardStateMachine(i);
    }
    // The outputs' processing goes through a set of its own, kept from
    // field to field: opening its forty windows took the image registry's
    // lock eighty times a field. It opens what a set made now would.
    CMeRegisterBlock& outputs = *mOutputSet;
    outputs.reopenWindows();
    calcOutputProcessing(outputs, getSystemPictureFormat());
    calcME(kEDPMIndex);
    eDPMStateMachine();

    calcTestPatternSignal();
    calcBackgroundGenerator(0);
    calcBackgroundGenerator(1);
    calcAuxOutputProcessing(outputs);
}

// Which partition each program output follows, with the ancillary data;
// on M/E 0 to 4 also the partitions' state flags for output 0 (field 4) and
// for the selected output (field 5), off while that output's own state
// flag is set.
void HalCalc::writeOutputFields(int index, bool anc)
{
    CFrFeatureME& me = *mME[index];
    CMeMixerRegisterBlock& mixer = *mMixer[index];
    for (int k = 0; k < kNumOutputs; ++k) {
        const CPGMOutput* output = me.getPgmOutput(k);
        if (output) mixer.setOutputField(uint32_t(k), anc, output->getPartitionIndex() == 1 ? 2 : 0);
    }
    if (index == kEDPMIndex) return;
    const CFrFeaturePartition* partitions[2] = {me.getPartition(0), me.getPartition(1)};
    const uint32_t p0 = partitions[0] && partitions[0]->getTransformStateFlag() ? 1 : 0;
    const uint32_t p1 = partitions[1] && partitions[1]->getTransformStateFlag() ? 1 : 0;
    if (const CPGMOutput* first = me.getPgmOutput(0)) mixer.setOutputField(4, anc, first->getStateFlag() ? 0 : p0);
    if (const CPGMOutput* selected = me.getPgmOutput(me.getSelectedPgmOutput())) {
        const bool held = selected->getStateFlag();
        const uint32_t q0 = held ? 0 : p0, q1 = held ? 0 : p1;
        mixer.setOutputField(5, anc, selected->getPartitionIndex() == 1 ? 2 + q1 : q0);
    }
}

void HalCalc::calcME(int index)
{
    if (!mME[index]) return;
    const uint32_t meId = kMEIds[index];
    const int keyers = index == kEDPMIndex ? 4 : kNumKeyers;
    for (int k = 0; k < keyers; ++k) calcKeyer(meId, k);
    for (int b = 0; b < kNumBkgds; ++b) calcBackground(meId, b);
    for (int w = 0; w < kNumWipes; ++w) calcComplexWipe(meId, w);
    calcTransitionMattes(meId, 0);
    calcTransitionMattes(meId, 1);
    calcProgramOutputs(meId);
}

void HalCalc::reportME(int index, bool present)
{
    const bool usable = mDestinations->reportMEPresence(int16_t(kMEIds[index]), present) && present;
    if (mME[index]) mME[index]->setPresent(usable);
    // M/E 0 to 3 sit in slots 1 to 4 of the system state; the half M/E has none.
    if (index < 4) mDestinations->setSlotBoardStatus(uint16_t(index + 1), present ? usable : false);
}

void HalCalc::boardStateMachine(int index)
{
    const int16_t meId = int16_t(kMEIds[index]);
    // Text only for the lines that are printed: the machine runs every field.
    const char* const name = kSlotNames[index];
    switch (mBoardState[index]) {
    case kNoBoard:
        if (mBoardConfig->isMEBoardConfigured(meId)) {
            say(std::string(" + ") + name + " has ME board configured\n");
            reportME(index, true);
            mBoardState[index] = kMEBoard;
        } else if (mBoardConfig->isInputExpanderConfigured(meId)) {
            say(std::string(" + ") + name + " has IOX board configured\n");
            mDestinations->reportMEPresence(meId, true);
            if (mME[index]) mME[index]->setPresent(false);
            if (index < 4) mDestinations->setSlotBoardStatus(uint16_t(index + 1), true);
            mBoardState[index] = kExpanderBoard;
        }
        break;
    case kMEBoard:
        if (!mBoardConfig->isMEBoardConfigured(meId)) {
            say(std::string(" - ") + name + " lost ME board (not configured)\n");
            reportME(index, false);
            mBoardState[index] = kNoBoard;
        }
        break;
    case kExpanderBoard:
        if (!mBoardConfig->isInputExpanderConfigured(meId)) {
            say(std::string(" - ") + name + " lost IOX board (not configured)\n");
            reportME(index, false);
            mBoardState[index] = kNoBoard;
        }
        break;
    default:
        mBoardState[index] = kNoBoard;
        break;
    }
}

void HalCalc::eDPMStateMachine()
{
    const char* const name = kEDPMName;
    CFrFeatureME* me = mME[kEDPMIndex];
    switch (mBoardState[kEDPMIndex]) {
    case kNoBoard:
        if (mBoardConfig->isOptionSlotMEBoardConfigured()) {
            say(std::string(" + ") + name + " has eDPM board configured\n");
            mDestinations->reportEDPMPresence(true);
            if (me) me->setPresent(true);
            mBoardState[kEDPMIndex] = kEDPMBoard;
        }
        break;
    case kEDPMBoard:
        if (!mBoardConfig->isOptionSlotMEBoardConfigured()) {
            say(std::string(" - ") + name + " lost eDPM board (not configured)\n");
            mDestinations->reportEDPMPresence(false);
            if (me) me->setPresent(false);
            mBoardState[kEDPMIndex] = kNoBoard;
        }
        break;
    default: {
        char line[64];
        std::snprintf(line, sizeof line, "Unknown board state (%d) for eDPM %d\n", int(mBoardState[kEDPMIndex]), 1);
        say(line);
        mBoardState[kEDPMIndex] = kNoBoard;
        break;
    }
    }
}
