/*
 * Holds the register parameters that match a source's input to the output and derives the scaler
 * mode and the crop set from them. Settings arrive through setAbs() and the detected input through
 * setInputMode(); a new line rate or input format leads to recomputeLocked(), which asks the
 * source for the mode and then selects the 4:3 or 16:9 crop edges. That work runs under
 * mScalerLock, while the mode and center cut are atomics. The E-MEM operations walk the parameters
 * in one fixed order, because the crops depend on the values before them. The values themselves
 * live in the pages of the sublevel, which is also the one child that messages can be routed to.
 */
#include "features/me/FrFeatureMatchDef.h"

#include <cmath>

#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "api/cpi/SimpleParamXml.h"
#include "config/SystemConfig.h"
#include "emem/MemoryCheck.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
// Counts the null entry in slot 0 of mChildren too, which puts the sublevel at index 1, the number
// its child identifier is made with.
constexpr uint16_t kChildCount = 2;

// The line rate each detected input mode asks for (index = mode; modes
// outside 1-6 ask for 3).
constexpr int16_t kLineRateOfMode[7] = {3, 2, 2, 2, 2, 0, 1};
constexpr int16_t kOtherModeLineRate = 3;

// The bound test keeps the index inside the table: mode 5 gives 0, mode 6 gives 1, and mode 7 or
// above gives 3 without a table access.
int16_t lineRateOfMode(uint16_t mode)
{
    return mode < sizeof kLineRateOfMode / sizeof kLineRateOfMode[0] ? kLineRateOfMode[mode] : kOtherModeLineRate;
}

}  // namespace

CMatchDefHueParam::CMatchDefHueParam() : CRegIntrpParamTemplate<float>(kPIDMatchDefHue, false, 0.0f, 0.0f, 360.0f)
{
    mValueType = kParamTypeDegree;
    mWrap = 1;
    CMemoryCheck::countFloat120D(sizeof *this);
}

// Each edge has one default and one symmetric range per aspect ratio. The left edge, built with
// -4, 4, -16 and 16, starts at -4 within -4 to 4 for 4:3 and at -16 within -16 to 16 for 16:9.
CMatchDefCropParam::CMatchDefCropParam(uint16_t pid, float def43, float max43, float def169, float max169)
    : CDRegIntrpParamTemplate<float>(pid, false, def43, -max43, max43, def169, -max169, max169)
{
    mValueType = kParamTypeScreenUnit;
    CMemoryCheck::countFloat124A(sizeof *this);
}

CMatchDefAspectParam::CMatchDefAspectParam() : CRegParamTemplate<uint16_t>(kPIDMatchDefAspectRatio, false, 2, 0, 2)
{
    mValueType = kParamTypeUInt16;
    CMemoryCheck::countUShort104B(sizeof *this);
}

CMatchDefPercentParam::CMatchDefPercentParam(uint16_t pid, float def)
    : CRegRangeParamTemplate<float>(pid, false, def, 0.0f, 1.0f)
{
    mValueType = kParamTypePercent;
    CMemoryCheck::count(CMemoryCheck::kFloatPercent, sizeof *this);
}

// Auto enable starts on, so setAbs() ignores line-rate settings until it is switched off. The
// order in mCrops (left, right, top, bottom) is the one in which the edges are recalled, saved and
// loaded.
CFrFeatureMatchDef::CFrFeatureMatchDef(const CDeviceID& did, const CFrameID& fid, CMatchDefSrc* source)
    : CFrFeatureXmlContainer(did, fid, "MatchDef", ""),
      CSublevelFeatureIface(did, "MatchDef"),
      mSource(source),
      mOverride(kPIDMatchDefOverride, false),
      mEnable(kPIDMatchDefEnable, false),
      mAutoEnable(kPIDMatchDefAutoEnable, true),
      mInputFormat(kPIDMatchDefInputFormat, 0, 0, 4),
      mLineRate(kPIDScalerLineRate, 0, 0, 4),
      mCropEnable(kPIDMatchDefCropEnable, false),
      mCropLeft(kPIDMatchDefCropLeft, -4.0f, 4.0f, -16.0f, 16.0f),
      mCropRight(kPIDMatchDefCropRight, 4.0f, 4.0f, 16.0f, 16.0f),
      mCropTop(kPIDMatchDefCropTop, 3.0f, 3.0f, 9.0f, 9.0f),
      mCropBottom(kPIDMatchDefCropBottom, -3.0f, 3.0f, -9.0f, 9.0f),
      mSaturation(kPIDMatchDefSaturation, 0.5f),
      mBrightness(kPIDMatchDefBrightness, 0.0f),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mCrops{&mCropLeft, &mCropRight, &mCropTop, &mCropBottom},
      mChildren{nullptr, &mSublevel}
{
    mName = "CFrFeatureMatchDef";
    mOverride.setReadOnly();
    // The register values live in the sublevel's pages.
    CEMemPageStore& pages = mSublevel.getPages();
    for (CKeyerRegBool* p : {&mOverride, &mEnable, &mAutoEnable, &mCropEnable}) p->attach(pages);
    mInputFormat.attach(pages);
    mLineRate.attach(pages);
    mAspectRatio.attach(pages);
    for (CMatchDefCropParam* crop : mCrops) crop->attach(pages);
    mHue.attach(pages);
    mSaturation.attach(pages);
    mBrightness.attach(pages);
    // The parameters flagged mViaMatchDef are exactly the five that setAbs() has a case for; a new
    // case there needs the flag in the table as well.
    forEachRegistration([&](const CRegistration& r) {
        if (r.mViaMatchDef) {
            mObjMap.registerFeatureObj(did, r.mParam, this);
        } else {
            mObjMap.registerObj(did, r.mParam, this);
        }
    });
}

CFrFeatureMatchDef::~CFrFeatureMatchDef()
{
    // Walks the same table as the constructor, while the parameters still exist, so that the map
    // keeps no pointer to a destroyed member.
    forEachRegistration([&](const CRegistration& r) { mObjMap.unregisterObj(r.mParam->getPID(), getDID()); });
}

template <class Visit>
void CFrFeatureMatchDef::forEachRegistration(Visit&& visit)
{
    // Keep kNumParams equal to the number of entries: a larger value would leave empty entries at
    // the end, whose null parameter the destructor would dereference.
    const CRegistration table[kNumParams] = {
        {&mEnable, true},       {&mOverride, true},    {&mInputFormat, true}, {&mLineRate, true},
        {&mAutoEnable, true},   {&mAspectRatio, false}, {&mCropEnable, false}, {&mCropLeft, false},
        {&mCropRight, false},   {&mCropTop, false},     {&mCropBottom, false}, {&mHue, false},
        {&mSaturation, false},  {&mBrightness, false},
    };
    for (const CRegistration& r : table) visit(r);
}

// ---- messages ----

uint32_t CFrFeatureMatchDef::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// The two get requests answer through a pointer in the message and fail when the map finds
// nothing. An operation type without a case fails as well.
uint32_t CFrFeatureMatchDef::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // List ID and list number as the suite hub sends them.
        msg.mResultList = mObjMap.findList(int16_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeIOCReadySet:
        return mSublevel.processMsg(msg);
    default:
        return kIOCFail;
    }
}

// The result is 0 in every case, also for null data, an unlisted parameter or an ignored line
// rate, so a caller cannot tell from it whether the value was taken.
uint16_t CFrFeatureMatchDef::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
    case kPIDMatchDefOverride:
        mOverride.setAbs(setData);
        break;
    case kPIDMatchDefEnable:
        mEnable.setAbs(setData);
        break;
    case kPIDMatchDefInputFormat:
        mInputFormat.setAbs(setData);
        recomputeScalerMode();
        break;
    case kPIDScalerLineRate:
        // While auto enable is on the line rate follows the detected input.
        if (mAutoEnable.get()) break;
        mLineRate.setAbs(setData);
        recomputeScalerMode();
        break;
    case kPIDMatchDefAutoEnable:
        // Switching this only decides whether later line-rate settings are accepted; the present
        // line rate and scaler mode are not recomputed.
        mAutoEnable.setAbs(setData);
        break;
    default:
        break;
    }
    return 0;
}

// ---- scaler mode ----

void CFrFeatureMatchDef::setInputMode(uint16_t mode)
{
    const int16_t lineRate = lineRateOfMode(mode);
    std::lock_guard<std::mutex> guard(mScalerLock);
    // Nothing is done only if both the line rate and the stored scaler mode already match. The
    // lock covers the comparison and the update, so no other recompute comes between them.
    if (lineRate == mLineRate.get() && mode == mScalerMode.load(std::memory_order_relaxed)) return;
    mLineRate.set(lineRate);
    recomputeLocked();
}

// Takes mScalerLock, which is not recursive, so code that already holds it must call
// recomputeLocked() instead.
void CFrFeatureMatchDef::recomputeScalerMode()
{
    std::lock_guard<std::mutex> guard(mScalerLock);
    recomputeLocked();
}

// The caller must hold mScalerLock. Without a source the mode, center cut and input format stay as
// they are, but the crop set is still selected from them.
void CFrFeatureMatchDef::recomputeLocked()
{
    if (mSource != nullptr) {
        int16_t format = mInputFormat.get();
        uint32_t centerCut = 0;
        const uint32_t mode = mSource->computeScalerMode(mLineRate.get(), format, centerCut);
        mScalerMode.store(mode, std::memory_order_relaxed);
        mCenterCut.store(centerCut, std::memory_order_relaxed);
        // The source may have replaced the requested format during the computation, so the
        // parameter takes the one actually in use.
        mInputFormat.set(format);
    }
    applyCropAspect();
}

void CFrFeatureMatchDef::applyCropAspect()
{
    float noted[kNumCrops];
    // The values are noted before the set is switched, since afterwards get() reads the edges of
    // the selected set. Truncation goes toward zero: -12.6 becomes -12.
    for (int i = 0; i < kNumCrops; ++i) noted[i] = std::trunc(mCrops[i]->get());
    const uint32_t mode = mScalerMode.load(std::memory_order_relaxed);
    const uint32_t centerCut = mCenterCut.load(std::memory_order_relaxed);
    // Modes 1 and 3 are wide only with center cut 2; every other mode is wide unless the center
    // cut is 1. With center cut 0, mode 1 therefore selects 4:3 and mode 2 selects 16:9.
    const bool wide = (mode == 1 || mode == 3) ? centerCut == 2 : centerCut != 1;
    for (CMatchDefCropParam* crop : mCrops) crop->selectAspect(wide ? kAspectRatio16X9 : kAspectRatio4X3);
    // The edges keep their whole-number values, brought into the new set's
    // range: an edge that stayed as it was could lie outside it.
    for (int i = 0; i < kNumCrops; ++i) {
        // A left edge noted as -12 under 16:9 becomes -4 when 4:3 is selected. Fractions are
        // dropped even if the set stays the same: 2.5 becomes 2.
        const float carried = mCrops[i]->constrain(noted[i]);
        if (carried != mCrops[i]->get()) mCrops[i]->set(carried);
    }
}

// ---- E-MEM ----

template <class Op>
void CFrFeatureMatchDef::forEachRegMember(bool recompute, bool cropsOnlyWhenEnabled, Op&& op)
{
    op(mEnable);
    op(mInputFormat);
    op(mLineRate);
    op(mAutoEnable);
    // This must follow the line rate and input format, which it reads, and precede the crops,
    // which act on the set it selects. It takes mScalerLock, so no caller may hold that lock.
    if (recompute) recomputeScalerMode();
    op(mAspectRatio);
    op(mCropEnable);
    // Crop enable as it is after its own operation.
    if (!cropsOnlyWhenEnabled || mCropEnable.get()) {
        for (CMatchDefCropParam* crop : mCrops) op(*crop);
    }
    op(mHue);
    op(mSaturation);
    op(mBrightness);
}

void CFrFeatureMatchDef::recallFromRequest(const CEMemRecallRequest& request)
{
    // The only operation that leaves the crop edges alone when crop enable is off after its own
    // recall.
    forEachRegMember(true, true, [&](CRegOpsIface& p) { p.recallFromRequest(request); });
}

void CFrFeatureMatchDef::learnRegister(const CEMemLearnRequest& request)
{
    // Learning stores the present values and leaves them unchanged, so no new scaler mode is
    // needed, and the edges are stored even while cropping is off.
    forEachRegMember(false, false, [&](CRegOpsIface& p) { p.learnRegister(request); });
}

void CFrFeatureMatchDef::recallRegister(const CEMemReg& reg)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.recallRegister(reg); });
}

void CFrFeatureMatchDef::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.copyRegister(from, to); });
}

void CFrFeatureMatchDef::swapWithUserDefault(const CEMemReg& reg)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.swapWithUserDefault(reg); });
}

void CFrFeatureMatchDef::swapCurrentWithUserDefault()
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.swapCurrentWithUserDefault(); });
}

void CFrFeatureMatchDef::workingBuffer(int mode)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.workingBuffer(mode); });
}

void CFrFeatureMatchDef::writeRegisterXml(CNVXmlNodeRef element)
{
    // mOverride is not written. The center cut is no register parameter, so it goes out as a plain
    // 16-bit number, and the crops use the tag for parameters with two aspect sets.
    saveRegParam<CRegParamTag>(element, mEnable);
    saveRegParam<CRegParamTag>(element, mInputFormat);
    saveRegParam<CRegParamTag>(element, mLineRate);
    saveRegParam<CRegParamTag>(element, mAutoEnable);
    saveRegParam<CRegParamTag>(element, mAspectRatio);
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    writeSimpleParamXML(element, centerCut);
    saveRegParam<CRegParamTag>(element, mCropEnable);
    for (CMatchDefCropParam* crop : mCrops) saveRegParam<CDRegIntrpTag>(element, *crop);
    saveRegParam<CRegIntrpTag>(element, mHue);
    saveRegParam<CRegParamTag>(element, mSaturation);
    saveRegParam<CRegParamTag>(element, mBrightness);
}

void CFrFeatureMatchDef::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(element, mEnable);
    loadRegParam<CRegParamTag>(element, mInputFormat);
    loadRegParam<CRegParamTag>(element, mLineRate);
    loadRegParam<CRegParamTag>(element, mAutoEnable);
    loadRegParam<CRegParamTag>(element, mAspectRatio);
    loadRegParam<CRegParamTag>(element, mCropEnable);
    // A text that is no unsigned 16-bit number leaves the code; the scaler
    // mode sets it again in any case.
    SimpleParamXML centerCut("centerCut", uint16_t(mCenterCut.load(std::memory_order_relaxed)));
    readSimpleParamXML(element, centerCut);
    mCenterCut.store(centerCut.value, std::memory_order_relaxed);
    // Recomputing before the crops are loaded selects their set first and keeps applyCropAspect()
    // from cutting the loaded edges to whole numbers.
    recomputeScalerMode();
    for (CMatchDefCropParam* crop : mCrops) loadRegParam<CDRegIntrpTag>(element, *crop);
    loadRegParam<CRegIntrpTag>(element, mHue);
    loadRegParam<CRegParamTag>(element, mSaturation);
    loadRegParam<CRegParamTag>(element, mBrightness);
}

void CFrFeatureMatchDef::getLabel(std::string& label)
{
    // The label counts from 1, so index 0 reads "MatchDef 1".
    label = "MatchDef " + std::to_string(getMatchDefIndex() + 1);
}
