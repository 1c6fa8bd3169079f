/*
 * Derives a scaler's mode, centre cut, 16:9 input flag and crop range from its line rate, format,
 * frame rate and detected mode, using a switch and a small row table. Line-rate and format sets,
 * loaded settings and new detected modes all end in recompute, which stores the results in
 * atomics, puts the resulting format back into its parameter and then refreshes the crop ranges.
 * Such changes also go to the owner to couple the pair, while a line rate coming from the partner
 * stops at recompute. Construction registers the parameters with the object map and destruction
 * removes them, both through one shared walk.
 */
#include "config/SetDefScaler.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/SimpleParamXml.h"
#include "config/SystemConfig.h"
#include "hal/MainHal.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

// An entry is its index with the lowest bit flipped, so the table is its own inverse: 5 gives 4
// and 4 gives 5. The pair coupling depends on that symmetry.
constexpr int kPartners[CSetDefScaler::kNumScalers] = {1, 0, 3, 2, 5, 4, 7, 6};
constexpr uint16_t kOutputs[CSetDefScaler::kNumScalers] = {11, 12, 23, 24, 35, 36, 47, 48};
constexpr uint32_t kFiftyHz = 50, kDefaultFrameRate = 60, kHighDetected = 5;

// Line rates 0, 1 and 4 form one group of rows, 2 the other.
enum eGroup : uint8_t { kGroupSD, kGroupHD };

// Both are -1 but belong to different columns: the first, as input format, matches whatever comes
// in; the second, as output format, leaves the format untouched.
constexpr int16_t kAnyFormat = -1, kSameFormat = -1;

// One rule of the format table: the group and input format select it, the remaining fields are
// what computeScalerMode hands back.
struct CModeRow {
    eGroup mGroup;
    int16_t mFormatIn;
    int16_t mFormatOut;
    bool mInput16x9;
    uint8_t mCenterCut;
    // A high detected mode takes this format, centre cut 0 and the flag set.
    bool mFollowsDetected;
    // Read only where mFollowsDetected is set; the other rows carry kSameFormat as a filler.
    int16_t mHighFormatOut;
};

// In table order; the first matching row holds, the any-format row last.
constexpr CModeRow kRows[] = {
    {kGroupSD, 0, kSameFormat, true, 0, false, kSameFormat},
    {kGroupSD, 2, kSameFormat, false, 0, true, 0},
    {kGroupSD, 4, kSameFormat, false, 2, true, 0},
    {kGroupSD, kAnyFormat, 0, true, 0, false, kSameFormat},
    {kGroupHD, 0, kSameFormat, false, 0, true, 1},
    {kGroupHD, 1, kSameFormat, true, 0, false, kSameFormat},
    {kGroupHD, 3, kSameFormat, true, 1, false, kSameFormat},
    {kGroupHD, kAnyFormat, 0, false, 0, false, kSameFormat},
};

}  // namespace

int CSetDefScaler::partnerOf(int index) { return index >= 0 && index < kNumScalers ? kPartners[index] : -1; }
uint16_t CSetDefScaler::outputOf(int index) { return index >= 0 && index < kNumScalers ? kOutputs[index] : 0; }

// The device ID is masked to its low three bits before it indexes the tables, so an index past 7
// can't occur. mCrops points at members of this object and sets the edge numbering used by
// getCrop: 0 left, 1 right, 2 top, 3 bottom.
CSetDefScaler::CSetDefScaler(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSystemConfig* owner)
    : CFrFeatureXmlBase(did, fid, "SetDefScaler", ""),
      mOwner(owner),
      mIndex(did.getIDValue() & 0x7u),
      mPartnerIndex(uint32_t(kPartners[did.getIDValue() & 0x7u])),
      mOutputNumber(kOutputs[did.getIDValue() & 0x7u]),
      mSource(kPIDSetDefSource, false, ""),
      mOverride(kPIDSetDefOverride, false, false),
      mEnable(kPIDSetDefEnable, false, false),
      mSuiteNumber(kPIDSuiteNumber, false, 0, 0, 1),
      mFormat(kPIDSetDefFormat, false, 0, 0, 4),
      mLineRate(kPIDScalerLineRate, false, 0, 0, 4),
      mCropEnable(kPIDSetDefCropEnable, false, false),
      mCropRight(kPIDSetDefCropRight, 4.0f, 4.0f, 16.0f, 16.0f),
      mCropLeft(kPIDSetDefCropLeft, -4.0f, 4.0f, -16.0f, 16.0f),
      mCropTop(kPIDSetDefCropTop, 3.0f, 3.0f, 9.0f, 9.0f),
      mCropBottom(kPIDSetDefCropBottom, -3.0f, 3.0f, -9.0f, 9.0f),
      mHue(kPIDSetDefHue, false, 0.0f, 0.0f, 360.0f),
      mSaturation(kPIDSetDefSaturation, false, 0.5f, 0.0f, 1.0f),
      mBrightness(kPIDSetDefBrightness, false, 0.0f, 0.0f, 1.0f),
      mHorizontalOffset(kPIDReferenceHorizontalOffset, false, 0.0f, -2749.0f, 2749.0f),
      mVerticalOffset(kPIDReferenceVerticalOffset, false, 0, -1124, 1124),
      mObjMap(registry),
      mCrops{&mCropLeft, &mCropRight, &mCropTop, &mCropBottom} {
    mName = "CSetDefScaler";
    mHue.setWrap(true);
    forEachParam([&](CParam& param, bool viaObject) {
        if (viaObject)
            mObjMap.registerFeatureObj(mDID, &param, this);
        else
            mObjMap.registerObj(mDID, &param, this);
    });
    // Brings the crops in line with the starting state, flag 1 and centre cut 0, which selects
    // range 2.
    updateCropRanges();
}

CSetDefScaler::~CSetDefScaler() {
    forEachParam([&](CParam& param, bool) { mObjMap.unregisterObj(param.getPID(), mDID); });
}

// The one list of parameters, used for both registering and unregistering, so a parameter added
// here is covered in both. True marks the three whose sets have side effects and need a case in
// setAbs.
template <class Visit>
void CSetDefScaler::forEachParam(Visit&& visit) {
    visit(mEnable, true);
    visit(mFormat, true);
    visit(mLineRate, true);
    for (CParam* param : std::initializer_list<CParam*>{&mSuiteNumber, &mSource, &mOverride, &mCropEnable, &mCropLeft,
                                                        &mCropRight, &mCropTop, &mCropBottom, &mHue, &mSaturation,
                                                        &mBrightness, &mHorizontalOffset, &mVerticalOffset})
        visit(*param, false);
}

uint16_t CSetDefScaler::setAbs(CPISetData* setData) {
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
        case kPIDSetDefEnable:
            setEnable(setData->getBool());
            if (mOwner) mOwner->syncSetDefPair(int(mIndex));
            break;
        case kPIDSetDefFormat:
            mFormat.setAbs(setData);
            updateScalerMode();
            break;
        case kPIDScalerLineRate:
            mLineRate.setAbs(setData);
            updateScalerMode();
            break;
        default: break;
    }
    return 0;
}

// The feature's override is the inverse of the enable: enabling writes false to it. The pair isn't
// coupled here; callers do that afterwards.
bool CSetDefScaler::setEnable(bool enable) {
    mEnable.set(enable);
    if (CParamBaseTemplate<bool>* override = mFeatureOverride.load(std::memory_order_relaxed))
        override->set(!enable);
    return enable;
}

// Passing a null feature also drops the override pointer, so setEnable stops writing through it.
// On linking, the current enable is pushed at once, so the override doesn't wait for the next set.
void CSetDefScaler::setSetDefFeature(CFrFeatureSetDef* feature, CParamBaseTemplate<bool>* override) {
    mSetDefFeature.store(feature, std::memory_order_relaxed);
    mFeatureOverride.store(feature ? override : nullptr, std::memory_order_relaxed);
    if (feature && override) override->set(!mEnable.get());
}

void CSetDefScaler::setSourceName(const std::string& name, bool override) {
    mSource.setValueLocked(name);
    mOverride.set(override);
}

// The line rate picks mode and row group, then the first row matching the format decides the rest.
// Line rate 0 with format 4 gives mode 5, format 4, centre cut 2 and flag false; with a detected
// mode of 5 or more the same input gives format 0, centre cut 0 and flag true.
uint32_t CSetDefScaler::computeScalerMode(int16_t lineRate, int16_t& format, uint32_t& centerCut, bool& input16x9,
                                          uint32_t frameRate) const {
    centerCut = 0;
    const bool fifty = frameRate == kFiftyHz;
    uint32_t mode;
    eGroup group;
    switch (lineRate) {
        case 0: mode = 5; group = kGroupSD; break;
        case 1: mode = 6; group = kGroupSD; break;
        // Only line rates 4 and 2 depend on the frame rate: at 50 they give modes 4 and 3, at any
        // other rate 2 and 1.
        case 4: mode = fifty ? 4 : 2; group = kGroupSD; break;
        case 2: mode = fifty ? 3 : 1; group = kGroupHD; break;
        // Line rate 3 and values beyond 4 have no rows: mode 0, centre cut 0, while format and
        // flag stay as the caller passed them.
        default: return 0;
    }
    const bool high = mDetectedMode.load(std::memory_order_relaxed) >= kHighDetected;
    for (const CModeRow& row : kRows) {
        if (row.mGroup != group || (row.mFormatIn != kAnyFormat && row.mFormatIn != format)) continue;
        if (row.mFollowsDetected && high) {
            format = row.mHighFormatOut;
            input16x9 = true;
            return mode;
        }
        if (row.mFormatOut != kSameFormat) format = row.mFormatOut;
        input16x9 = row.mInput16x9;
        centerCut = row.mCenterCut;
        return mode;
    }
    return mode;
}

// Without a hardware layer instance 60 is assumed, which selects the same modes as any rate other
// than 50.
uint32_t CSetDefScaler::computeScalerMode(int16_t lineRate, int16_t& format, uint32_t& centerCut,
                                          bool& input16x9) const {
    const CMainHal* hal = CMainHal::getInstance();
    return computeScalerMode(lineRate, format, centerCut, input16x9, hal ? hal->getFrameRate() : kDefaultFrameRate);
}

// Works on local copies, because computeScalerMode may rewrite format, centre cut and flag. The
// flag starts from the stored one, which survives when the line rate has no rows.
void CSetDefScaler::recompute() {
    int16_t format = mFormat.get();
    uint32_t centerCut = 0;
    bool input16x9 = isInput16x9();
    const uint32_t mode = computeScalerMode(mLineRate.get(), format, centerCut, input16x9);
    mScalerMode.store(mode, std::memory_order_relaxed);
    mCenterCut.store(centerCut, std::memory_order_relaxed);
    mInput16x9.store(input16x9 ? 1 : 0, std::memory_order_relaxed);
    // The format may have been replaced, for example 4 by 0 at line rate 2. The next run starts
    // from the replacement, not from the format first asked for.
    mFormat.set(format);
    // Has to follow the stores above, since it reads the flag and centre cut back from the
    // atomics.
    updateCropRanges();
}

void CSetDefScaler::updateScalerMode() {
    recompute();
    if (mOwner) mOwner->syncSetDefPair(int(mIndex));
}

// Uses recompute rather than updateScalerMode, so that a value received through the owner doesn't
// trigger another coupling.
void CSetDefScaler::setPartnerLineRate(int16_t lineRate) {
    mLineRate.set(lineRate);
    recompute();
}

// A crop is reset only if the selected range brings a different factory default. Crops set by an
// operator therefore survive a recompute that stays in the same range and are replaced when the
// range changes.
void CSetDefScaler::updateCropRanges() {
    float noted[4];
    for (int i = 0; i < 4; ++i) noted[i] = mCrops[i]->getFactoryDefault();
    const bool input16x9 = isInput16x9();
    const uint32_t centerCut = mCenterCut.load(std::memory_order_relaxed);
    // Flag true selects range 2 unless the centre cut is 1; flag false selects it only with centre
    // cut 2. So high-definition format 3 (true, 1) gets the first range.
    const bool range2 = (input16x9 && centerCut != 1) || (!input16x9 && centerCut == 2);
    for (int i = 0; i < 4; ++i) {
        mCrops[i]->selectRange(range2);
        if (mCrops[i]->getFactoryDefault() != noted[i]) mCrops[i]->set(mCrops[i]->getFactoryDefault());
    }
}

void CSetDefScaler::setDetectedMode(uint32_t mode) {
    if (mode == mDetectedMode.load(std::memory_order_relaxed)) return;
    mDetectedMode.store(mode, std::memory_order_relaxed);
    updateScalerMode();
}

float CSetDefScaler::getCropRatio(int edge) const { return getCrop(edge).ratio(edge, mCropEnable.get()); }

uint32_t CSetDefScaler::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSetDefScaler::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeGetParamObject)
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
    else
        std::cout << "ERROR: CSetDefScaler::processMsg() called with un-supported optype.\n" << std::flush;
    return kIOCOpTypeNotSupported;
}

void CSetDefScaler::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mEnable);
    writeUInt16ParamXML(element, mSuiteNumber);
    writeInt16ParamXML(element, mFormat);
    writeInt16ParamXML(element, mLineRate);
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    writeSimpleParamXML(element, centerCut);
    writeSimpleBoolXML(element, SimpleBoolXML{isInput16x9(), "input16x9"});
    writeBoolParamXML(element, mCropEnable);
    for (CScalerCropParam* crop : mCrops) writeDualFloatParamXML(element, *crop);
    writeFloatParamXML(element, mHue);
    writeFloatParamXML(element, mSaturation);
    writeFloatParamXML(element, mBrightness);
    writeFloatParamXML(element, mHorizontalOffset);
    writeInt16ParamXML(element, mVerticalOffset);
}

// Settings are read in dependency order: inputs of the mode first, then the recompute, then the
// values the recompute could overwrite.
void CSetDefScaler::readXml(CNVXmlNodeRef element) {
    readUInt16ParamXML(element, mSuiteNumber);
    readInt16ParamXML(element, mFormat);
    readInt16ParamXML(element, mLineRate);
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    readSimpleParamXML(element, centerCut);
    SimpleBoolXML input16x9{isInput16x9(), "input16x9"};
    readSimpleBoolXML(element, input16x9);
    const bool enable = scalerxml::readEnable(element, mEnable);
    // The recompute below replaces the loaded centre cut in every case, the loaded flag only if
    // the line rate has rows.
    mCenterCut.store(centerCut.value, std::memory_order_relaxed);
    mInput16x9.store(input16x9.value ? 1 : 0, std::memory_order_relaxed);
    setEnable(enable);
    // Recomputes centre cut and flag and couples the pair: loaded in index
    // order, a pair ends with the higher scaler's line rate and enable.
    updateScalerMode();
    // Crops are loaded after the recompute because a change of range there resets them to factory
    // defaults, which would wipe out loaded values.
    readBoolParamXML(element, mCropEnable);
    for (CScalerCropParam* crop : mCrops) readDualFloatParamXML(element, *crop);
    readFloatParamXML(element, mHue);
    readFloatParamXML(element, mSaturation);
    readFloatParamXML(element, mBrightness);
    readFloatParamXML(element, mHorizontalOffset);
    readInt16ParamXML(element, mVerticalOffset);
}
