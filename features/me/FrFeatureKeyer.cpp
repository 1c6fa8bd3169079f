/*
 * Runs one keyer of an M/E: it owns the parameters, generators and sub-features that form a key
 * and serves panel sets, frame messages, text copies, register XML and register operations on
 * them. Every source number has a memory record; when the selected cut or fill changes, the live
 * values go into the old source's record before the new source's are applied, so mLastKeySrc and
 * mLastFillSrc must name the sources the live values belong to. Gain and offset are what registers
 * and memories keep, and the two clips are derived from them. A register recall first saves the
 * live values, then recalls the bus group, then the other members, then derives the clips and
 * settles the internal DPM permission.
 */
#include "features/me/FrFeatureKeyer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <iostream>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/PathSummary.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"

// ---- CFrFeatureKeyer ----

namespace {

// The clip limits follow from the gain and offset ranges (lo = offset −
// gain/2, hi = offset + gain/2).
constexpr float kGainMin = 0.0025f, kGainMax = 2.0f, kOffsetMin = -1.0f, kOffsetMax = 2.0f, kHalf = 0.5f;
// With the ranges above, the low clip runs from -2 to 1.99875 and the high clip from -0.99875 to
// 3, so any gain and offset within range give clips within range.
const float kClipLoMin = kOffsetMin - kGainMax * kHalf;
const float kClipLoMax = kOffsetMax - kGainMin * kHalf;
const float kClipHiMin = kOffsetMin + kGainMin * kHalf;
const float kClipHiMax = kOffsetMax + kGainMax * kHalf;

constexpr uint16_t kKeyerPath10 = 10, kKeyerPath11 = 11;
// The tier numbers match the positions in the child table at the end of the constructor, for
// example 11 for the keyer transform. A number changed here has to move there too.
constexpr uint16_t kTEChannelTier = 11;
constexpr uint16_t kChromaKeyerTier = 8;
constexpr uint16_t kWashTier = 1, kMatteTier = 3, kMaskTier = 6, kKeyStoreTier = 10, kKeyerWipeTier = 12;
constexpr uint16_t kSublevelTier = 9;
constexpr uint16_t kWashSourceDefault = 3, kWashSourceMax = 8;

constexpr int16_t kGroupArg0 = 0, kGroupArg1 = -32768, kGroupArg2 = 32767;

CKfPathGroup keyerPathGroup(const CDeviceID& did, ObjMap& registry)
{
    return CKfPathGroup(did, nullptr, registry, kGroupArg0, kGroupArg1, kGroupArg2);
}

}  // namespace


// Built while the keyer itself is still under construction, so it only keeps the reference; the
// keyer's members must not be used here.
CFrFeatureKeyer::CEMemPart::CEMemPart(CFrFeatureKeyer& keyer, const CDeviceID& did)
    : CSublevelFeatureIface(did, "Keyer"), mKeyer(keyer)
{
    mSecondText = frfeature::idTextOrHex("", did);
}

// Uses only the low byte of the identifier, in hex: an identifier ending in 0x21 gives
// "KeyerSrcMem_21". Keyers that differ only above that byte get the same name. The longest result
// is 14 characters, well within the buffer.
std::string CFrFeatureKeyer::mutexName(const CDeviceID& did)
{
    char text[24];
    std::snprintf(text, sizeof text, "KeyerSrcMem_%x", did.getIDValue() & 0xFFu);
    return text;
}

// Members are built in the order the class declares them, not in the order of this list, and some
// parts receive the address of a sibling, such as the chroma keyer that of mKeyRamp. The body then
// works in a fixed order: parameters are attached to the sublevel's pages first, then registered,
// and only then are the source memories filled, since filling sets and reads the attached values.
CFrFeatureKeyer::CFrFeatureKeyer(const CDeviceID& did, const CFrameID& fid, CFrFeatureME* me, uint32_t meNumber,
                                 uint32_t keyerIndex, ObjMap& registry)
    : CFrFeatureBase(did, fid),
      mEMemPart(*this, did),
      mWashGen{{CDeviceID::makeWashGenID(did, 0), CFrameID(fid, kWashTier), registry, kWashSourceDefault,
                kWashSourceMax},
               {CDeviceID::makeWashGenID(did, 1), CFrameID(fid, kWashTier + 1), registry, kWashSourceDefault,
                kWashSourceMax}},
      mMatteGen{{CDeviceID::makeMatteID(did, 0), CFrameID(fid, kMatteTier), registry},
                {CDeviceID::makeMatteID(did, 1), CFrameID(fid, kMatteTier + 1), registry},
                {CDeviceID::makeMatteID(did, 2), CFrameID(fid, kMatteTier + 2), registry}},
      mSplitAssign(kPIDMESplitAssign, false, 0, 0, 2),
      mLevelAssign(kPIDMELevelAssign, false, 0, 0, 1),
      mLayeredSplitAssign(kPIDMESplitLayeredAssign, false, 0, 0, 2),
      mTEAssigned(kPIDTEAssigned, false, false),
      mIsBusUncalibrated(kPIDIsBusUncalibrated, false, false),
      mIsBusAsynchronized(kPIDIsBusAsynchronized, false, false),
      mReferenceVerticalOffset(kPIDReferenceVerticalOffset, 0, -1124, 1124),
      mReferenceHorizontalOffset(&mReferenceVerticalOffset, kPIDReferenceHorizontalOffset, 0.0f, -2749.0f, 2749.0f),
      mMaskGen{{CDeviceID::makeMaskID(did, 0), CFrameID(fid, kMaskTier), registry},
               {CDeviceID::makeMaskID(did, 1), CFrameID(fid, kMaskTier + 1), registry}},
      mSimpleWipe(did, nullptr, registry),
      mKeyStore(did, CFrameID(fid, kKeyStoreTier), registry),
      mBorderline(did, nullptr, registry),
      mColorCorrector(did, registry),
      mChromaKeyer(did, CFrameID(fid, kChromaKeyerTier), me, registry, &mKeyRamp),
      mEffectsSend(did, nullptr, registry),
      mVideoProc(did, nullptr, registry),
      mPresetPattern(did, nullptr, registry),
      mBoxGen(did, nullptr, registry),
      mKeyRamp(did, nullptr, registry, meNumber, keyerIndex, false),
      mPathGroups{keyerPathGroup(did, registry),
                  keyerPathGroup(CDeviceID::makeKeyerPathID(did, kKeyerPath10), registry),
                  keyerPathGroup(CDeviceID::makeKeyerPathID(did, kKeyerPath11), registry)},
      mBusGrp(did, fid, registry),
      mSublevel(CDeviceID(kDIDMEKeyer, did.getIDValue() & 0xFu, (did.getIDValue() >> 4) & 0xFu, 1),
                CFrameID(fid, kSublevelTier), registry,
                &mEMemPart),
      mTEChannel(CDeviceID(kDIDTEKeyerTransform, meNumber, keyerIndex <= 5 ? keyerIndex : 6, 0), did,
                 CFrameID(fid, kTEChannelTier), nullptr, registry, me, &mMaskGen[1], this, &mSublevel.getLookup()),
      mKeyerWipe(CDeviceID(kDIDKeyerWipes, meNumber, keyerIndex, 0, 0), CFrameID(fid, kKeyerWipeTier), registry, me,
                 &mSimpleWipe, &mSublevel.getLookup()),
      mSourceHold(kPIDSourceHold, false),
      mMatteFillOn(kPIDKeyerMatteFillOn, false),
      mOpacity(mPathGroups[2], kPIDKeyerOpacity, 1.0f, 0.0f, 1.0f),
      mVideoKey(kPIDKeyerVideoKey, false),
      mInvertOn(kPIDKeyerInvertOn, false),
      mMode(nullptr, this, kPIDKeyerMode, 0, 0, 4),
      mShapingMode(kPIDKeyerShapingmode, 2, 0, 2),
      mForceShaping(kPIDKeyerForceShaping, 0, 0, 2),
      mSLinearShapingOn(kPIDKeyerSLinearShapingOn, false),
      mKeySize(mPathGroups[1], kPIDKeyerKeySize, 0.0f, -7.0f, 0.0f),
      mHorzPosition(mPathGroups[1], kPIDKeyHorzPosition, 0.0f, -7.0f, 7.0f),
      mClipLo(kPIDKeyerClipLo, false, 0.0f, kClipLoMin, kClipLoMax),
      mClipHi(kPIDKeyerClipHi, false, 1.0f, kClipHiMin, kClipHiMax),
      mGain(mPathGroups[1], kPIDKeyerGain, 1.0f, kGainMin, kGainMax),
      mOffset(mPathGroups[1], kPIDKeyerOffset, 0.5f, kOffsetMin, kOffsetMax),
      mShowKeyOn(kPIDNonKeyframableStateShowKeyOn, false, false),
      mPreviewHoldToPreviewOn(kPIDPreviewHoldToPreviewOn, false, false),
      mFrgdBkgdMode(kPIDKeyerFrgdBkgdMode, 0, -32768, 32767),
      mInternalDPMLockOn(kPIDInternaDPMLockOn, false, false),
      mInternalEfxSendOn(kPIDInternalEfxSendOn, false),
      mInternalTransform(kPIDKeyerInternalTransform, true, false),
      mKeyerMutex(false, mutexName(did).c_str()),
      mOwnerME(me),
      mAvatar(kPIDKeyerAvatar, true, 0, 0, 2),
      mAppAllocation(kPIDAppAllocation, true, 0, 0, 7),
      mObjMap(&registry)
{
    mName = "CFrFeatureKeyer";
    // The M/E and keyer numbers used by the methods come out of the identifier here; the meNumber
    // and keyerIndex arguments serve only the parts built in the list above.
    did.decodeNibbles2(mMENum, mKeyerNum);
    for (CPartitionAssignParam* p : {&mSplitAssign, &mLevelAssign, &mLayeredSplitAssign}) {
        p->setOwnerME(me);
    }

    // The register members keep their values in the sublevel's store.
    CEMemPageStore& pages = mSublevel.getPages();
    for (CKeyerRegBool* p : {&mSourceHold, &mMatteFillOn, &mVideoKey, &mInvertOn, &mSLinearShapingOn,
                             &mInternalEfxSendOn}) {
        p->attach(pages);
    }
    for (CRegRangeParamTemplate<int16_t>* p :
         {static_cast<CRegRangeParamTemplate<int16_t>*>(&mMode), &mShapingMode, &mForceShaping, &mFrgdBkgdMode}) {
        p->attach(pages);
    }
    mOpacity.attach(pages);
    for (CKfPathGroup& group : mPathGroups) group.attach(pages);
    mKeySize.attach(pages);
    mHorzPosition.attach(pages);
    mGain.attach(pages);
    mOffset.attach(pages);
    mChromaKeyer.attachRegisterParams(pages);
    mColorCorrector.attachRegisterParams(pages);
    mBusGrp.attachRegisterParams(pages);
    mEffectsSend.attachRegisterParams(pages);
    for (CFrFWashGen& wash : mWashGen) wash.attachRegisters(pages);
    for (CFrFeatureMaskGen& mask : mMaskGen) mask.attachRegisters(pages);
    mPresetPattern.attachRegisters(pages);
    mBorderline.attachRegisters(pages);
    mKeyStore.attachRegisters(pages);
    mVideoProc.attachRegisters(pages);
    for (CFrFMatteGen& matte : mMatteGen) matte.attachRegisters(pages);
    mBoxGen.attachRegisters(pages);
    mKeyRamp.attachRegisters(pages);
    // The keyer wipe's sublevel drives the simple wipe's register operations:
    // its store holds the simple wipe's values, page for page.
    mSimpleWipe.attachRegisters(mKeyerWipe.getKfsSublevel().getPages());

    mBusGrp.setKeyerPtr(this);
    for (const CRegistration& r : registrations()) {
        if (r.mViaKeyer) {
            registry.registerFeatureObj(did, r.mParam, this);
        } else {
            registry.registerObj(did, r.mParam, this);
        }
    }

    mVideoProc.addListener(this);
    mColorCorrector.addListener(this);
    mReferenceHorizontalOffset.addListener(this);
    mReferenceVerticalOffset.addListener(this);

    // Every memory starts from the constructed key adjustments: video key
    // on in its mode-2 record, off in the others. Only video key and mode
    // change in the loop, so the other adjustments are read once. No other
    // thread reaches the keyer before it is built: the memory mutex is taken
    // once for the whole loop.
    const KeyModeState adjustments = currentKeyModeState();
    CSyncGuard memoryGuard(mKeyerMutex, INFINITE);
    for (int s = 0; s < kNumSourceMemories; ++s) {
        KeyerState& memory = mKeySrcMem[s];
        // The first two matte generators use each other's slot: generator 0 keeps its state in
        // slot 1 and generator 1 in slot 0. storeKeyState and restoreKeyState cross them in the
        // same way, so a change to one of the three places must be made in all.
        mMatteGen[0].storeDefaults(memory.mMattes[1]);
        mMatteGen[1].storeDefaults(memory.mMattes[0]);
        mMatteGen[2].storeDefaults(memory.mMattes[2]);
        mMatteGen[0].captureState(memory.mMattes[1]);
        mMatteGen[1].captureState(memory.mMattes[0]);
        mMatteGen[2].captureState(memory.mMattes[2]);
        // setKeyModeAndStore writes into the memory that mLastKeySrc names, so the loop points it
        // at each record in turn. The real sources are put back after the loop.
        mLastKeySrc = uint16_t(s);
        mLastFillSrc = uint16_t(s);
        mVideoKey.set(true);
        setKeyModeAndStore(2, adjustments);
        mVideoKey.set(false);
        setKeyModeAndStore(4, adjustments);
        setKeyModeAndStore(3, adjustments);
        // Mode 0 comes last on purpose: captureKeyState records whatever mode is live, so every
        // memory starts in mode 0, and mode 0 is also what stays live after the loop.
        setKeyModeAndStore(0, adjustments);
        captureKeyState(memory, adjustments);
        mVideoProc.captureState(memory.mVideoProc);
    }
    // The live sources: the bus group's selected cut and fill.
    mLastKeySrc = mBusGrp.getSelectedCutSource();
    mLastFillSrc = mBusGrp.getSelectedFillSource();
    // Filling the records can set this flag through setKeyModeAndStore. It is cleared so that a
    // newly built keyer does not report memories to be saved.
    mSrcMemDirty = false;
    mTEChannel.setSuite(0);

    CIOCMailBox* const children[kNumChildTiers] = {
        nullptr,      &mWashGen[0],  &mWashGen[1], &mMatteGen[0], &mMatteGen[1], &mMatteGen[2], &mMaskGen[0],
        &mMaskGen[1], &mChromaKeyer, &mSublevel,   &mKeyStore,    &mTEChannel,   &mKeyerWipe,
    };
    std::copy(std::begin(children), std::end(children), mChildren);
    // In summary order: keyer path 10, first mask, keyer path 11,
    // borderline, third matte, box, simple wipe, preset pattern (two),
    // second matte, second wash, first matte, first wash, chroma keyer,
    // video processing. Parts without a path group yet take no place.
    CKfPathGroup* const summary[kNumSummaryGroups] = {
        &mPathGroups[1], &mMaskGen[0].getPathGroup(), &mPathGroups[2], &mBorderline.getPathGroup(), nullptr, nullptr,
        nullptr, &mPresetPattern.getPathGroup(0), &mPresetPattern.getPathGroup(1), nullptr, nullptr, nullptr,
        nullptr, &mChromaKeyer.getPathGroup(), mVideoProc.getPathGroup(),
    };
    std::copy(std::begin(summary), std::end(summary), mSummaryGroups);
    mSummaryGroups[5] = &mBoxGen.getPathGroup();
    mSummaryGroups[6] = &mSimpleWipe.getPathGroup();

    mBusGrpSection = TextSection{"KeyerBusGrp", frfeature::idTextOrHex("", mBusGrp.getDID()), 0};
    mTEChannelSection = TextSection{"TE_Transform", frfeature::idTextOrHex("", mTEChannel.getDID()), 0};
    // A part that already has a section keeps it. The others point to headers stored in this
    // keyer, so those members must stay in place as long as the parts use them.
    if (mBusGrp.mSection == nullptr) mBusGrp.mSection = &mBusGrpSection;
    if (mTEChannel.mSection == nullptr) mTEChannel.mSection = &mTEChannelSection;
    // The key ramp's section is named as its register node.
    mKeyRampSection = TextSection{"KeyRamp", frfeature::idTextOrHex("", mKeyRamp.CFrFeatureBase::getDID()), 0};
    if (mKeyRamp.mSection == nullptr) mKeyRamp.mSection = &mKeyRampSection;
}

// A hold of 0 means that a path type changed, any other value that a path hold changed. The
// summary over mSummaryGroups is written to path group 0, which is not itself in that table, so
// the result never feeds back into its own input. The M/E is asked to summarize only when the
// keyer's summary really changed.
void CFrFeatureKeyer::pathChange(const uint8_t& hold)
{
    if (hold == 0) {
        const int16_t summary = pathsummary::pathType(mSummaryGroups);
        CRegRangeParamTemplate<int16_t>* main = mPathGroups[0].getPathType();
        const int16_t old = main->get();
        main->set(summary);
        if (summary != old && mOwnerME) mOwnerME->summarizePathTypes();
    } else {
        const bool summary = pathsummary::pathHold(mSummaryGroups);
        CRegParamLinkedTemplate<bool>* main = mPathGroups[0].getPathHold();
        const bool old = main->get();
        main->set(summary);
        if (summary != old && mOwnerME) mOwnerME->summarizePathHolds();
    }
}

// An index outside 0 to 2 is reported and answered with the second matte generator, so the caller
// never receives null but may receive a generator it did not ask for.
CFrFMatteGen* CFrFeatureKeyer::hcGetMatteGen(int16_t index)
{
    if (index < 0 || index > 2) {
        std::cout << "Error: Invalid index in CFrFeatureKeyer::hcGetMatteGen" << std::endl;
        return &mMatteGen[1];
    }
    return &mMatteGen[index];
}

// Computes both flags afresh from the live state, so a caller need not know which part changed.
// One active video-processing effect, one colour correction or a corrected white level is enough
// to mark the bus as uncalibrated.
void CFrFeatureKeyer::changed()
{
    mIsBusUncalibrated.set(mVideoProc.isAnyEffectOn() || mColorCorrector.isAnyCorrectionOn() ||
                           mColorCorrector.isWhiteLevelCorrected());
    mIsBusAsynchronized.set(mRegBlock.isKeyerBusSourceValid(mMENum, mKeyerNum, (getDID().getIDValue() >> 8) & 0xFu));
}

// Avatar 2 counts as using the internal transform whatever the flag says. TEFeatureFieldCalc
// relies on this answer before it lets the transform's facing choose the bus source.
bool CFrFeatureKeyer::usesInternalTransform() const
{
    return mAvatar.get() == 2 || mInternalTransform.get();
}

// Walks the same table the constructor registered from, so a parameter added to registrations() is
// also removed here without further work.
CFrFeatureKeyer::~CFrFeatureKeyer()
{
    const CDeviceID did = getDID();
    for (const CRegistration& r : registrations()) {
        mObjMap->unregisterObj(r.mParam->getPID(), did);
    }
}

// The registration order; direct entries answer the parameter, via-keyer
// ones the keyer.
std::array<CFrFeatureKeyer::CRegistration, CFrFeatureKeyer::kNumParams> CFrFeatureKeyer::registrations()
{
    // Each entry marked true has its own case in applySet. An entry switched to true without such
    // a case would end in refuse() and its panel sets would change nothing.
    return {{
        {&mAvatar, false},
        {&mAppAllocation, false},
        {&mSourceHold, false},
        {&mMatteFillOn, false},
        {&mOpacity, true},
        {&mVideoKey, true},
        {&mInvertOn, false},
        {&mFrgdBkgdMode, false},
        {&mMode, true},
        {&mGain, true},
        {&mOffset, true},
        {&mClipHi, true},
        {&mClipLo, true},
        {&mShapingMode, false},
        {&mForceShaping, false},
        {&mSLinearShapingOn, false},
        {&mKeySize, false},
        {&mHorzPosition, false},
        {&mShowKeyOn, true},
        {&mPreviewHoldToPreviewOn, true},
        {&mTEAssigned, false},
        {&mLevelAssign, true},
        {&mSplitAssign, true},
        {&mLayeredSplitAssign, false},
        {&mInternalDPMLockOn, true},
        {&mInternalEfxSendOn, true},
        {&mInternalTransform, true},
        {&mIsBusUncalibrated, false},
        {&mIsBusAsynchronized, false},
        {&mReferenceHorizontalOffset, false},
        {&mReferenceVerticalOffset, false},
    }};
}

// The mask sources and the border type belong to other parts but are recorded here, because
// restoreKeyModeState brings them back together with gain and offset. The clips are left out,
// since deriveClips can compute them.
KeyModeState CFrFeatureKeyer::currentKeyModeState() const
{
    KeyModeState record(0);
    record.mOffset = mOffset.get();
    record.mGain = mGain.get();
    record.mInvert = mInvertOn.get();
    record.mMatteFill = mMatteFillOn.get();
    record.mKeySize = mKeySize.get();
    record.mHorzPosition = mHorzPosition.get();
    record.mVideoKey = mVideoKey.get();
    record.mMaskSource1 = mMaskGen[0].sourceValue();
    record.mMaskSource2 = mMaskGen[1].sourceValue();
    record.mKeyBorderType = mBorderline.keyBorderTypeValue();
    return record;
}

// The mode is read back after the set, so the record is filed under the mode that is really in
// force. The video key is read live as well, because the constructor passes adjustments it read
// once and switches the video key between calls. With source memories off, the record goes to the
// per-mode defaults instead.
void CFrFeatureKeyer::setKeyModeAndStore(int16_t mode, KeyModeState adjustments)
{
    mMode.set(mode);
    const int16_t current = mMode.get();
    adjustments.mVideoKey = mVideoKey.get();
    if (mSrcMemOn) {
        mKeySrcMem[mLastKeySrc].modeState(current) = adjustments;
        mSrcMemDirty = true;
    } else {
        mModeDefaults[KeyerState::modeIndex(current)] = adjustments;
    }
}

// Writes straight into the given record, without the mSrcMemOn test and the dirty flag of
// storeKeyState, which suits the first filling of the memories. The adjustments are a copy, so
// replacing their video key does not reach the caller.
void CFrFeatureKeyer::captureKeyState(KeyerState& memory, KeyModeState adjustments)
{
    memory.mMode = uint16_t(mMode.get());
    memory.mOpacity = mOpacity.get();
    memory.mShapingMode = uint16_t(mShapingMode.get());
    memory.mForceShaping = uint16_t(mForceShaping.get());
    memory.mSLinearShaping = mSLinearShapingOn.get();
    adjustments.mVideoKey = mVideoKey.get();
    memory.modeState(memory.mMode) = adjustments;
}

// ---- panel sets ----

namespace {

// The least distance between the low and the high clip.
constexpr float kClipSeparation = 0.0025f;

}  // namespace

uint16_t CFrFeatureKeyer::ownOp(CAppObj& param, eSetOp op, CPISetData* setData)
{
    switch (op) {
    case kOpAbs:
        return param.setAbs(setData);
    case kOpRel:
        return param.setRel(setData);
    default:
        return param.setToFactoryDefault(setData);
    }
}

const char* CFrFeatureKeyer::opRefusal(eSetOp op)
{
    switch (op) {
    case kOpAbs:
        return "ERROR:Keyer.setAbs call with device ";
    case kOpRel:
        return "ERROR:Unsupported Keyer.setRel call with device=";
    default:
        return "ERROR:Unsupported Keyer.setToFactoryDefault call. Device=";
    }
}

// The only sign of a refused operation is this line of output: the set methods answer 0 whether or
// not something was changed.
void CFrFeatureKeyer::refuse(eSetOp op, const CPISetData& setData) const
{
    std::cout << opRefusal(op) << setData.getDeviceID().getIDValue() << (op == kOpAbs ? " PID=" : ", PID=")
              << int16_t(setData.getPID()) << std::endl;
}

uint16_t CFrFeatureKeyer::setAbs(CPISetData* setData)
{
    if (setData) applySet(kOpAbs, setData);
    return 0;
}

uint16_t CFrFeatureKeyer::setRel(CPISetData* setData)
{
    if (setData) applySet(kOpRel, setData);
    return 0;
}

uint16_t CFrFeatureKeyer::setToFactoryDefault(CPISetData* setData)
{
    if (setData) applySet(kOpFactory, setData);
    return 0;
}

uint16_t CFrFeatureKeyer::setDetent(CPISetData*)
{
    std::cout << "Error: Call to CFrFeatureKeyer::setDetente() not suppported" << std::endl;
    return 0;
}

uint16_t CFrFeatureKeyer::setToggle(CPISetData*)
{
    std::cout << "Error: Call to CFrFeatureKeyer::setToggle() not suppported" << std::endl;
    return 0;
}

// Expects a non-null setData, which its three callers check. Inside the switch, return means the
// request was dealt with, even if nothing changed, while break leads to refuse() at the end. A new
// case has to choose between the two deliberately.
void CFrFeatureKeyer::applySet(eSetOp op, CPISetData* setData)
{
    switch (setData->getPID()) {
    case kPIDKeyerOpacity:
        if (op == kOpFactory) break;
        ownOp(mOpacity, op, setData);
        changed();
        return;
    case kPIDKeyerVideoKey:
        // Mode 4 keys with its preset pattern: the video key stays.
        if (mMode.get() != 4) ownOp(mVideoKey, op, setData);
        return;
    case kPIDKeyerInternalTransform:
        // An absolute set is accepted without effect: the flag is the outcome of
        // efxSendPermissionRule, which has to obtain a permission first, and not something a panel
        // can switch directly.
        if (op != kOpAbs) break;
        return;
    case kPIDKeyerMode: {
        if (op == kOpRel) break;
        // A mode the avatar does not take is answered and changes nothing.
        if (op == kOpAbs && !isKeyerModeChangeOK(int16_t(setData->getUInt16()))) return;
        CSyncGuard guard(mKeyerMutex, INFINITE);
        ownOp(mMode, op, setData);
        return;
    }
    case kPIDKeyerClipLo:
    case kPIDKeyerClipHi:
    case kPIDKeyerGain:
    case kPIDKeyerOffset:
        setClipQuartet(op, setData);
        return;
    case kPIDNonKeyframableStateShowKeyOn:
        exclusiveFlagRule(mShowKeyOn, op, setData);
        return;
    case kPIDPreviewHoldToPreviewOn:
        exclusiveFlagRule(mPreviewHoldToPreviewOn, op, setData);
        return;
    case kPIDBusSourceFillFront:
    case kPIDBusSourceFillBack:
    case kPIDBusSourceCutFront:
    case kPIDBusSourceCutBack:
        busSourceRule(op, setData);
        return;
    case kPIDIsXptOverride:
    case kPIDIsBusHeld:
        if (op != kOpAbs) break;
        if (!queuedForLaterField(*setData)) mBusGrp.setAbs(setData);
        return;
    case kPIDBackSourceSelected:
        // Accepted without effect, because selectBackSource sets this flag from the way the
        // transform faces.
        return;
    case kPIDInternalEfxSendOn:
        if (op == kOpRel) break;
        // This avatar keeps its effects send on at all times, so its factory default is on and the
        // parameter's own default is not used.
        if (op == kOpFactory && mAvatar.get() == kEDPMChannel) {
            mInternalEfxSendOn.set(true);
        } else {
            ownOp(mInternalEfxSendOn, op, setData);
        }
        // The rule runs after the flag has changed and may switch it off again when no internal
        // DPM can be had, so the value just set is a request and not yet the result.
        efxSendPermissionRule();
        return;
    case kPIDInternaDPMLockOn:
        if (op != kOpAbs) break;
        ownOp(mInternalDPMLockOn, op, setData);
        lockPermissionRule();
        return;
    case kPIDMESplitAssign:
        if (op == kOpAbs) {
            setSplitAssign(int16_t(setData->getUInt16()));
        } else if (op == kOpRel) {
            // The sum passes the same filter as an absolute value. With level and split both 0, a
            // step of 2 gives 2 and is taken, while a step of 1 gives 1, which is neither 2 nor
            // the level, and is dropped.
            setSplitAssign(int16_t(mSplitAssign.get() + int16_t(setData->getUInt16())));
        } else {
            setSplitAssign(mSplitAssign.getFactoryDefault());
        }
        return;
    case kPIDMELevelAssign:
        ownOp(mLevelAssign, op, setData);
        // The split assignment has to follow before the M/E refreshes its state, or the M/E would
        // see a new level next to the old split.
        syncSplitToLevel();
        if (mOwnerME) mOwnerME->refreshMEState();
        return;
    default:
        break;
    }
    refuse(op, *setData);
}

// ---- the clip quartet ----

void CFrFeatureKeyer::deriveGainAndOffset()
{
    // Gain is the distance between the clips and offset their middle: clips of 0 and 1 give a gain
    // of 1 and an offset of 0.5. This is the inverse of deriveClips and belongs after every change
    // made to a clip.
    const float hi = mClipHi.get(), lo = mClipLo.get();
    mGain.set(hi - lo);
    mOffset.set((hi + lo) * kHalf);
}

// Has to follow any change of gain or offset. The clips are no register members, so after a
// recall, swap or copy they would otherwise still show the old key. A gain of 0.5 around an offset
// of 0.5 gives clips of 0.25 and 0.75.
void CFrFeatureKeyer::deriveClips()
{
    const float gain = mGain.get(), offset = mOffset.get();
    mClipHi.set(gain * kHalf + offset);
    mClipLo.set(offset - gain * kHalf);
}

// Keeps the two descriptions of the key in step: a set of either clip recomputes gain and offset,
// a set of gain or offset recomputes both clips. The clips are also kept at least kClipSeparation
// apart in absolute and relative sets, a distance equal to the smallest gain.
void CFrFeatureKeyer::setClipQuartet(eSetOp op, CPISetData* setData)
{
    const uint16_t pid = setData->getPID();
    // An inverted key steps the clips and the offset the other way: the
    // value is negated once, for this reading and the parameter's own.
    if (op == kOpRel && pid != kPIDKeyerGain && mInvertOn.get()) setData->setNegate(true);
    float value = 0.0f;
    if (op != kOpFactory) {
        value = setData->getFloat();
        // A NaN fails every comparison below and would reach the parameters, so a non-finite value
        // ends here with nothing changed.
        if (!std::isfinite(value)) return;
    }
    // Both clips are read before anything is set, so the limit for one is always the other's value
    // before this request.
    const float lo = mClipLo.get(), hi = mClipHi.get();
    switch (pid) {
    case kPIDKeyerClipLo:
        if (op == kOpAbs) {
            // An absolute set stops short of the other clip and does not move it: with the high
            // clip at 0.5, a request for 0.6 leaves the low clip at 0.4975.
            if (value > hi - kClipSeparation) {
                mClipLo.set(hi - kClipSeparation);
            } else {
                mClipLo.setAbs(setData);
            }
        } else if (op == kOpRel) {
            // Unlike an absolute set, a step pushes the other clip along. With low at 0.4, high at
            // 0.5 and a step of 0.2, the sum 0.6 is above 0.4975, so high moves to 0.6025 and low
            // to 0.6.
            const float sum = lo + value;
            if (!(sum > hi - kClipSeparation)) {
                mClipLo.set(sum);
            } else {
                // The high clip moves up ahead of the low one.
                mClipHi.set(sum + kClipSeparation);
                // Computed from the high clip as stored, not from the sum, so the distance still
                // holds if the parameter did not take the full value.
                mClipLo.set(mClipHi.get() - kClipSeparation);
            }
        } else {
            mClipLo.setToFactoryDefault(setData);
        }
        deriveGainAndOffset();
        return;
    case kPIDKeyerClipHi:
        if (op == kOpAbs) {
            if (value < lo + kClipSeparation) {
                mClipHi.set(lo + kClipSeparation);
            } else {
                mClipHi.setAbs(setData);
            }
        } else if (op == kOpRel) {
            // The mirror image of the low clip's step: with low at 0.4, high at 0.5 and a step of
            // -0.2, the sum 0.3 is below 0.4025, so low goes down to 0.2975 and high to 0.3.
            const float sum = hi + value;
            if (!(sum < lo + kClipSeparation)) {
                mClipHi.set(sum);
            } else {
                mClipLo.set(sum - kClipSeparation);
                mClipHi.set(mClipLo.get() + kClipSeparation);
            }
        } else {
            mClipHi.setToFactoryDefault(setData);
        }
        deriveGainAndOffset();
        return;
    case kPIDKeyerGain:
        ownOp(mGain, op, setData);
        // The offset stays where it is, so a change of gain moves the clips apart or together
        // around it by equal amounts.
        deriveClips();
        return;
    default:
        ownOp(mOffset, op, setData);
        deriveClips();
        return;
    }
}

// ---- the bus sources ----

bool CFrFeatureKeyer::queuedForLaterField(const CPISetData& setData) const
{
    // Without a resource manager there is no field task to replay it.
    ResourceMgr* router = ResourceMgr::instance();
    // While the field is switching, the set acts at once. Otherwise it is queued and true is
    // returned, and the caller must then leave the bus alone, or the same set would take effect
    // twice.
    if (router == nullptr || router->isSwitchingField(getDID().getIDValue())) return false;
    router->queueDelayedCplSet(setData);
    return true;
}

// Applies the set to the bus group and then compares the selected sources with those the live
// values belong to, first for the key and then for the fill. A new source swaps memories. With the
// same source, an absolute set saves the live values into the memory, whereas a step or factory
// default loads the memory back over them.
void CFrFeatureKeyer::busSourceRule(eSetOp op, CPISetData* setData)
{
    if (queuedForLaterField(*setData)) return;
    CSyncGuard guard(mKeyerMutex, INFINITE);
    ownOp(mBusGrp, op, setData);

    mNewKeySrc = mBusGrp.getSelectedCutSource();
    if (mNewKeySrc != mLastKeySrc) {
        switchKeySource();
    } else if (op == kOpAbs) {
        storeKeyMemory();
    } else {
        // Getting here means that the step or default ended on the source already live, so edits
        // made since the last store are replaced by what its memory holds.
        restoreKeyMemory(mNewKeySrc);
    }

    mNewFillSrc = mBusGrp.getSelectedFillSource();
    if (mNewFillSrc != mLastFillSrc) {
        switchFillSource();
        switchColorSource();
        mLastFillSrc = mNewFillSrc;
    } else if (op == kOpAbs) {
        storeFillMemory();
        storeColorMemory();
    } else {
        restoreFillMemory(mNewFillSrc);
        restoreColorMemory(mNewFillSrc);
    }
}

// ---- show key and preview hold ----

void CFrFeatureKeyer::exclusiveFlagRule(CParamBool& flag, eSetOp op, CPISetData* setData)
{
    // Only a real change acts: setting a flag to the value it already has neither claims nor
    // releases the key preview.
    const bool oldOn = flag.get();
    ownOp(flag, op, setData);
    const bool newOn = flag.get();
    if (oldOn == newOn) return;
    const int16_t surface = int16_t(setData->mControlPoint);
    if (!newOn) {
        if (mOwnerME) mOwnerME->releaseKeyPreview(surface);
        return;
    }
    // The previews of the other M/Es are ended before this keyer makes its own claim, so two are
    // not asked for at the same time.
    mChromaKeyer.cancelOtherKeyPreviews(surface);
    // The claim runs with the flag off, so that the M/E's check of shown
    // keys does not count this one.
    flag.set(false);
    if (mOwnerME) mOwnerME->claimKeyPreview(mKeyerNum, surface);
    flag.set(true);
}

// Sets the flags directly and not through exclusiveFlagRule, so clearing them sends no release to
// the M/E.
void CFrFeatureKeyer::clearKeyPreviewFlags()
{
    mShowKeyOn.set(false);
    mPreviewHoldToPreviewOn.set(false);
}

uint32_t CFrFeatureKeyer::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureKeyer::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeNVDirtyQuery:
        // The query also clears the flags it reports, so a second query without a change in
        // between answers 0.
        msg.mArg[0] = takeSrcMemChanged() ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        return kIOCSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        // A message without an XML element is still answered with success; only the saving is left
        // out.
        if (msg.mXmlElement) saveAllMemories(*msg.mXmlElement);
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        if (msg.mXmlElement) loadAllMemories(*msg.mXmlElement);
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kIOCOpTypeOpActionCustom:
        return processCustomAction(msg);
    case kIOCOpTypeIOCReadySet: {
        // As the resource manager sends it: mArg[1] the assigned flag,
        // mArg[2] the suite index.
        uint32_t result = mSublevel.deliver(msg);
        if (msg.mArg[1] != 0) {
            mSuite = uint32_t(int16_t(msg.mArg[2]));
            mEffectsSend.setSuite(mSuite);
            mBusGrp.assignSuite(int(mSuite));
            mSuiteHeld = true;
        } else {
            mBusGrp.releaseSuite();
            // The pool counts units, not holders: a unit already given back
            // by the suite release must not go back twice.
            if (mSuiteHeld) mMode.releaseSuitePool();
            mSuiteHeld = false;
        }
        if (mAvatar.get() != kSimpleKeyer) {
            mTEChannel.deliver(msg);
            // For a keyer that is not simple, the answer is that of the keyer wipe, the last part
            // asked. A simple keyer answers with its sublevel's result.
            result = mKeyerWipe.deliver(msg);
        }
        return result;
    }
    case kIOCOpTypeAspectRatioChange: {
        // Format 1 (16:9) when the 4:3 flag is false.
        const int32_t format = msg.mArg[0] == 0 ? 1 : 0;
        const int32_t changeType = int16_t(msg.mArg[1]);
        mSimpleWipe.changeAspectRatio(int16_t(format), int16_t(changeType));
        mBoxGen.changeAspectRatio(int16_t(format), int16_t(changeType));
        mChromaKeyer.changeAspectRatio(format, changeType);
        mTEChannel.changeAspectRatio(format, changeType);
        return kIOCFail;
    }
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- copy/swap ----

namespace {

constexpr int16_t kCopyActionSave = 1, kCopyActionLoad = 2;
constexpr int16_t kCopyActionSaveParts = 16, kCopyActionLoadParts = 17;
constexpr uint16_t kPartSimpleWipe = 12, kPartKeyCore = 9;
constexpr uint16_t kMaskSecondMatte = 0x4000;
// The pattern group of a parts copy: the preset pattern, the second mask
// generator, the first (each by either of two bits).
constexpr uint16_t kPartsPattern = 0x0001 | 0x0080, kPartsMask1 = 0x0002 | 0x0100, kPartsMask0 = 0x0004 | 0x0200;
constexpr uint16_t kRecallPattern = 0x0080, kRecallMask1 = 0x0100, kRecallMask0 = 0x0200;
// The preset pattern's whole section inside a keyer's full state.
constexpr uint16_t kPatternWhole = 0x0001;
// The first group of a parts copy: the simple wipe, the box generator, the
// M/E's first complex wipe; the second: the M/E's second complex wipe
// (0x2000 only as the stored mask's bit). The high bits also recall.
constexpr uint16_t kPartsSimpleWipe = 0x0010 | 0x0800, kPartsBox = 0x0008 | 0x0400, kPartsWipe1 = 0x0020 | 0x1000;
constexpr uint16_t kPartsWipe2 = 0x0040, kStoredWipe2 = 0x2000;
constexpr uint16_t kRecallSimpleWipe = 0x0800, kRecallBox = 0x0400, kRecallWipe1 = 0x1000;
// Added to the code of a write, this gives the code of the matching read: kCopyFull + kRead reads
// back what kCopyFull wrote. The codes for writing therefore need a free number after them.
constexpr uint32_t kRead = 1;

// readText compares these names, so a change here needs the same change there. An avatar outside
// the three gives null, and writeText then leaves out the section's opening line.
const char* keyTypeName(int16_t avatar)
{
    switch (avatar) {
    case CFrFeatureKeyer::kFullKeyer:
        return "FullKeyer";
    case CFrFeatureKeyer::kSimpleKeyer:
        return "SimpleKeyer";
    case CFrFeatureKeyer::kEDPMChannel:
        return "EDPMChannel";
    default:
        return nullptr;
    }
}

// Values of one line, tab-separated.
template <class... P>
void writeValueLine(std::ostream& out, P&... params)
{
    // Elements of a braced list are evaluated from left to right, so the values keep the order of
    // the arguments. The counter picks the separator: three values are written with two tabs and
    // one closing line feed.
    int left = int(sizeof...(P));
    (void)std::initializer_list<int>{(writeParamValue(out, params) << (--left > 0 ? '\t' : '\n'), 0)...};
}
template <class... P>
bool readValueLine(std::istream& in, P&... params)
{
    // After the first value that fails, the others are no longer read, and their parameters keep
    // what they had.
    bool good = true;
    (void)std::initializer_list<int>{(good = good && readStateValue(in, params), 0)...};
    return good && !in.fail();
}

bool sectionsGood(std::istream& in) { return !in.fail(); }

}  // namespace

// writeText and readText take no arguments for the kind of copy, so the four words are placed in
// the target's own fields before the call. They stay there afterwards, and helpers such as
// patternPart and writeMemories read them.
bool CFrFeatureKeyer::runCopySwap(std::iostream& stream, const CopySwapItem& item, bool load)
{
    CTextStateIface& iface = *item.iface;
    iface.mValueA = item.valueA;
    iface.mValueB = item.valueB;
    iface.mValueC = item.valueC;
    iface.mValueD = item.valueD;
    if (load) return iface.readText(stream);
    iface.writeText(stream);
    return stream.good();
}

// Serves two families of actions. The parts actions copy single patterns, wipes or mattes chosen
// by bits and always answer kIOCFail. The plain actions copy the simple wipe's rotation, source
// memories, the key core or the full state, answer success and return the feature that did the
// work.
uint32_t CFrFeatureKeyer::processCustomAction(CFrameMsg& msg)
{
    const int16_t action = msg.mCustomAction;
    if (action != kCopyActionSave && action != kCopyActionLoad && action != kCopyActionSaveParts &&
        action != kCopyActionLoadParts)
        return kIOCFail;
    // Without its stream the request is not ours to answer: nothing is
    // touched.
    if (msg.mCustomDataType != kMsgCustomTextStream || msg.mCustomData == nullptr) return kIOCFail;
    std::iostream& stream = *static_cast<std::iostream*>(msg.mCustomData);
    const uint16_t a = uint16_t(msg.mArg[0]), b = uint16_t(msg.mArg[1]), part = uint16_t(msg.mArg[3]);

    if (action == kCopyActionSaveParts || action == kCopyActionLoadParts) {
        const bool load = action == kCopyActionLoadParts;
        // Kept beyond this call, because secondWipePart tests it during the copy and
        // copySwapComplete later uses it to decide which parts to recall.
        mPartsMask = part;
        if (mPartsMask & kMaskSecondMatte) {
            // The second matte is reached by a message of its own through the resource manager,
            // before the other parts are copied. Save and load both do it first, so the stream has
            // one order. Without a resource manager the matte is left out.
            CFrameMsg matte;
            matte.mOpType = kIOCOpTypeOpActionCustom;
            matte.mCustomAction = load ? kCopyActionLoad : kCopyActionSave;
            matte.mCustomData = msg.mCustomData;
            matte.mCustomDataType = msg.mCustomDataType;
            matte.mTargetDID = CDeviceID::makeMatteID(getDID(), 1);
            matte.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
            matte.mCPID = msg.mCPID;
            matte.mArg[3] = 15;
            matte.mArgType = kMsgArgTypeRequest;
            if (ResourceMgr* rm = ResourceMgr::instance()) rm->deliver(matte);
        }
        runCopySwap(stream, CopySwapItem{this, mPartsMask, load ? kCopyParts + kRead : kCopyParts, 0, 0}, load);
        msg.mReturnType = kMsgReturnFeature;
        msg.mReturnData = load ? static_cast<CFrFeatureBase*>(this) : nullptr;
        // The copy/swap feature does not look at this answer.
        return kIOCFail;
    }

    const bool load = action == kCopyActionLoad;
    if (part == kPartSimpleWipe) {
        // The simple wipe's rotation (its short form), answered by it.
        const CopySwapItem rotation{&mSimpleWipe, CFrFeatureSimpleWipe::kModeRotation,
                                    load ? CFrFeatureSimpleWipe::kActionReadAll : CFrFeatureSimpleWipe::kActionWriteAll,
                                    0, 0};
        if (load) {
            copySwapLoad(stream, rotation);
        } else {
            copySwapSave(stream, rotation);
        }
        msg.mHandlerStatus = 0;
        msg.mReturnType = kMsgReturnFeature;
        msg.mReturnData = static_cast<CFrFeatureBase*>(&mSimpleWipe);
        return kIOCSuccess;
    }
    // For a save, a nonzero mArg[0] is the memory number and asks for a memory copy, with mArg[3]
    // as the operation: 12 and 4 save memory 12 with operation 4, while 0 and 4 save the full
    // state. A load decides by mArg[3] alone, where 4 to 8 mean memories.
    CopySwapItem item{this, part, kCopyFull, 0, b};
    if (!load) {
        if (a != 0)
            item = CopySwapItem{this, part, kCopyMemories, a, b};
        else if (part == kPartKeyCore)
            item = CopySwapItem{this, 0, kCopyKeyCore, 0, b};
    } else if (part >= 4 && part <= 8) {
        item = CopySwapItem{this, part, kCopyMemories + kRead, a, b};
    } else if (part == kPartKeyCore) {
        item = CopySwapItem{this, 0, kCopyKeyCore + kRead, 0, b};
    } else {
        item = CopySwapItem{this, part, kCopyFull + kRead, 0, b};
    }
    runCopySwap(stream, item, load);
    msg.mHandlerStatus = 0;
    msg.mReturnType = kMsgReturnFeature;
    msg.mReturnData = static_cast<CFrFeatureBase*>(this);
    return kIOCSuccess;
}

// mValueB chooses what goes between the opening and closing line of the section. Two kinds do not
// reach the common end: memories close the section themselves, and the key core leaves it open,
// which readText respects by not looking for an end.
void CFrFeatureKeyer::writeText(std::ostream& out)
{
    const char* name = keyTypeName(mAvatar.get());
    if (name != nullptr) writeTextSectionBegin(out, TextSection{"Key_Type", name, 0});
    switch (mValueB) {
    case kCopyParts:
        mPartsRecallPending = true;
        writeParts(out);
        break;
    case kCopyMemories:
        // The memory writer ends the section itself (not after a failure).
        writeMemories(out);
        return;
    case kCopyFull:
    case kCopyKeyCore:
    case kCopyFullAssigned:
        writeFullState(out);
        // The key core is a prefix of the full state: no end of its own.
        if (mValueB == kCopyKeyCore) return;
        break;
    default:
        break;
    }
    writeTextSectionEnd(out);
}

// Gives at most one part, the first whose bits are set: 0x0006 holds bits of both mask generators
// and selects only the second one. writeParts and readParts both ask here, so the two directions
// agree on the part.
CTextStateIface* CFrFeatureKeyer::patternPart()
{
    if (mValueA & kPartsPattern) return &mPresetPattern;
    if (mValueA & kPartsMask1) return &mMaskGen[1];
    if (mValueA & kPartsMask0) return &mMaskGen[0];
    return nullptr;
}

// The order of the tests is the order of preference: 0x0018 names the simple wipe and the box and
// gives the simple wipe. The complex wipe belongs to the M/E, so the answer is null when the keyer
// has none.
CTextStateIface* CFrFeatureKeyer::firstGroupPart()
{
    if (mValueA & kPartsSimpleWipe) return &mSimpleWipe;
    if (mValueA & kPartsBox) return &mBoxGen;
    if (mValueA & kPartsWipe1) return mOwnerME ? mOwnerME->getComplexWipe(0) : nullptr;
    return nullptr;
}

CTextStateIface* CFrFeatureKeyer::secondWipePart()
{
    if ((mValueA & kPartsWipe2) == 0 && (mPartsMask & kStoredWipe2) == 0) return nullptr;
    return mOwnerME ? mOwnerME->getComplexWipe(1) : nullptr;
}

void CFrFeatureKeyer::writeParts(std::ostream& out)
{
    // Each selected part takes the request's mode word and code, in group
    // order: the wipes and box, the second complex wipe, the pattern group.
    for (CTextStateIface* part : {firstGroupPart(), secondWipePart(), patternPart()})
        if (part) copySwapSave(out, partItem(*part));
}

// The parts are read from the stream one after another, so this order has to remain the one
// writeParts uses.
bool CFrFeatureKeyer::readParts(std::istream& in)
{
    for (CTextStateIface* part : {firstGroupPart(), secondWipePart(), patternPart()})
        if (part) copySwapLoad(in, partItem(*part));
    return !in.fail();
}

// The layout is a chain in which shorter forms are beginnings of longer ones: the key core ends
// after the key ramp, a simple keyer's state after the mode, and a full keyer's state adds an
// inner section. readFullState reads in exactly this order, so a value added here must be added
// there at the same place.
void CFrFeatureKeyer::writeFullState(std::ostream& out)
{
    writeValueLine(out, mSourceHold, mMatteFillOn, mOpacity, mVideoKey, mInvertOn, mShapingMode, mForceShaping,
                   mSLinearShapingOn, mGain, mOffset);
    copySwapSave(out, partItem(mBusGrp));
    for (CKfPathGroup& group : mPathGroups) copySwapSave(out, partItem(group));
    copySwapSave(out, partItem(mKeyRamp));
    if (mValueB == kCopyKeyCore) return;
    if (mValueB == kCopyFullAssigned) writeValueLine(out, mSplitAssign, mLevelAssign, mLayeredSplitAssign);
    for (CTextStateIface* part : colourParts()) copySwapSave(out, partItem(*part));
    writeValueLine(out, mInternalEfxSendOn);
    writeValueLine(out, mMode);
    if (mAvatar.get() == kSimpleKeyer) return;
    writeTextSectionBegin(out, TextSection{"FullKeyerParams", "1", 0});
    writeValueLine(out, mFrgdBkgdMode, mKeySize, mHorzPosition);
    copySwapSave(out, partItem(mEffectsSend));
    copySwapSave(out, partItem(mBorderline));
    copySwapSave(out, partItem(mChromaKeyer));
    copySwapSave(out, partItem(mBoxGen));
    copySwapSave(out, partItem(mMaskGen[0]));
    copySwapSave(out, partItem(mMaskGen[1]));
    copySwapSave(out, CopySwapItem{&mPresetPattern, kPatternWhole, kCopyParts, 0, 0});
    // Written with the code its read takes (17 is 16's read): with another
    // code the simple wipe would write nothing where the read expects its
    // whole line.
    copySwapSave(out, CopySwapItem{&mSimpleWipe, mValueA, CFrFeatureSimpleWipe::kActionWriteAll, 0, 0});
    copySwapSave(out, partItem(mVideoProc));
    copySwapSave(out, partItem(mTEChannel));
    writeTextSectionEnd(out);
}

// The values read go into the scratch register first and become live through a recall of it. A
// section of the wrong kind or a broken stream returns false before the recall at the end, so such
// a copy does not go live as a whole.
bool CFrFeatureKeyer::readText(std::istream& in)
{
    TextSection header;
    readTextSectionBegin(in, header);
    // A section of another kind is no keyer state.
    if (in.fail() || header.tag != "Key_Type") {
        in.setstate(std::ios::failbit);
        return false;
    }
    // A description other than the two tested here counts as a full keyer, so its inner section is
    // then expected in the stream.
    const eKeyerAvatar incoming = header.description == "SimpleKeyer"   ? kSimpleKeyer
                                  : header.description == "EDPMChannel" ? kEDPMChannel
                                                                        : kFullKeyer;
    switch (mValueB) {
    case kCopyMemories + kRead:
        if (!readMemories(in)) return false;
        break;
    case kCopyParts + kRead:
        if (!readParts(in)) return false;
        break;
    case kCopyFull + kRead:
    case kCopyKeyCore + kRead:
    case kCopyFullAssigned + kRead:
        if (!readFullState(in, incoming)) return false;
        if (mValueB == kCopyKeyCore + kRead) {
            // With this flag set, copySwapComplete normally takes the way to partialRecall, so
            // only the members of the key core are recalled and the rest of the keyer keeps its
            // live state.
            mPartialRecallPending = true;
            copySwapComplete(CEMemReg(kRegScratch, 0));
            return !in.fail();
        }
        break;
    default:
        break;
    }
    readTextSectionEnd(in);
    if (in.fail()) return false;
    if (mValueB == kCopyFull + kRead || mValueB == kCopyFullAssigned + kRead) {
        mSublevel.resetLevelSequence();
        const CEMemReg scratch(kRegScratch, 0);
        // Makes the values live that the readers have put into the scratch register. The mattes'
        // pending marks are cleared only afterwards.
        regRecall(scratch);
        for (CFrFMatteGen& matte : mMatteGen) matte.clearPending();
        // The assignments are no members of the keyer's register operations.
        if (mValueB == kCopyFullAssigned + kRead)
            for (CPartitionAssignParam* p : {&mSplitAssign, &mLevelAssign, &mLayeredSplitAssign})
                p->recallRegister(scratch);
    }
    return true;
}

// Reads what writeFullState wrote and gives up at the first failure. incoming is the kind of keyer
// that wrote the text and decides how far the stream goes, while mAvatar is the kind that reads it
// and decides how much of it can be used.
bool CFrFeatureKeyer::readFullState(std::istream& in, eKeyerAvatar incoming)
{
    if (!readValueLine(in, mSourceHold, mMatteFillOn, mOpacity, mVideoKey, mInvertOn, mShapingMode, mForceShaping,
                       mSLinearShapingOn, mGain, mOffset))
        return false;
    copySwapLoad(in, partItem(mBusGrp));
    for (CKfPathGroup& group : mPathGroups) copySwapLoad(in, partItem(group));
    copySwapLoad(in, partItem(mKeyRamp));
    if (!sectionsGood(in)) return false;
    if (mValueB == kCopyKeyCore + kRead) return true;
    if (mValueB == kCopyFullAssigned + kRead && !readValueLine(in, mSplitAssign, mLevelAssign, mLayeredSplitAssign))
        return false;
    for (CTextStateIface* part : colourParts()) copySwapLoad(in, partItem(*part));
    if (!sectionsGood(in) || !readValueLine(in, mInternalEfxSendOn)) return false;
    // A simple keyer's text has no inner section after the mode, so reading ends here even when
    // this keyer is a full one.
    if (incoming == kSimpleKeyer) return readValueLine(in, mMode);
    if (mAvatar.get() == kSimpleKeyer) {
        // Modes 3 and 4 are no simple keyer's, and a number outside the
        // modes none at all: its own mode stays.
        const CEMemReg scratch(kRegScratch, 0);
        // The live mode is placed in scratch first. If the text carries mode 4, it stays there and
        // the following recall changes nothing; a mode of 1 replaces it and is recalled.
        mMode.setRegisterValue(scratch, mMode.get());
        long mode = 0;
        if (!(in >> mode)) return false;
        if (mode >= 0 && mode <= 2) mMode.setRegisterValue(scratch, int16_t(mode));
        in >> std::ws;
        // Passes over the full keyer's inner section, which a simple keyer does not use, so that
        // readText finds the end of the outer section next.
        skipTextSection(in);
        return !in.fail();
    }
    if (!readValueLine(in, mMode)) return false;
    TextSection inner;
    readTextSectionBegin(in, inner);
    if (in.fail() || inner.tag != "FullKeyerParams") {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (!readValueLine(in, mFrgdBkgdMode, mKeySize, mHorzPosition)) return false;
    copySwapLoad(in, partItem(mEffectsSend));
    copySwapLoad(in, partItem(mBorderline));
    copySwapLoad(in, partItem(mChromaKeyer));
    copySwapLoad(in, partItem(mBoxGen));
    copySwapLoad(in, partItem(mMaskGen[0]));
    copySwapLoad(in, partItem(mMaskGen[1]));
    copySwapLoad(in, CopySwapItem{&mPresetPattern, kPatternWhole, kCopyParts + kRead, 0, 0});
    copySwapLoad(in, CopySwapItem{&mSimpleWipe, mValueA, CFrFeatureSimpleWipe::kActionReadAll, 0, 0});
    copySwapLoad(in, partItem(mVideoProc));
    copySwapLoad(in, partItem(mTEChannel));
    readTextSectionEnd(in);
    return !in.fail();
}

namespace {

// Memory operations: fill parts (4, 6, 8), one memory into all (5, 6, 10),
// every memory in turn (7, 8, 11), the key core of the state (9, 10, 11).
constexpr uint16_t kMemFill = 4, kMemKeyIntoAll = 5, kMemFillIntoAll = 6, kMemKeyEach = 7, kMemFillEach = 8;
constexpr uint16_t kMemKeyCoreIntoAll = 10, kMemKeyCoreEach = 11;
constexpr uint16_t kCopyModeReset = 3;
constexpr uint16_t kFirstMemory = 1, kLastMemory = 250;

bool isFillOp(uint16_t op) { return op == kMemFill || op == kMemFillIntoAll || op == kMemFillEach; }
bool isLoopOp(uint16_t op)
{
    // Operations 5 to 8, 10 and 11 run over all memories from 1 to 250. 4 and 9 are not among them
    // and need a valid memory number.
    return (op >= kMemKeyIntoAll && op <= kMemFillEach) || op == kMemKeyCoreIntoAll || op == kMemKeyCoreEach;
}
bool isIntoAllOp(uint16_t op) { return op == kMemKeyIntoAll || op == kMemFillIntoAll || op == kMemKeyCoreIntoAll; }
bool isValidMemory(uint16_t n) { return n >= kFirstMemory && n <= kLastMemory; }

}  // namespace

void CFrFeatureKeyer::writeMemory(std::ostream& out, uint16_t s, bool key)
{
    // The memory records (key state, video processing, colour correction)
    // have no text form yet: a memory carries its bus-group pairs only.
    if (key) copySwapSave(out, CopySwapItem{&mBusGrp, mValueA, kCopyMemories, s, 0});
}

bool CFrFeatureKeyer::readMemory(std::istream& in, uint16_t s, bool key)
{
    if (key) copySwapLoad(in, CopySwapItem{&mBusGrp, mValueA, kCopyMemories + kRead, s, 0});
    return !in.fail();
}

void CFrFeatureKeyer::writeMemories(std::ostream& out)
{
    const uint16_t op = mValueA, n = mValueC;
    const bool loop = isLoopOp(op);
    // A memory number outside 1 to 250 names no memory: nothing is
    // written, the stream fails.
    if (!loop && !isValidMemory(n)) {
        out.setstate(std::ios::failbit);
        return;
    }
    // Edits live in the parameters until something stores them, so the memory of a source now in
    // use is brought up to date before it is copied. Single and into-all operations do so only
    // when memory n is that source.
    if (op == kMemFill || op == kMemFillIntoAll) {
        if (mLastFillSrc == n) {
            storeFillMemory();
            storeColorMemory();
        }
    } else if (op == kMemKeyEach || op == kMemKeyCoreEach) {
        storeKeyMemory();
        storeFillMemory();
        storeColorMemory();
    } else if (op == kMemFillEach) {
        storeFillMemory();
        storeColorMemory();
    } else {
        if (mLastKeySrc == n) storeKeyMemory();
        if (mLastFillSrc == n) {
            storeFillMemory();
            storeColorMemory();
        }
    }
    const bool key = !isFillOp(op);
    if (loop) {
        for (uint16_t s = kFirstMemory; s <= kLastMemory && out.good(); ++s) {
            // An into-all operation writes memory n again for every target: with operation 5 and
            // memory 12, the stream holds memory 12 250 times. readMemories can then read one
            // entry per memory and needs no case of its own for it.
            const uint16_t from = isIntoAllOp(op) ? n : s;
            writeMemory(out, from, key);
        }
    } else {
        // Operations 4 and 9 carry the pairs too: the reader takes them.
        writeMemory(out, n, key || op == kMemFill);
    }
    if (!out.good()) {
        // After a failed write, the flags are raised so that the memories still count as changed,
        // and the section is left without its end. Only a complete write clears the flags.
        mVideoProc.mMemChanged = true;
        mColorCorrector.mStateCaptured = true;
        return;
    }
    mSrcMemDirty = false;
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
    writeTextSectionEnd(out);
}

bool CFrFeatureKeyer::readMemories(std::istream& in)
{
    const uint16_t op = mValueA, n = mValueC;
    const bool reset = mValueD == kCopyModeReset;
    const bool key = !isFillOp(op);
    if (isLoopOp(op)) {
        for (uint16_t s = kFirstMemory; s <= kLastMemory && !in.fail(); ++s) {
            // The mutex is taken anew for each memory and not for the whole loop, so other users
            // of the memories wait for one record at most.
            CSyncGuard guard(mKeyerMutex, INFINITE);
            if (reset) {
                mKeySrcMem[s].reset();
            } else {
                readMemory(in, s, key);
            }
        }
    } else {
        if (!isValidMemory(n)) {
            in.setstate(std::ios::failbit);
            return false;
        }
        CSyncGuard guard(mKeyerMutex, INFINITE);
        if (reset) mKeySrcMem[n].reset();
        readMemory(in, n, key || op == kMemFill);
    }
    if (in.fail()) return false;
    // The memories of the sources in use have new contents, so they are applied to the live
    // parameters here. Otherwise the next source change would store the old live values over what
    // was just copied. Which parts are applied depends on whether the operation touched the key,
    // the fill or both.
    const uint16_t lk = mLastKeySrc, lf = mLastFillSrc;
    if (op == kMemFill) {
        if (lf == n) {
            restoreFillMemory(lf);
            restoreColorMemory(lf);
        }
    } else if (op == kMemKeyIntoAll || op == kMemKeyEach || op == kMemKeyCoreIntoAll || op == kMemKeyCoreEach) {
        restoreKeyMemory(lk);
        restoreFillMemory(lf);
        restoreColorMemory(lf);
    } else if (op == kMemFillIntoAll || op == kMemFillEach) {
        restoreFillMemory(lf);
        restoreColorMemory(lf);
    } else {
        if (lk == n) restoreKeyMemory(lk);
        if (lf == n) {
            restoreFillMemory(lf);
            restoreColorMemory(lf);
        }
    }
    // One flag is enough to report the change, because isSrcMemChanged and takeSrcMemChanged join
    // all three. The other two are cleared, since applying the memories is no edit of its own.
    mSrcMemDirty = true;
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
    changed();
    return true;
}

// Finishes a copy in one of three ways: a pending parts copy recalls its selected parts, a pending
// partial copy the key core, and anything else the whole register. The parts copy is tested first,
// and each pending mark is cleared once served, so the next completion is a full recall again.
void CFrFeatureKeyer::copySwapComplete(const CEMemReg& reg)
{
    if (mPartsRecallPending) {
        // Of the parts a parts copy selects, the second matte, then the
        // first of simple wipe, box and first complex wipe, then the second
        // complex wipe, then the pattern group recall their selection.
        if (mAvatar.get() != kSimpleKeyer) {
            CFrFeatureComplexWipe* wipe1 = mOwnerME ? mOwnerME->getComplexWipe(0) : nullptr;
            CFrFeatureComplexWipe* wipe2 = mOwnerME ? mOwnerME->getComplexWipe(1) : nullptr;
            // Only the high bits ask for a recall. With a mask of 0x0010 the simple wipe's text is
            // copied and nothing is recalled here; 0x0800 does both.
            if (mPartsMask & kRecallSimpleWipe) {
                mSimpleWipe.recallAll(reg);
            } else if (mPartsMask & kRecallBox) {
                mBoxGen.recallRegister(reg);
            } else if ((mPartsMask & kRecallWipe1) && wipe1) {
                wipe1->recallWipeGroup(reg, nullptr);
            }
            if ((mPartsMask & kStoredWipe2) && wipe2) wipe2->recallWipeGroup(reg, nullptr);
            if (mPartsMask & kRecallPattern) {
                mPresetPattern.recallSelection(reg, mPartsMask);
            } else if (mPartsMask & kRecallMask1) {
                mMaskGen[1].recallSelection(reg, mPartsMask);
            } else if (mPartsMask & kRecallMask0) {
                mMaskGen[0].recallSelection(reg, mPartsMask);
            }
        }
        mPartsMask = 0;
        mPartsRecallPending = false;
    } else if (mPartialRecallPending) {
        partialRecall(reg);
        mPartialRecallPending = false;
    } else {
        regRecall(reg);
    }
}

// Recalls the key core only: path groups, source hold, the front bus sources, the key adjustments,
// the first matte and the key ramp. Masks, washes, borderline and the other parts keep their live
// state, which is the difference from regRecall.
void CFrFeatureKeyer::partialRecall(const CEMemReg& reg)
{
    for (CKfPathGroup& group : mPathGroups) group.recallRegister(reg);
    mSourceHold.recallRegister(reg);
    if (reg.mRegister == kRegScratch || !mSourceHold.get()) {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        // The register's cut source is looked up before the bus group changes, because the live
        // adjustments must first be saved under the source they belong to. If only the mode
        // differs, saving that mode's record is enough.
        mNewKeySrc = mBusGrp.getCutFrontParam().registerValue(reg);
        if (mNewKeySrc != mLastKeySrc) {
            storeKeyMemory();
        } else if (mMode.registerValue(reg) != mMode.get()) {
            storeCurrentKeyModeState();
        }
        mBusGrp.recallFront(reg);
        // The last sources follow the bus without loading their memories: the values recalled
        // below are to be the live ones for the new source.
        mLastKeySrc = mBusGrp.getSelectedCutSource();
        mLastFillSrc = mBusGrp.getSelectedFillSource();
    }
    for (CRegOpsIface* member : std::initializer_list<CRegOpsIface*>{
             &mMatteFillOn, &mOpacity, &mVideoKey, &mInvertOn, &mMode, &mShapingMode, &mForceShaping,
             &mSLinearShapingOn, &mGain, &mOffset, &mMatteGen[0], &mKeyRamp}) {
        member->recallRegister(reg);
    }
    deriveClips();
}

// ---- register XML ----

template <class Visit>
void CFrFeatureKeyer::forEachRegXmlParam(Visit&& visit)
{
    // Writing and reading both go through this one table, so they cannot disagree on names, kinds
    // or order. The tag tells whether a value is stored as a plain or an interpolated parameter.
    // mInternalEfxSendOn is missing here because both methods handle it after the parts.
    visit(CRegParamTag{}, mSourceHold);
    visit(CRegParamTag{}, mMatteFillOn);
    visit(CRegIntrpTag{}, mOpacity);
    visit(CRegParamTag{}, mVideoKey);
    visit(CRegParamTag{}, mInvertOn);
    visit(CRegParamTag{}, mMode);
    visit(CRegParamTag{}, mShapingMode);
    visit(CRegParamTag{}, mForceShaping);
    visit(CRegParamTag{}, mSLinearShapingOn);
    visit(CRegIntrpTag{}, mKeySize);
    visit(CRegIntrpTag{}, mHorzPosition);
    visit(CRegIntrpTag{}, mGain);
    visit(CRegIntrpTag{}, mOffset);
    visit(CRegParamTag{}, mFrgdBkgdMode);
}

// In file order: bus group, key store, effects send, borderline, chroma
// keyer, three matte and two wash generators, box generator, two mask
// generators, preset pattern, key ramp, video processing, colour corrector.
std::array<CRegXmlNode*, CFrFeatureKeyer::kNumRegXmlParts> CFrFeatureKeyer::regXmlParts()
{
    return {&mBusGrp,      &mKeyStore,    &mEffectsSend, &mBorderline,    &mChromaKeyer, &mMatteGen[0],
            &mMatteGen[1], &mMatteGen[2], &mWashGen[0],  &mWashGen[1],    &mBoxGen,      &mMaskGen[0],
            &mMaskGen[1],  &mPresetPattern, &mKeyRamp,  &mVideoProc, &mColorCorrector};
}

// Second and third matte, both washes, first matte, colour corrector.
std::array<CTextStateIface*, 6> CFrFeatureKeyer::colourParts()
{
    return {&mMatteGen[1], &mMatteGen[2], &mWashGen[0], &mWashGen[1], &mMatteGen[0], &mColorCorrector};
}

void CFrFeatureKeyer::writeRegisterXml(CNVXmlNodeRef node)
{
    forEachRegXmlParam([&](auto tag, auto& param) { saveRegParam<decltype(tag)>(node, param); });
    for (CRegXmlNode* part : regXmlParts()) saveObjNode(node, *part);
    saveRegParam<CRegParamTag>(node, mInternalEfxSendOn);
    for (CKfPathGroup& group : mPathGroups) saveObjNode(node, group);
}

void CFrFeatureKeyer::readRegisterXml(CNVXmlNodeRef node)
{
    forEachRegXmlParam([&](auto tag, auto& param) { loadRegParam<decltype(tag)>(node, param); });
    for (CRegXmlNode* part : regXmlParts()) loadObjNode(node, *part);
    loadRegParam<CRegParamTag>(node, mInternalEfxSendOn);
    // Whatever the file says, avatar 2 keeps its effects send on, as the register operations also
    // ensure for the channel avatar.
    if (mAvatar.get() == 2) mInternalEfxSendOn.set(true);
    for (CKfPathGroup& group : mPathGroups) loadObjNode(node, group);
    changed();
}

namespace {

// The reader and the writer both build their section here, so the keyer's hex identifier is
// spelled the same in both. Eight hex digits and the end mark fit in the buffer.
SectionXML keyerHeaderSection(const CDeviceID& did)
{
    char id[12];
    std::snprintf(id, sizeof id, "%x", did.getIDValue());
    return SectionXML{"Keyer", id, "obj", {}};
}

}  // namespace

void CFrFeatureKeyer::writeKeyerHeader(CNVXmlNodeRef node)
{
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section = keyerHeaderSection(getDID());
    xmlWriteSection(node, section);
    if (!section.node.isNull()) {
        saveRegParam<CRegHdrTag>(section.node, mSplitAssign);
        saveRegParam<CRegHdrTag>(section.node, mLevelAssign);
        saveRegParam<CRegHdrTag>(section.node, mLayeredSplitAssign);
    }
    section.node.release();
}

void CFrFeatureKeyer::readKeyerHeader(CNVXmlNodeRef node)
{
    // Leaves before the loads when the target is in another mode, so the assignments keep their
    // present values. Going on with a null section would reset them to defaults.
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section = keyerHeaderSection(getDID());
    if (!node.isNull()) xmlReadSection(node, section);
    // A null section loads each assignment as its default.
    loadRegParam<CRegHdrTag>(section.node, mSplitAssign);
    loadRegParam<CRegHdrTag>(section.node, mLevelAssign);
    loadRegParam<CRegHdrTag>(section.node, mLayeredSplitAssign);
    section.node.release();
}

// Records of other operation types are ignored without a word. Of the float sets, only those whose
// PID is one of the production crops are passed on to the keyer transform; any other PID is
// reported.
void CFrFeatureKeyer::doOp(const CConnectCodeRecord& record)
{
    if (record.mOpType != CConnectCodeRecord::kSetKeyerFloatPID) return;
    if (CFrFeatureTEKeyerTransform::productionCropIndex(record.mPID) >= 0) {
        mTEChannel.doOp(record);
    } else {
        std::cout << "CFrFeatureKeyer::doOp - kSetKeyerFloatPID called with unknown PID" << std::endl;
    }
}

// ---- avatar and partition assignment ----

void CFrFeatureKeyer::setKeyerAvatar(int32_t avatar)
{
    // Has to be set first, because efxSendPermissionRule below reads the avatar and grants this
    // kind its internal transform without asking for a permission. Other avatars need nothing more
    // than this value.
    mAvatar.set(int16_t(avatar));
    if (avatar != kEDPMChannel) return;
    mEffectsSend.setUsageMode(1);
    mInternalDPMLockOn.set(true);
    mInternalEfxSendOn.set(true);
    efxSendPermissionRule();
    mKeyRamp.keyCutPressed(1);
    mKeyRamp.setHold(true);
    mSplitAssign.set(2);
    // The default moves along with the value, so that a later factory default of the split
    // assignment gives 2 and does not undo the setup.
    mSplitAssign.setDefault(2);
}

bool CFrFeatureKeyer::isKeyerModeChangeOK(int32_t mode) const
{
    const int16_t avatar = mAvatar.get();
    switch (avatar) {
        case kFullKeyer:
        case kEDPMChannel:
            return true;
        case kSimpleKeyer:
            // Modes 3 and 4 key with the chroma keyer and the preset pattern, which belong to the
            // full keyer's state.
            return mode >= 0 && mode <= 2;
        default:
            std::printf("CFrFeatureKeyer::isKeyerModeChangeOK(): Unknown keyer avatar: %d\n", int(avatar));
            std::fflush(stdout);
            return false;
    }
}

namespace {

// A keyer without an M/E never counts as busy, so its assignments can be changed at any time.
bool isMEBusy(const CFrFeatureME* me) { return me != nullptr && me->isEMemBusy(); }

}  // namespace

// A split of 2 stands on its own and stays; any other split has to equal the level. With level 1,
// a split of 0 becomes 1.
void CFrFeatureKeyer::syncSplitToLevel()
{
    if (mSplitAssign.get() != 2) mSplitAssign.set(mLevelAssign.get());
}

// Takes only 2 or the present level, which keeps the split assignment tied to the level unless it
// is 2. Anything else is dropped without a message, as is a request while the M/E's E-MEM is busy.
void CFrFeatureKeyer::setSplitAssign(int16_t value)
{
    if (value != 2 && value != mLevelAssign.get()) return;
    if (isMEBusy(mOwnerME)) return;
    mSplitAssign.set(value);
    if (mOwnerME) mOwnerME->refreshMEState();
}

// Values from 2 up are dropped, since 2 exists only for the split. The busy test is repeated for
// each assignment, because the M/E refreshes its state between the two and may give another
// answer.
void CFrFeatureKeyer::setLevelAndSplitAssign(int32_t value)
{
    if (value >= 2) return;
    for (CPartitionAssignParam* p : {&mLevelAssign, &mSplitAssign}) {
        if (isMEBusy(mOwnerME)) continue;
        p->set(int16_t(value));
        if (mOwnerME) mOwnerME->refreshMEState();
    }
}

void CFrFeatureKeyer::saveAssignments()
{
    mSavedLevelAssign = getLevelAssign();
    mSavedSplitAssign = mSplitAssign.get();
}

// The level comes first and takes the split with it; the saved split is then set on its own. Saved
// values of level 1 and split 2 first give 1 and 1, then 1 and 2. In the other order the level
// would overwrite the split.
void CFrFeatureKeyer::restoreAssignments()
{
    setLevelAndSplitAssign(mSavedLevelAssign);
    if (isMEBusy(mOwnerME)) return;
    mSplitAssign.set(int16_t(mSavedSplitAssign & 0xFFFF));
    if (mOwnerME) mOwnerME->refreshMEState();
}

// ---- key mode and suite ----

void CFrFeatureKeyer::storeKeyModeState(KeyModeState& record)
{
    // With source memories off, the record is one of the per-mode defaults, which saveAllMemories
    // does not write, so there is nothing to report as changed.
    if (mSrcMemOn) mSrcMemDirty = true;
    const KeyModeState live = currentKeyModeState();
    record.mOffset = live.mOffset;
    record.mGain = live.mGain;
    record.mInvert = live.mInvert;
    record.mMatteFill = live.mMatteFill;
    record.mMaskSource1 = live.mMaskSource1;
    record.mMaskSource2 = live.mMaskSource2;
    record.mKeyBorderType = live.mKeyBorderType;
    record.mKeySize = live.mKeySize;
    record.mHorzPosition = live.mHorzPosition;
    record.mVideoKey = live.mVideoKey;
}

// Applies one mode's adjustments to the live parameters. The mode itself must already be set,
// because mode 0 follows a different rule for the clips. With source memories off nothing is
// restored and the live values stay.
void CFrFeatureKeyer::restoreKeyModeState(const KeyModeState& record, uint16_t keySource)
{
    if (!mSrcMemOn) return;
    if (mMode.get() == 0) {
        // A linear key takes its clips from the key source's configuration.
        float hi = 1.0f, lo = 0.0f;
        if (ResourceMgr* router = ResourceMgr::instance())
            router->getSourceKeyClips(mBusGrp.toSystemSource(keySource), hi, lo);
        mClipHi.set(hi);
        mClipLo.set(lo);
        // Gain and offset follow from the source's clips and the record's own two values are not
        // used: clips of 0.9 and 0.1 give a gain of 0.8 and an offset of 0.5. Without a resource
        // manager, the clips are 1 and 0.
        mGain.set(hi - lo);
        mOffset.set((lo + hi) * kHalf);
    } else {
        // Gain and offset must both be in place before the clips are derived, or the clips would
        // mix the new value of one with the old value of the other.
        mOffset.set(record.mOffset);
        mGain.set(record.mGain);
        deriveClips();
    }
    mInvertOn.set(record.mInvert);
    mMatteFillOn.set(record.mMatteFill);
    mMaskGen[0].getSource().set(record.mMaskSource1);
    mMaskGen[1].getSource().set(record.mMaskSource2);
    mBorderline.getKeyBorderType().set(record.mKeyBorderType);
    mKeySize.set(record.mKeySize);
    mHorzPosition.set(record.mHorzPosition);
    mVideoKey.set(record.mVideoKey);
}

void CFrFeatureKeyer::storeCurrentKeyModeState()
{
    const int16_t mode = mMode.get();
    storeKeyModeState(mSrcMemOn ? mKeySrcMem[mLastKeySrc].modeState(mode)
                                : mModeDefaults[KeyerState::modeIndex(mode)]);
}

void CFrFeatureKeyer::restoreCurrentKeyModeState(uint16_t source)
{
    const int16_t mode = mMode.get();
    restoreKeyModeState(mSrcMemOn ? memory(source).modeState(mode) : mModeDefaults[KeyerState::modeIndex(mode)],
                        source);
}

// ---- source memories ----

KeyerState& CFrFeatureKeyer::memory(uint16_t source)
{
    // A source number out of range shares record 0, so the access stays inside the table. That
    // record is neither saved nor loaded, because both loops start at 1.
    return mKeySrcMem[source < kNumSourceMemories ? source : 0];
}

// Copies the live key into the record: values common to all modes, the state of each generator,
// and last the adjustments for the present mode. Adjustments the record holds for other modes stay
// as they are, so a later return to such a mode finds them.
void CFrFeatureKeyer::storeKeyState(KeyerState& memory)
{
    if (!mSrcMemOn) return;
    mSrcMemDirty = true;
    memory.mMode = uint16_t(mMode.get());
    memory.mOpacity = mOpacity.get();
    memory.mShapingMode = uint16_t(mShapingMode.get());
    memory.mForceShaping = uint16_t(mForceShaping.get());
    memory.mSLinearShaping = mSLinearShapingOn.get();
    // The mattes use their slots crosswise.
    mBorderline.captureState(memory.mBorderline);
    mMaskGen[0].captureState(memory.mMasks[0]);
    mMaskGen[1].captureState(memory.mMasks[1]);
    mWashGen[0].captureState(memory.mWashes[0]);
    mMatteGen[0].captureState(memory.mMattes[1]);
    mWashGen[1].captureState(memory.mWashes[1]);
    mMatteGen[1].captureState(memory.mMattes[0]);
    mMatteGen[2].captureState(memory.mMattes[2]);
    mSimpleWipe.captureState(memory.mSimpleWipe);
    mBoxGen.captureState(memory.mBox);
    mPresetPattern.captureState(memory.mPresetPattern);
    mChromaKeyer.getState(memory);
    // Filed under the mode written into the record above, so that line has to come first.
    storeKeyModeState(memory.modeState(memory.mMode));
}

// The counterpart of storeKeyState and must cover the same parts. The mode is set first, because
// restoreKeyModeState at the end looks at the live mode to decide where the clips come from.
void CFrFeatureKeyer::restoreKeyState(const KeyerState& memory, uint16_t keySource)
{
    if (!mSrcMemOn) return;
    mMode.setMode(int16_t(memory.mMode));
    mOpacity.set(memory.mOpacity);
    mShapingMode.set(int16_t(memory.mShapingMode));
    mForceShaping.set(int16_t(memory.mForceShaping));
    mSLinearShapingOn.set(memory.mSLinearShaping);
    mBorderline.applyState(memory.mBorderline);
    mMaskGen[0].applyState(memory.mMasks[0]);
    mMaskGen[1].applyState(memory.mMasks[1]);
    mWashGen[0].applyState(memory.mWashes[0]);
    mMatteGen[0].applyState(memory.mMattes[1]);
    mWashGen[1].applyState(memory.mWashes[1]);
    mMatteGen[1].applyState(memory.mMattes[0]);
    mMatteGen[2].applyState(memory.mMattes[2]);
    mSimpleWipe.applyState(memory.mSimpleWipe);
    mBoxGen.applyState(memory.mBox);
    mPresetPattern.applyState(memory.mPresetPattern);
    mChromaKeyer.setState(memory);
    // Runs last so that the mode's own mask sources and border type win over those just applied
    // with the masks and the borderline.
    restoreKeyModeState(memory.modeState(memory.mMode), keySource);
}

void CFrFeatureKeyer::restoreKeyMemory(uint16_t source)
{
    restoreKeyState(memory(source), source);
}

// The caller has to put the new source into mNewKeySrc beforehand. mLastKeySrc moves only at the
// end; moved earlier, it would send the old source's live values into the new source's memory.
void CFrFeatureKeyer::switchKeySource()
{
    storeKeyMemory();
    restoreKeyMemory(mNewKeySrc);
    mLastKeySrc = mNewKeySrc;
}

// Follows a changed cut source without touching the fill. It takes no lock itself.
void CFrFeatureKeyer::refreshKeySource()
{
    mNewKeySrc = mBusGrp.getSelectedCutSource();
    if (mNewKeySrc != mLastKeySrc) switchKeySource();
}

void CFrFeatureKeyer::storeFillMemory()
{
    mVideoProc.captureState(memory(mLastFillSrc).mVideoProc);
}

void CFrFeatureKeyer::restoreFillMemory(uint16_t source)
{
    mVideoProc.applyState(memory(source).mVideoProc);
    mVideoProc.mMemSource = source;
}

// Leaves mLastFillSrc unchanged, because switchColorSource, called next, still has to store the
// colour values under the old source. The caller moves it after both.
void CFrFeatureKeyer::switchFillSource()
{
    storeFillMemory();
    restoreFillMemory(mNewFillSrc);
}

void CFrFeatureKeyer::storeColorMemory()
{
    mColorCorrector.captureState(memory(mLastFillSrc).mColorCorrect);
}

void CFrFeatureKeyer::restoreColorMemory(uint16_t source)
{
    mColorCorrector.applyState(memory(source).mColorCorrect);
    mColorCorrector.mStateIndex = source;
}

void CFrFeatureKeyer::switchColorSource()
{
    storeColorMemory();
    restoreColorMemory(mNewFillSrc);
}

// Only looks at the flags; takeSrcMemChanged reads and clears them.
bool CFrFeatureKeyer::isSrcMemChanged() const
{
    return mSrcMemDirty || mVideoProc.mMemChanged || mColorCorrector.mStateCaptured;
}

// Each flag is read and cleared in one step, so a change reported by another thread in between is
// not lost.
bool CFrFeatureKeyer::takeSrcMemChanged()
{
    // Each flag taken, none left behind by the first one found set.
    const bool memories = mSrcMemDirty.exchange(false);
    const bool video = mVideoProc.mMemChanged.exchange(false);
    const bool colour = mColorCorrector.mStateCaptured.exchange(false);
    return memories || video || colour;
}

// The live values are stored into the memories of their sources first, so the file also holds
// edits not yet followed by a source change. The flags are cleared at the end, which also covers
// the mark left by that storing.
void CFrFeatureKeyer::saveAllMemories(CNVXmlNodeRef element)
{
    mBusGrp.savePairList(element);
    {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        storeKeyMemory();
        storeFillMemory();
        storeColorMemory();
    }
    // Starts at 1, as record 0 stands for no source of its own. Each record is stored under its
    // number as text, which is how loadAllMemories finds it again.
    for (int s = 1; s < kNumSourceMemories; ++s) {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        CStateRecordOf<KeyerState> memoryXml(mKeySrcMem[s], std::to_string(s));
        xmlBeginObject(element, memoryXml);
    }
    mSrcMemDirty = false;
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
}

void CFrFeatureKeyer::loadAllMemories(CNVXmlNodeRef element)
{
    const uint16_t fill = mBusGrp.getSelectedFillSource();
    mBusGrp.loadPairList(element);
    for (int s = 1; s < kNumSourceMemories; ++s) {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        KeyerState& record = mKeySrcMem[s];
        CStateRecordOf<KeyerState> memoryXml(record, std::to_string(s));
        xmlFindObject(element, memoryXml);
        // A loaded record that belongs to the live key source is applied at once, and the fill's
        // below likewise, for the same reason as at the end of readMemories.
        if (s == mLastKeySrc) restoreKeyMemory(uint16_t(s));
        if (s == fill) {
            mVideoProc.applyState(record.mVideoProc);
            mColorCorrector.applyState(record.mColorCorrect);
        }
    }
    mSrcMemDirty = true;
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
}

void CFrFeatureKeyer::assignSuite(uint32_t suite)
{
    mBusGrp.assignSuite(int(suite));
    mSuite = suite;
    mEffectsSend.setSuite(suite);
    mSuiteHeld = true;
    // The pool first: a release left the mode at 3 without its unit, and
    // the sublevel's working-buffer clear that follows may leave mode 3,
    // which gives a unit back; only a unit taken again may go back.
    mMode.assignSuitePool();
    mSublevel.suiteAssign(suite);
    if (mAvatar.get() != kSimpleKeyer) {
        mTEChannel.assignSuite(int32_t(suite));
        mKeyerWipe.suiteAssign(suite);
    }
}

void CFrFeatureKeyer::releaseSuite(uint32_t suite)
{
    mBusGrp.releaseSuite();
    mSublevel.suiteRelease(suite);
    mMode.releaseSuitePool();
    // Tells a kIOCOpTypeIOCReadySet release that may follow that the pool unit has already gone
    // back.
    mSuiteHeld = false;
    // The keyer transform keeps its suite and releases its sublevel.
    if (mAvatar.get() != kSimpleKeyer) {
        mTEChannel.releaseSuite(int32_t(suite));
        mKeyerWipe.suiteRelease(suite);
    }
}

// ---- events ----

namespace {

constexpr uint16_t kEIDColorCorrectorReset = CFrFeatureRGBColorCorrector::kEventResetChannel;
// Clear modes of the E-MEM that reach the keyer and its transform.
constexpr uint8_t kClearWBSrcMem = 4, kClearWBKeyer = 6, kClearWBKeyerSrcMem = 7;
constexpr uint8_t kClearWBTransformsOnly = 8, kClearWBTransformAll = 9;
constexpr uint16_t kHighestSource = 250;

}  // namespace

void CFrFeatureKeyer::enjoyEvent(CpiEventData* eventData)
{
    // Events that are null or meant for another device stop here, so they do not even recompute
    // the bus flags.
    if (eventData == nullptr || eventData->mDeviceID.getIDValue() != getDID().getIDValue()) return;
    const uint8_t* data = eventData->getData();
    const size_t size = eventData->getDataSize();
    switch (eventData->mEventID) {
    case kEIDClearWorkingBuffer: {
        if (data == nullptr || size < 1) {
            std::cout << "Keyer: Invalid data pointer from CpiEventData!" << std::endl;
            return;
        }
        const uint8_t mode = data[0];
        if (mode == kClearWBSrcMem || mode == kClearWBKeyer || mode == kClearWBKeyerSrcMem) {
            clearWorkingBuffer(mode);
        } else if (mode == kClearWBTransformsOnly || mode == kClearWBTransformAll) {
            mTEChannel.workingBuffer(mode);
        } else {
            std::cout << "Keyer: Invalid Clear Work Buffer mode!" << std::endl;
        }
        break;
    }
    case kEIDBusMachineSelect: {
        if (data == nullptr || size < 2) break;
        // Little-endian, as the buses read it.
        uint16_t source = uint16_t(data[0] | (data[1] << 8));
        // A source of 0 stands for the shared machine-control source. The upper limit is tested
        // after this replacement: bytes 05 00 select source 5, while 2A 01 give 298, which is
        // above 250 and selects nothing.
        if (source == 0) source = gMachineControlSource.load();
        ResourceMgr* router = ResourceMgr::instance();
        if (router && source <= kHighestSource) router->selectMachineForSource(source, getDID());
        break;
    }
    case kEIDColorCorrectorReset:
        mColorCorrector.enjoyEvent(eventData);
        break;
    default:
        break;
    }
    // Runs after every event for this keyer, even one it does not know. Only a clear event without
    // data leaves earlier.
    changed();
}

// ---- transform-engine hooks ----

void CFrFeatureKeyer::TEFeatureFieldCalc(int action)
{
    // A simple keyer does not use the keyer transform. For the others, action 0 hands over and
    // fills the transform's data, and action 1 uses the resulting facing to choose between front
    // and back source.
    if (mAvatar.get() == kSimpleKeyer) return;
    switch (action) {
    case 0:
        if (mTEReportPending) {
            // The engine that later serves the keyer reads the channel's
            // values, warp record and state through these slots.
            CTEConnectCode code;
            code.mController = getDID();
            code.mSlot5 = mTEChannel.getTransformValues();
            code.mSlot6 = mTEChannel.getWarpRecord();
            code.mSlot7 = mTEChannel.getTransformState();
            CConnectCodeRecord record;
            record.setConnectCode(code);
            if (ResourceMgr* router = ResourceMgr::instance()) router->requestTE(record);
            // Cleared even when no resource manager was there to take the request, so the report
            // is tried once and not in every field.
            mTEReportPending = false;
        }
        mTEChannel.syncInternalTransformOptions();
        mTEChannel.fillWarpRecord();
        break;
    case 1:
        if (!usesInternalTransform()) break;
        // The source follows the facing before the target parameters are updated, so these are
        // computed for the source now shown.
        selectBackSource(mTEChannel.isBackFacing());
        mTEChannel.updateSourceTargetParams();
        break;
    default:
        std::cout << "Unsupported actions sent to the CFrFeatureKeyer::TEFeatureFieldCalc" << std::endl;
        break;
    }
}

// Switches the key, and then the fill with its colour values, to the back or front sources of the
// bus group. Each side that changes has its memory stored and the other source's memory applied.
void CFrFeatureKeyer::selectBackSource(bool back)
{
    mNewKeySrc = back ? mBusGrp.getCutBack() : mBusGrp.getCutFront();
    // Has to be set before the fill is chosen below, because that choice asks
    // isBackSourceSelected().
    mBusGrp.getBackSelectedParam().set(back);
    bool keyChanged = false;
    if (mNewKeySrc != mLastKeySrc) {
        switchKeySource();
        keyChanged = true;
    }
    mNewFillSrc = mBusGrp.isBackSourceSelected() ? mBusGrp.getFillBack() : mBusGrp.getFillFront();
    // A changed key source reloads the fill and colour values too, even when the fill source is
    // the same.
    if (mNewFillSrc != mLastFillSrc || keyChanged) {
        switchFillSource();
        switchColorSource();
        mLastFillSrc = mNewFillSrc;
    }
}

void CFrFeatureKeyer::setTEAssigned(bool active)
{
    mTEAssigned.set(active);
    if (active) return;
    CSyncGuard guard(mKeyerMutex, INFINITE);
    // Only a keyer showing its back source needs work. With front 5 and back 8, the first call
    // below makes 5 live, the copy makes the front 8, and the second call makes 8 live again, now
    // as front source. The picture's source is kept although the transform is gone.
    if (!mBusGrp.isBackSourceSelected()) return;
    selectBackSource(false);
    storeKeyMemory();
    storeFillMemory();
    mBusGrp.copyBackToFront();
    selectBackSource(false);
}

// ---- the internal DPM ----

void CFrFeatureKeyer::lockPermissionRule()
{
    // mInternalDPMLockOn is the wish and mIDpmLocked tells whether the permission is held. While
    // the internal transform runs, it uses the permission itself, so a change of the wish waits
    // until efxSendPermissionRule switches the transform off.
    if (mInternalTransform.get()) return;
    ResourceMgr* router = ResourceMgr::instance();
    if (!mInternalDPMLockOn.get()) {
        if (mIDpmLocked) {
            if (router) router->releaseInternalDPM(int(mSuite));
            mIDpmLocked = false;
        }
        return;
    }
    if (mIDpmLocked) return;
    if (router && router->acquireInternalDPM(int(mSuite))) {
        mIDpmLocked = true;
        return;
    }
    // The permission was refused or there is no resource manager, so the flag falls back and the
    // panel shows the real state.
    mInternalDPMLockOn.set(false);
    std::cout << "ERROR: iDPM lock failed to get pemission." << std::endl;
}

// Brings mInternalTransform into line with the effects send flag, obtaining or giving back the
// internal DPM on the way. It can be called after any change of the flag: when both already agree,
// it does nothing. For the channel avatar the transform is on without any permission.
void CFrFeatureKeyer::efxSendPermissionRule()
{
    if (mAvatar.get() == kEDPMChannel) {
        mInternalTransform.set(true);
        return;
    }
    const bool send = mInternalEfxSendOn.get();
    if (send == mInternalTransform.get()) return;
    ResourceMgr* router = ResourceMgr::instance();
    if (send) {
        // A permission already held through the lock is used again, so one keyer does not ask for
        // the DPM twice. If it cannot be had, the send flag is taken back and the transform stays
        // off.
        if (!mIDpmLocked) {
            if (!router || !router->acquireInternalDPM(int(mSuite))) {
                mInternalEfxSendOn.set(false);
                return;
            }
            mIDpmLocked = true;
        }
        mInternalTransform.set(true);
        return;
    }
    if (!mIDpmLocked) {
        std::cout << "ERROR: Invalid state, iDPM is on but permissions is false." << std::endl;
    } else if (!mInternalDPMLockOn.get()) {
        // Given back only when the lock flag is off. With the lock on, the permission outlasts the
        // send and goes back later through lockPermissionRule.
        if (router) router->releaseInternalDPM(int(mSuite));
        mIDpmLocked = false;
    }
    mInternalTransform.set(false);
}

// ---- register operations ----

std::array<CRegOpsIface*, CFrFeatureKeyer::kNumRegMembers> CFrFeatureKeyer::regMembers()
{
    // Learn, copy and swap run over this whole table. The clips are missing because they are
    // derived, the simple wipe because its values live in the keyer wipe's store, and the keyer
    // transform because it has a sublevel of its own.
    return {{
        &mPathGroups[0], &mPathGroups[1], &mPathGroups[2],
        &mSourceHold, &mMatteFillOn, &mOpacity, &mVideoKey, &mInvertOn, &mMode, &mShapingMode, &mForceShaping,
        &mSLinearShapingOn, &mKeySize, &mHorzPosition, &mGain, &mOffset, &mFrgdBkgdMode,
        &mBusGrp, &mKeyStore, &mEffectsSend, &mBorderline, &mChromaKeyer, &mMatteGen[0], &mMatteGen[1],
        &mMatteGen[2], &mWashGen[0], &mWashGen[1], &mBoxGen, &mMaskGen[0], &mMaskGen[1], &mPresetPattern,
        &mKeyRamp, &mVideoProc, &mColorCorrector,
        &mInternalEfxSendOn,
    }};
}

// Runs one register operation on the effects send flag under the avatar's rule: the channel avatar
// ends with it on, and a simple keyer with it off if simpleOff is set. Otherwise the operation
// decides. efxSendPermissionRule has to follow, since the flag may have changed.
template <class Op>
void CFrFeatureKeyer::efxSendRegOp(Op op, bool simpleOff)
{
    if (mAvatar.get() == kEDPMChannel) {
        mInternalEfxSendOn.set(true);
    } else if (simpleOff && mAvatar.get() == kSimpleKeyer) {
        mInternalEfxSendOn.set(false);
    } else {
        op(mInternalEfxSendOn);
    }
}

void CFrFeatureKeyer::regLearn(const CEMemLearnRequest& request)
{
    for (CRegOpsIface* member : regMembers()) member->learnRegister(request);
}

void CFrFeatureKeyer::regCopy(const CEMemReg& from, const CEMemReg& to)
{
    for (CRegOpsIface* member : regMembers()) member->copyRegister(from, to);
    deriveClips();
}

void CFrFeatureKeyer::regSwap(const CEMemReg& reg)
{
    for (CRegOpsIface* member : regMembers()) member->swapWithUserDefault(reg);
    deriveClips();
    efxSendPermissionRule();
    changed();
}

void CFrFeatureKeyer::regSwapCurrent()
{
    {
        // The live values are saved to their sources' memories before the swap replaces them, and
        // the bus group is swapped under the same lock, so no other holder of the mutex sees new
        // sources with old memories.
        CSyncGuard guard(mKeyerMutex, INFINITE);
        storeKeyMemory();
        storeFillMemory();
        for (CKfPathGroup& group : mPathGroups) group.swapCurrentWithUserDefault();
        storeColorMemory();
        mBusGrp.swapCurrentWithUserDefault();
        mLastKeySrc = mBusGrp.getSelectedCutSource();
    }
    for (CRegOpsIface* member : regMembers()) {
        // The bus group and the path groups were swapped above, and a second swap would put the
        // old values back. The effects send flag is left to efxSendRegOp, which knows the avatar's
        // rule.
        if (member == &mInternalEfxSendOn || member == &mBusGrp) continue;
        if (member == &mPathGroups[0] || member == &mPathGroups[1] || member == &mPathGroups[2]) continue;
        member->swapCurrentWithUserDefault();
    }
    deriveClips();
    efxSendRegOp([](CRegOpsIface& p) { p.swapCurrentWithUserDefault(); }, false);
    efxSendPermissionRule();
    changed();
}

// Makes a register's values live. The order matters: the source hold decides whether the bus may
// change, the live values must be saved before the bus group moves to other sources, and the
// remaining members come after it so that the register's values win over any memory.
void CFrFeatureKeyer::regRecall(const CEMemReg& reg)
{
    const bool scratch = reg.mRegister == kRegScratch;
    for (CKfPathGroup& group : mPathGroups) group.recallRegister(reg);
    mSourceHold.recallRegister(reg);
    // A held source keeps its bus through the recall of an ordinary register. The scratch register
    // is exempt, because it carries a copied state whose sources belong to it.
    if (scratch || !mSourceHold.get()) {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        const uint16_t cut = mBusGrp.getCutFrontParam().registerValue(reg);
        const int16_t mode = mMode.registerValue(reg);
        // A register with another cut source: the live adjustments belong
        // to the old source; its memory takes them before the recall.
        if (cut != mLastKeySrc) {
            storeKeyMemory();
        } else if (mMode.get() != mode) {
            storeCurrentKeyModeState();
        }
        storeFillMemory();
        storeColorMemory();
        mBusGrp.recallRegister(reg);
        // Only the numbers follow the bus; the memories of the new sources are not applied, as the
        // recalls below supply the values.
        mLastKeySrc = mBusGrp.getSelectedCutSource();
        mLastFillSrc = mBusGrp.getSelectedFillSource();
    }
    for (CRegOpsIface* member : std::initializer_list<CRegOpsIface*>{
             &mMode, &mOpacity, &mShapingMode, &mForceShaping, &mSLinearShapingOn, &mBorderline, &mMaskGen[0],
             &mMaskGen[1], &mWashGen[0], &mMatteGen[0], &mWashGen[1], &mMatteGen[1], &mMatteGen[2], &mBoxGen,
             &mPresetPattern, &mChromaKeyer, &mVideoProc, &mColorCorrector, &mMatteFillOn, &mVideoKey, &mInvertOn,
             &mKeySize, &mHorzPosition, &mGain, &mOffset, &mFrgdBkgdMode, &mKeyStore, &mEffectsSend, &mKeyRamp}) {
        member->recallRegister(reg);
    }
    deriveClips();
    // An ordinary register reaches the simple wipe through the keyer wipe's sublevel. Only a
    // copied state in scratch has to be recalled from here, and the same holds for the keyer
    // transform below.
    if (scratch && mAvatar.get() != kSimpleKeyer) mSimpleWipe.recallRegister(reg);
    efxSendRegOp([&](CRegOpsIface& p) { p.recallRegister(reg); }, true);
    efxSendPermissionRule();
    if (scratch && mAvatar.get() != kSimpleKeyer) mTEChannel.recallRegister(reg);
}

// Recalls only the parts the recalled key makes use of. The chroma keyer is asked in mode 3 and
// the preset pattern in mode 4, and mattes and washes only where fill, border or wash flags call
// for them. A request marked with mLeave changes nothing.
void CFrFeatureKeyer::regRecallFromRequest(const CEMemRecallRequest& request)
{
    if (request.mLeave) return;
    for (CRegOpsIface* member : std::initializer_list<CRegOpsIface*>{
             &mSourceHold, &mMatteFillOn, &mVideoKey, &mInvertOn, &mPathGroups[0], &mPathGroups[1],
             &mPathGroups[2], &mKeySize, &mHorzPosition, &mGain, &mOffset, &mFrgdBkgdMode}) {
        member->recallFromRequest(request);
    }
    deriveClips();
    if (!mSourceHold.get()) mBusGrp.recallFromRequest(request);
    // The mode, the borderline and the flags recalled above have to come first, because the tests
    // that follow read their new values.
    for (CRegOpsIface* member : std::initializer_list<CRegOpsIface*>{
             &mMode, &mOpacity, &mShapingMode, &mForceShaping, &mSLinearShapingOn, &mBorderline, &mMaskGen[0],
             &mMaskGen[1]}) {
        member->recallFromRequest(request);
    }
    // The fill matte and its wash; the pattern's border colour (second
    // matte) and the borderline's (third); the second wash washes either.
    if (mMatteFillOn.get()) {
        mMatteGen[0].recallFromRequest(request);
        if (mMatteGen[0].getWashOn().get()) mWashGen[0].recallFromRequest(request);
    }
    // The second wash serves two mattes. In mode 4 with the pattern's border on and its matte
    // washed, the preset pattern, the second matte and the second wash are recalled, even when the
    // third matte is not washed.
    bool borderWashed = false;
    if (mMode.get() == 3) mChromaKeyer.recallFromRequest(request);
    if (mMode.get() == 4) {
        mPresetPattern.recallFromRequest(request);
        if (mPresetPattern.getBorderOn().get()) {
            mMatteGen[1].recallFromRequest(request);
            borderWashed = mMatteGen[1].getWashOn().get();
        }
    }
    if (mBorderline.keyBorderTypeValue() != 0) mMatteGen[2].recallFromRequest(request);
    if (mMatteGen[2].getWashOn().get() || borderWashed) mWashGen[1].recallFromRequest(request);
    mBoxGen.recallFromRequest(request);
    mVideoProc.recallFromRequest(request);
    mColorCorrector.recallFromRequest(request);
    mKeyStore.recallFromRequest(request);
    mEffectsSend.recallFromRequest(request);
    if (mAvatar.get() == kEDPMChannel) {
        mInternalEfxSendOn.set(true);
    } else {
        mInternalEfxSendOn.recallFromRequest(request);
    }
    efxSendPermissionRule();
    mKeyRamp.recallFromRequest(request);
}

// Resets the live values by mode; the mode decides which groups take part. The bus group, the path
// groups, video processing and the colour corrector are asked in every mode. At the end, the
// effects send permission and the bus flags are brought up to date with the cleared values.
void CFrFeatureKeyer::clearWorkingBuffer(int mode)
{
    {
        CSyncGuard guard(mKeyerMutex, INFINITE);
        mBusGrp.workingBuffer(mode);
        mLastKeySrc = mBusGrp.getSelectedCutSource();
    }
    for (CKfPathGroup& group : mPathGroups) group.workingBuffer(mode);
    // Covers every mode from 0 up except 5, 8 and 9. Together with the test further down, mode 4
    // clears the key parameters but not the source hold, mode 5 the source hold but not the key
    // parameters, and mode 6 both.
    const bool keyParams = mode != 5 && mode != 8 && mode != 9 && mode >= 0;
    if (keyParams) {
        for (CRegOpsIface* member : std::initializer_list<CRegOpsIface*>{
                 &mMatteFillOn, &mOpacity, &mVideoKey, &mInvertOn, &mMode, &mShapingMode, &mForceShaping,
                 &mSLinearShapingOn, &mKeySize, &mHorzPosition, &mGain, &mOffset}) {
            member->workingBuffer(mode);
        }
        deriveClips();
        mKeyStore.workingBuffer(mode);
        mBorderline.workingBuffer(mode);
        mChromaKeyer.workingBuffer(mode);
        for (CFrFMatteGen& matte : mMatteGen) matte.workingBuffer(mode);
        mWashGen[0].workingBuffer(mode);
        mWashGen[1].workingBuffer(mode);
        mBoxGen.workingBuffer(mode);
        for (CFrFeatureMaskGen& mask : mMaskGen) mask.workingBuffer(mode);
        mPresetPattern.workingBuffer(mode);
    }
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5 || mode == 6) {
        mSourceHold.workingBuffer(mode);
        mFrgdBkgdMode.workingBuffer(mode);
        mEffectsSend.workingBuffer(mode);
    }
    mVideoProc.workingBuffer(mode);
    mColorCorrector.workingBuffer(mode);
    if (mAvatar.get() == kEDPMChannel) {
        mKeyRamp.keyCutPressed(1);
        mInternalEfxSendOn.set(true);
    } else {
        mKeyRamp.workingBuffer(mode);
        mInternalEfxSendOn.workingBuffer(mode);
    }
    efxSendPermissionRule();
    changed();
}

// ---- the E-MEM sublevel ----

namespace {

constexpr uint32_t kEDPMWorkBuffer = 10;
constexpr int kNumEDPMChannels = 4;
constexpr uint32_t kNumKeyerBits = 6;

}  // namespace

void CFrFeatureKeyer::notifyTransitionElement()
{
    // A sublevel without an enable entry on a level says nothing of the
    // elements: the bit stays as it is (all in as built).
    const CEMemLevel* level = mSublevel.getLevel();
    // The level may be null, and the owning M/E may have no partition for this keyer; in both
    // cases the transition is not told anything.
    if (level == nullptr || level->findEnableEntry(sublevelIdentifier(), uint16_t(mKeyerNum)) == nullptr) return;
    CFrFeaturePartition* partition = mOwnerME ? mOwnerME->keyerPartition(mKeyerNum) : nullptr;
    if (partition)
        partition->getTransition().setTransitionElement(mSublevel.isEnabled(), sublevelIdentifier(),
                                                        uint32_t(mKeyerNum));
}

// Null is a normal answer: for a keyer without an M/E, for the simple sublevel of the channel work
// buffer, and when the M/E has no partition for the keyer. Callers must test for it.
CEMemLevel* CFrFeatureKeyer::partitionLevel() const
{
    if (mOwnerME == nullptr || sublevelIdentifier() == kEDPMSimpleSublevel) return nullptr;
    CFrFeaturePartition* partition = mOwnerME->keyerPartition(int(mKeyerNum));
    return partition != nullptr ? partition->getLevel() : nullptr;
}

// The answer tells only whether the keyer's own sublevel moved. The transform's and the keyer
// wipe's sublevels are relinked as well, but their results are not part of it.
bool CFrFeatureKeyer::relinkSublevels()
{
    if (sublevelIdentifier() == kEDPMSimpleSublevel) return false;
    const bool moved = mSublevel.relinkLevel();
    if (mTEChannel.getSublevelId() != CSublevelFeatureIface::kNoSublevelType) mTEChannel.getSublevel()->relinkLevel();
    if (mKeyerWipe.getSublevelType() != CSublevelFeatureIface::kNoSublevelType)
        mKeyerWipe.getSublevel()->relinkLevel();
    return moved;
}

// Depends on the M/E's work buffer as it is now, so the result can change during operation and
// should not be kept. Without an M/E, the M/E number stands in for the work buffer.
uint16_t CFrFeatureKeyer::sublevelIdentifier() const
{
    const uint32_t workBuffer = mOwnerME ? mOwnerME->getMEWorkBuffer() : mMENum;
    if (workBuffer == kEDPMWorkBuffer) {
        return mKeyerNum < uint32_t(kNumEDPMChannels) ? kEDPMChannelSublevel : kEDPMSimpleSublevel;
    }
    // Work buffers 0 to 4 are 16 apart: 0 gives 133, 2 gives 165 and 4 gives 197. Numbers 5 to 9
    // have no sublevel.
    if (workBuffer <= 4) return uint16_t(133 + 16 * workBuffer);
    return CSublevelFeatureIface::kNoSublevelType;
}

uint32_t CFrFeatureKeyer::keyBit() const
{
    // The bits are not one plain shift: keyers 0 to 3 use 0x2 to 0x10, and keyer 4 goes on at
    // 0x80. Callers get 0 for a keyer without a bit, including the simple sublevel of the channel
    // work buffer.
    static constexpr uint32_t kBits[kNumKeyerBits] = {0x2, 0x4, 0x8, 0x10, 0x80, 0x100};
    const uint16_t id = sublevelIdentifier();
    if (id == kEDPMChannelSublevel) return mKeyerNum < uint32_t(kNumEDPMChannels) ? kBits[mKeyerNum] : 0;
    if (id == kEDPMSimpleSublevel || id == CSublevelFeatureIface::kNoSublevelType) return 0;
    return mKeyerNum < kNumKeyerBits ? kBits[mKeyerNum] : 0;
}

// Numbers are shown counting from 1. In the channel work buffer, keyer 1 reads "Channel2 Keyer2"
// and keyer 4 "Simple Keyer5"; elsewhere, M/E 0 on work buffer 2 with keyer 0 reads "MEwb:1 log:3
// Keyer1".
std::string CFrFeatureKeyer::sublevelLabel() const
{
    const uint32_t workBuffer = mOwnerME ? mOwnerME->getMEWorkBuffer() : mMENum;
    std::string label;
    if (workBuffer == kEDPMWorkBuffer) {
        label = mKeyerNum + 1 <= uint32_t(kNumEDPMChannels) ? "Channel" + std::to_string(mKeyerNum + 1) : "Simple";
    } else {
        label = "MEwb:" + std::to_string(mMENum + 1) + " log:" + std::to_string(workBuffer + 1);
    }
    return label + " Keyer" + std::to_string(mKeyerNum + 1);
}
