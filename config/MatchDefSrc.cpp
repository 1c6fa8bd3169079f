/*
 * Holds the settings of one scaler input and derives from them the scaler mode, the centre cut and
 * the ranges of the four crops. A set of the format or line rate, a newly detected mode or a load
 * leads to updateScalerMode, which has computeScalerMode look up a table row and keeps the results
 * in atomics. updateCropRanges must follow, because it picks the crop ranges from the mode and
 * centre cut just stored. The enable flag takes a path of its own: setEnable passes its inverse to
 * the override of an attached feature.
 */
#include "config/MatchDefSrc.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/SimpleParamXml.h"
#include "config/SystemConfig.h"
#include "hal/MainHal.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

// Both ranges are symmetric about zero, and only the default carries the sign of the edge: the
// left crop starts at -4 in -4 to 4, or at -16 in -16 to 16.
CScalerCropParam::CScalerCropParam(uint16_t pid, float default1, float limit1, float default2, float limit2)
    : CParamDualRangeTemplate<float>(pid, false, default1, -limit1, limit1, default2, -limit2, limit2)
{
    mValueType = kParamTypeScreenUnit;
}

namespace {

// Input numbers by scaler index, in groups of four that start 24 apart: index 0 is input 21, index
// 4 input 45.
constexpr uint16_t kInputs[CMatchDefSrc::kNumScalers] = {21, 22, 23, 24, 45, 46, 47, 48,
                                                         69, 70, 71, 72, 93, 94, 95, 96};
constexpr uint32_t kFiftyHz = 50, kDefaultFrameRate = 60;

// What a row gives for the mode: a fixed mode, or A or B, which follow the
// detected input (or, without auto-detection, the frame rate).
enum eModeKind : uint8_t { kModeFixed, kModeA, kModeB };

// Formats start at 0, so -1 cannot be mistaken for one. The first constant belongs in the input
// column, the second in the output column.
constexpr int16_t kAnyFormat = -1, kSameFormat = -1;

// Within one system kind and line rate the kAnyFormat row has to come last, or it would take the
// formats of the specific rows. Example, not wide and line rate 2: format 3 finds its own row,
// stays 3 and gets centre cut 1, while format 4 falls through to the last row and becomes 0.
struct CScalerRow {
    bool mWide;
    int16_t mLineRate;
    int16_t mFormatIn;   // kAnyFormat: any format the rows before did not take
    int16_t mFormatOut;  // kSameFormat: left as it is
    uint8_t mCenterCut;
    eModeKind mKind;
    uint8_t mMode;  // for kModeFixed
};

// The first row of the system kind and line rate whose format matches
// answers; line rates 3 and 4 match none.
const CScalerRow kRows[] = {
    {true, 0, kAnyFormat, 0, 0, kModeFixed, 5},  {true, 1, kAnyFormat, 0, 0, kModeFixed, 6},
    {true, 2, 0, 0, 0, kModeB, 0},               {true, 2, 2, 2, 0, kModeA, 0},
    {true, 2, 4, 4, 2, kModeA, 0},               {true, 2, kAnyFormat, 0, 0, kModeB, 0},
    {false, 0, 1, 1, 0, kModeFixed, 5},          {false, 0, 3, 3, 1, kModeFixed, 5},
    {false, 0, kAnyFormat, 1, 0, kModeFixed, 5}, {false, 1, 1, 1, 0, kModeFixed, 6},
    {false, 1, 3, 3, 1, kModeFixed, 6},          {false, 1, kAnyFormat, 1, 0, kModeFixed, 6},
    {false, 2, 0, 0, 0, kModeA, 0},              {false, 2, 1, 1, 0, kModeB, 0},
    {false, 2, 3, 3, 1, kModeB, 0},              {false, 2, kAnyFormat, 0, 0, kModeA, 0},
};

// Answers for line rates without a row: mode 0, centre cut 0 and the format untouched.
constexpr CScalerRow kOtherLineRate = {false, 0, kAnyFormat, kSameFormat, 0, kModeFixed, 0};

// Agrees with the fixed rows of the table: detected mode 5 gives line rate 0, whose rows answer
// mode 5 again, and 6 does the same through line rate 1. Anything else, 0 included, gives line
// rate 3, which has no row and so ends in scaler mode 0.
int16_t lineRateOfDetected(uint32_t mode) {
    if (mode >= 1 && mode <= 4) return 2;
    if (mode == 5) return 0;
    if (mode == 6) return 1;
    return 3;
}

}  // namespace

namespace scalerxml {

// Reads the stored flag without touching the parameter, so that the caller can apply it through
// setEnable. A null element, a missing node or text that does not parse counts as off.
bool readEnable(CNVXmlNodeRef element, const CParam& enable) {
    if (element.isNull()) return false;
    ParamBasicXML xml("param", enable.getParamName(), "", "", {});
    bool value = false;
    return CNVXmlDoc::instance().readParamNode(element, xml) && nvxml::parseBool(xml.value, value) && value;
}

}  // namespace scalerxml

uint16_t CMatchDefSrc::inputOf(int index) { return index >= 0 && index < kNumScalers ? kInputs[index] : 0; }

CMatchDefSrc::CMatchDefSrc(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureXmlBase(did, fid, "MatchDefSrc", ""),
      mIndex(uint16_t(did.getIDValue() & 0xFu)),
      mInputNumber(kInputs[did.getIDValue() & 0xFu]),
      mSource(kPIDMatchDefSource, false, ""),
      mOverride(kPIDMatchDefOverride, false, false),
      mEnable(kPIDMatchDefEnable, false, false),
      mAutoEnable(kPIDMatchDefAutoEnable, false, true),
      mSuiteNumber(kPIDSuiteNumber, false, 0, 0, 1),
      mInputFormat(kPIDMatchDefInputFormat, false, 0, 0, 4),
      mLineRate(kPIDScalerLineRate, false, 0, 0, 4),
      mAspectRatio(kPIDMatchDefAspectRatio, false, 2, 0, 2),
      mCropEnable(kPIDMatchDefCropEnable, false, false),
      mCropRight(kPIDMatchDefCropRight, 4.0f, 4.0f, 16.0f, 16.0f),
      mCropLeft(kPIDMatchDefCropLeft, -4.0f, 4.0f, -16.0f, 16.0f),
      mCropTop(kPIDMatchDefCropTop, 3.0f, 3.0f, 9.0f, 9.0f),
      mCropBottom(kPIDMatchDefCropBottom, -3.0f, 3.0f, -9.0f, 9.0f),
      mHue(kPIDMatchDefHue, false, 0.0f, 0.0f, 360.0f),
      mSaturation(kPIDMatchDefSaturation, false, 0.5f, 0.0f, 1.0f),
      mBrightness(kPIDMatchDefBrightness, false, 0.0f, 0.0f, 1.0f),
      mObjMap(registry),
      mCrops{&mCropLeft, &mCropRight, &mCropTop, &mCropBottom} {
    mName = "CMatchDefSrc";
    mHue.setWrap(true);
    forEachParam([&](CParam& param, bool viaObject) {
        if (viaObject)
            mObjMap.registerFeatureObj(mDID, &param, this);
        else
            mObjMap.registerObj(mDID, &param, this);
    });
    // Puts the crops on the range that suits the initial mode and centre cut before anything else
    // has computed them.
    updateCropRanges();
}

CMatchDefSrc::~CMatchDefSrc() {
    forEachParam([&](CParam& param, bool) { mObjMap.unregisterObj(param.getPID(), mDID); });
}

// The one list of registered parameters, used by constructor and destructor alike, so a parameter
// added here is also unregistered. The flag is true for the four parameters that setAbs handles,
// because setting them needs more than storing a value or is subject to a condition.
template <class Visit>
void CMatchDefSrc::forEachParam(Visit&& visit) {
    visit(mEnable, true);
    visit(mInputFormat, true);
    visit(mLineRate, true);
    visit(mAutoEnable, true);
    for (CParam* param : std::initializer_list<CParam*>{&mSuiteNumber, &mSource, &mOverride, &mAspectRatio,
                                                        &mCropEnable, &mCropLeft, &mCropRight, &mCropTop,
                                                        &mCropBottom, &mHue, &mSaturation, &mBrightness})
        visit(*param, false);
}

// Answers 0 in every case, also for a set that is ignored.
uint16_t CMatchDefSrc::setAbs(CPISetData* setData) {
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
        case kPIDMatchDefEnable: setEnable(setData->getBool()); break;
        case kPIDMatchDefInputFormat:
            mInputFormat.setAbs(setData);
            // The lookup may replace the format just set: on a wide system with line rate 0,
            // format 3 ends up as 0.
            updateScalerMode();
            break;
        case kPIDScalerLineRate:
            // While auto-detection is on the line rate follows the input.
            if (mAutoEnable.get()) break;
            mLineRate.setAbs(setData);
            updateScalerMode();
            break;
        case kPIDMatchDefAutoEnable: mAutoEnable.setAbs(setData); break;
        default: break;
    }
    return 0;
}

bool CMatchDefSrc::setEnable(bool enable) {
    mEnable.set(enable);
    // The override is the inverse of the flag: enabling the scaler clears it. The pointer is null
    // while no feature is attached.
    if (CParamBaseTemplate<bool>* override = mFeatureOverride.load(std::memory_order_relaxed))
        override->set(!enable);
    return enable;
}

// A null feature detaches the override as well. The pointers are not owned, so the feature has to
// be detached before its override goes away, or setEnable would write to a dead object.
void CMatchDefSrc::setMatchDefFeature(CFrFeatureMatchDef* feature, CParamBaseTemplate<bool>* override) {
    mMatchDefFeature.store(feature, std::memory_order_relaxed);
    mFeatureOverride.store(feature ? override : nullptr, std::memory_order_relaxed);
    // Brings a newly attached override into line at once instead of at the next setEnable.
    if (feature && override) override->set(!mEnable.get());
}

void CMatchDefSrc::setSourceName(const std::string& name, bool override) {
    mSource.setValueLocked(name);
    mOverride.set(override);
}

// Changes no member: the format is rewritten in the caller's variable and the mode is returned.
// Example, not wide, line rate 2, format 1: the row is of kind B, so with auto-detection on,
// detected mode 1 gives mode 2 and detected mode 3 gives mode 4.
uint32_t CMatchDefSrc::computeScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut,
                                         uint32_t frameRate) const {
    centerCut = 0;
    const CSystemOptions* options = mOptions.load(std::memory_order_relaxed);
    // Without system options the system counts as not wide.
    const bool wide = options != nullptr && options->getVideoAspect() == 1;
    const CScalerRow* row = &kOtherLineRate;
    for (const CScalerRow& r : kRows) {
        if (r.mWide == wide && r.mLineRate == lineRate && (r.mFormatIn == kAnyFormat || r.mFormatIn == inputFormat)) {
            row = &r;
            break;
        }
    }
    if (row->mFormatOut != kSameFormat) inputFormat = row->mFormatOut;
    centerCut = row->mCenterCut;
    if (row->mKind == kModeFixed) return row->mMode;
    // The low choice (A 1, B 2) for detected modes 1 and 2, or without
    // auto-detection for frame rates other than 50.
    bool low;
    if (mAutoEnable.get()) {
        const uint32_t detected = mDetectedMode.load(std::memory_order_relaxed);
        low = detected == 1 || detected == 2;
    } else {
        low = frameRate != kFiftyHz;
    }
    // Kind A gives the odd modes and B the even ones; updateCropRanges tells 1 and 3 from the
    // rest.
    if (row->mKind == kModeA) return low ? 1 : 3;
    return low ? 2 : 4;
}

uint32_t CMatchDefSrc::computeScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut) const {
    const CMainHal* hal = CMainHal::getInstance();
    // Without a hardware layer the rate is taken as 60, which leads to the low choice when
    // auto-detection is off.
    return computeScalerMode(lineRate, inputFormat, centerCut, hal ? hal->getFrameRate() : kDefaultFrameRate);
}

void CMatchDefSrc::updateScalerMode() {
    // A copy, because computeScalerMode may rewrite it; the result goes back into the parameter
    // below.
    int16_t format = mInputFormat.get();
    uint32_t centerCut = 0;
    const uint32_t mode = computeScalerMode(mLineRate.get(), format, centerCut);
    mScalerMode.store(mode, std::memory_order_relaxed);
    mCenterCut.store(centerCut, std::memory_order_relaxed);
    mInputFormat.set(format);
    updateCropRanges();
}

void CMatchDefSrc::updateCropRanges() {
    float noted[4];
    // The defaults are noted before the switch, as they are how a real change of range is
    // recognized afterwards.
    for (int i = 0; i < 4; ++i) noted[i] = mCrops[i]->getFactoryDefault();
    const uint32_t mode = mScalerMode.load(std::memory_order_relaxed);
    const uint32_t centerCut = mCenterCut.load(std::memory_order_relaxed);
    // Modes 1 and 3 need centre cut 2 for the second range; other modes have it unless the centre
    // cut is 1. So mode 1 with cut 0 gives false, mode 2 with cut 0 true, and mode 5 with cut 1
    // false.
    const bool range2 = (mode == 1 || mode == 3) ? centerCut == 2 : centerCut != 1;
    for (int i = 0; i < 4; ++i) {
        mCrops[i]->selectRange(range2);
        // A crop is reset only if its default moved, for instance from -4 to -16; otherwise the
        // operator's value survives the update.
        if (mCrops[i]->getFactoryDefault() != noted[i]) mCrops[i]->set(mCrops[i]->getFactoryDefault());
    }
}

void CMatchDefSrc::setDetectedMode(uint32_t mode) {
    // Skipped only if the mode equals both the last detected mode and the current scaler mode.
    // Where the table turns detected 1 into mode 2, a repeated 1 is computed again.
    if (mode == mDetectedMode.load(std::memory_order_relaxed) && mode == mScalerMode.load(std::memory_order_relaxed))
        return;
    // Stored ahead of updateScalerMode, which reads it to choose between the low and high mode.
    mDetectedMode.store(mode, std::memory_order_relaxed);
    mLineRate.set(lineRateOfDetected(mode));
    updateScalerMode();
}

float CScalerCropParam::ratio(int edge, bool cropOn) const {
    if (!cropOn) return 1.0f;
    const CDualTriple& range = getTriple(selectedRange());
    const int e = edge & 3;
    // Each edge is measured against the limit on its own side, so a left crop of -2 in -4 to 4
    // gives 0.5, and a full crop gives 1 on any edge. A limit of 0 gives 1 instead of a division
    // by zero.
    const float limit = e == kScalerCropLeft || e == kScalerCropBottom ? range.mMin : range.mMax;
    return limit != 0.0f ? get() / limit : 1.0f;
}

float CMatchDefSrc::getCropRatio(int edge) const { return getCrop(edge).ratio(edge, mCropEnable.get()); }

uint32_t CMatchDefSrc::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CMatchDefSrc::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // The parameter found travels back in the message, not in the return value.
    if (msg.mOpType == kIOCOpTypeGetParamObject)
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
    else
        std::cout << "ERROR: CMatchDefSrc::processMsg() called with un-supported optype.\n" << std::flush;
    return kIOCOpTypeNotSupported;
}

// The source name, its override flag and the scaler mode are not stored; a load computes the mode
// again.
void CMatchDefSrc::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mEnable);
    writeUInt16ParamXML(element, mSuiteNumber);
    writeInt16ParamXML(element, mInputFormat);
    writeInt16ParamXML(element, mLineRate);
    writeBoolParamXML(element, mAutoEnable);
    writeUInt16ParamXML(element, mAspectRatio);
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    writeSimpleParamXML(element, centerCut);
    writeBoolParamXML(element, mCropEnable);
    for (CScalerCropParam* crop : mCrops) writeDualFloatParamXML(element, *crop);
    writeFloatParamXML(element, mHue);
    writeFloatParamXML(element, mSaturation);
    writeFloatParamXML(element, mBrightness);
}

void CMatchDefSrc::readXml(CNVXmlNodeRef element) {
    const bool enable = scalerxml::readEnable(element, mEnable);
    readUInt16ParamXML(element, mSuiteNumber);
    readInt16ParamXML(element, mInputFormat);
    readInt16ParamXML(element, mLineRate);
    readBoolParamXML(element, mAutoEnable);
    readUInt16ParamXML(element, mAspectRatio);
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    readSimpleParamXML(element, centerCut);
    // Goes through setEnable so that an attached feature's override follows the loaded flag.
    setEnable(enable);
    // The stored centre cut is recomputed at once: it never survives a load.
    mCenterCut.store(centerCut.value, std::memory_order_relaxed);
    // Has to run before the crops are read: it selects their ranges and may reset them to
    // defaults, which would wipe out loaded values if it came later.
    updateScalerMode();
    readBoolParamXML(element, mCropEnable);
    for (CScalerCropParam* crop : mCrops) readDualFloatParamXML(element, *crop);
    readFloatParamXML(element, mHue);
    readFloatParamXML(element, mSaturation);
    readFloatParamXML(element, mBrightness);
}
