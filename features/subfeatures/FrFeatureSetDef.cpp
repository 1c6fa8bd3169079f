#include "features/subfeatures/FrFeatureSetDef.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/SimpleParamXml.h"
#include "emem/RegParamXml.h"
#include "config/SystemConfig.h"
#include "emem/MemoryCheck.h"
#include "features/subfeatures/SubFeature.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
constexpr uint16_t kChildCount = 2;
// The crop edges by index: left 0, right 1, top 2, bottom 3.
constexpr int kLeft = 0, kBottom = 3;

void writeTextElement(CNVXmlNodeRef element, const char* name, const std::string& text)
{
    SimpleStringXML record{name, text};
    if (!CNVXmlDoc::instance().writeSimpleString(element, record)) {
        std::cout << "error writing SimpleParamXML - " << name << std::endl;
    }
}

// The element's text, or nothing when it is missing.
bool readTextElement(CNVXmlNodeRef element, const char* name, std::string& text)
{
    SimpleStringXML record{name, ""};
    if (!CNVXmlDoc::instance().readSimpleString(element, record)) return false;
    text = record.text;
    return true;
}

}  // namespace

CSetDefCropParam::CSetDefCropParam(uint16_t pid, float def43, float max43, float def169, float max169)
    : CDRegIntrpParamTemplate<float>(pid, false, def43, -max43, max43, def169, -max169, max169)
{
    mValueType = kParamTypeScreenUnit;
}

CSetDefFloatParam::CSetDefFloatParam(uint16_t pid, uint32_t valueType, float def, float minimum, float maximum)
    : CRegRangeParamTemplate<float>(pid, false, def, minimum, maximum)
{
    mValueType = valueType;
    CMemoryCheck::countFloat120A(sizeof *this);
}

CFrFeatureSetDef::CFrFeatureSetDef(const CDeviceID& did, const CFrameID& fid, CSetDefScaler* scaler)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "SetDef"),
      mScaler(scaler),
      mOverride(kPIDSetDefOverride, false),
      mEnable(kPIDSetDefEnable, false),
      mFormat(kPIDSetDefFormat, 0, 0, 4),
      mLineRate(kPIDScalerLineRate, 0, 0, 4),
      mCropEnable(kPIDSetDefCropEnable, false),
      mCropLeft(kPIDSetDefCropLeft, -4.0f, 4.0f, -16.0f, 16.0f),
      mCropRight(kPIDSetDefCropRight, 4.0f, 4.0f, 16.0f, 16.0f),
      mCropTop(kPIDSetDefCropTop, 3.0f, 3.0f, 9.0f, 9.0f),
      mCropBottom(kPIDSetDefCropBottom, -3.0f, 3.0f, -9.0f, 9.0f),
      mHue(kPIDSetDefHue, 0.0f, 0.0f, 360.0f),
      mSaturation(kPIDSetDefSaturation, kParamTypePercent, 0.5f, 0.0f, 1.0f),
      mBrightness(kPIDSetDefBrightness, kParamTypePercent, 0.0f, 0.0f, 1.0f),
      mHorzOffset(kPIDReferenceHorizontalOffset, kParamTypeFloat, 0.0f, -2749.0f, 2749.0f),
      mVertOffset(kPIDReferenceVerticalOffset, 0, -1124, 1124, kParamTypeInt16),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mCrops{&mCropLeft, &mCropRight, &mCropTop, &mCropBottom},
      mChildren{nullptr, &mSublevel}
{
    mName = "CFrFeatureSetDef";
    mSecondText = frfeature::idTextOrHex("", did);
    // The register values live in the sublevel's pages.
    CEMemPageStore& pages = mSublevel.getPages();
    for (CRegParamBool* p : {&mOverride, &mEnable, &mCropEnable}) p->attach(pages);
    for (CRegParamShort* p : {&mFormat, &mLineRate, &mVertOffset}) p->attach(pages);
    for (CSetDefCropParam* crop : mCrops) crop->attach(pages);
    mHue.attach(pages);
    for (CSetDefFloatParam* p : {&mSaturation, &mBrightness, &mHorzOffset}) p->attach(pages);
    forEachRegistration([&](const CRegistration& r) {
        if (r.mViaSetDef) {
            mObjMap.registerFeatureObj(did, r.mParam, this);
        } else {
            mObjMap.registerObj(did, r.mParam, this);
        }
    });
    applyCropRanges();
}

CFrFeatureSetDef::~CFrFeatureSetDef()
{
    forEachRegistration([&](const CRegistration& r) { mObjMap.unregisterObj(r.mParam->getPID(), getDID()); });
}

template <class Visit>
void CFrFeatureSetDef::forEachRegistration(Visit&& visit)
{
    const CRegistration table[kNumParams] = {
        {&mEnable, true},       {&mFormat, true},      {&mLineRate, true},   {&mOverride, false},
        {&mCropEnable, false},  {&mCropLeft, false},   {&mCropRight, false}, {&mCropTop, false},
        {&mCropBottom, false},  {&mHue, false},        {&mSaturation, false}, {&mBrightness, false},
        {&mHorzOffset, false},  {&mVertOffset, false},
    };
    for (const CRegistration& r : table) visit(r);
}

// ---- messages ----

uint32_t CFrFeatureSetDef::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSetDef::processMsg(CFrameMsg& msg)
{
    return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{nullptr, &mSublevel, this});
}

uint16_t CFrFeatureSetDef::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
    case kPIDSetDefEnable: {
        const bool v = setData->getBool();
        if (v != mEnable.get()) mEnable.set(v);
        syncPartner();
        break;
    }
    case kPIDSetDefFormat:
        mFormat.setAbs(setData);
        updateConversionMode();
        break;
    case kPIDScalerLineRate:
        mLineRate.setAbs(setData);
        updateConversionMode();
        break;
    default:
        break;
    }
    return 0;
}

// ---- conversion mode ----

void CFrFeatureSetDef::computeMode()
{
    if (mScaler == nullptr) {
        // Fault mended: no scaler to ask; mode and crops stay as they are.
        std::cout << "CFrFeatureSetDef: SetDef " << getChannel() + 1 << " has no scaler" << std::endl;
        return;
    }
    int16_t format = mFormat.get();
    uint32_t centerCut = 0;
    bool input16x9 = mInput16x9.load(std::memory_order_relaxed);
    const uint32_t mode = mScaler->computeScalerMode(mLineRate.get(), format, centerCut, input16x9);
    mMode.store(mode, std::memory_order_relaxed);
    mCenterCut.store(centerCut, std::memory_order_relaxed);
    mInput16x9.store(input16x9, std::memory_order_relaxed);
    mFormat.set(format);
    applyCropRanges();
}

void CFrFeatureSetDef::updateConversionMode()
{
    computeMode();
    syncPartner();
}

void CFrFeatureSetDef::setLineRate(int16_t lineRate)
{
    mLineRate.set(lineRate);
    computeMode();
}

void CFrFeatureSetDef::syncPartner()
{
    if (ResourceMgr* resources = ResourceMgr::instance()) resources->syncSetDefPair(int(getChannel()));
}

void CFrFeatureSetDef::applyCropRanges()
{
    float noted[kNumCrops];
    for (int i = 0; i < kNumCrops; ++i) noted[i] = mCrops[i]->getFactoryDefault();
    const bool input16x9 = mInput16x9.load(std::memory_order_relaxed);
    const uint32_t centerCut = mCenterCut.load(std::memory_order_relaxed);
    const bool wide = (input16x9 && centerCut != 1) || (!input16x9 && centerCut == 2);
    for (CSetDefCropParam* crop : mCrops) crop->selectAspect(wide ? kAspectRatio16X9 : kAspectRatio4X3);
    for (int i = 0; i < kNumCrops; ++i) {
        if (mCrops[i]->getFactoryDefault() != noted[i]) mCrops[i]->set(mCrops[i]->getFactoryDefault());
    }
}

float CFrFeatureSetDef::getCropFraction(int edge) const
{
    if (!mCropEnable.get()) return 1.0f;
    const CSetDefCropParam& crop = *mCrops[edge & 3];
    const CDualTriple& range = crop.getTriple(crop.selectedRange());
    const bool minSide = (edge & 3) == kLeft || (edge & 3) == kBottom;
    const float limit = minSide ? range.mMin : range.mMax;
    return limit != 0.0f ? crop.get() / limit : 1.0f;
}

// ---- E-MEM ----

template <class Op>
void CFrFeatureSetDef::forEachRegMember(bool recompute, bool cropsOnlyWhenEnabled, Op&& op)
{
    op(mEnable);
    op(mFormat);
    op(mLineRate);
    if (recompute) updateConversionMode();
    op(mCropEnable);
    // Crop enable as it is after its own operation.
    if (!cropsOnlyWhenEnabled || mCropEnable.get()) {
        for (CSetDefCropParam* crop : mCrops) op(*crop);
    }
    op(mHue);
    op(mSaturation);
    op(mBrightness);
    op(mHorzOffset);
    op(mVertOffset);
}

void CFrFeatureSetDef::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachRegMember(true, true, [&](CRegOpsIface& p) { p.recallFromRequest(request); });
}

void CFrFeatureSetDef::learnRegister(const CEMemLearnRequest& request)
{
    forEachRegMember(false, false, [&](CRegOpsIface& p) { p.learnRegister(request); });
}

void CFrFeatureSetDef::recallRegister(const CEMemReg& reg)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.recallRegister(reg); });
}

void CFrFeatureSetDef::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachRegMember(false, false, [&](CRegOpsIface& p) { p.copyRegister(from, to); });
}

void CFrFeatureSetDef::swapWithUserDefault(const CEMemReg& reg)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.swapWithUserDefault(reg); });
}

void CFrFeatureSetDef::swapCurrentWithUserDefault()
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.swapCurrentWithUserDefault(); });
}

void CFrFeatureSetDef::workingBuffer(int mode)
{
    forEachRegMember(true, false, [&](CRegOpsIface& p) { p.workingBuffer(mode); });
}

void CFrFeatureSetDef::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegParamTag>(element, mEnable);
    saveRegParam<CRegParamTag>(element, mFormat);
    saveRegParam<CRegParamTag>(element, mLineRate);
    writeTextElement(element, "centerCut", std::to_string(mCenterCut.load(std::memory_order_relaxed)));
    writeTextElement(element, "input16x9", mInput16x9.load(std::memory_order_relaxed) ? "true" : "false");
    saveRegParam<CRegParamTag>(element, mCropEnable);
    for (CSetDefCropParam* crop : mCrops) saveRegParam<CDRegIntrpTag>(element, *crop);
    saveRegParam<CRegIntrpTag>(element, mHue);
    saveRegParam<CRegParamTag>(element, mSaturation);
    saveRegParam<CRegParamTag>(element, mBrightness);
    saveRegParam<CRegParamTag>(element, mHorzOffset);
    saveRegParam<CRegParamTag>(element, mVertOffset);
}

void CFrFeatureSetDef::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(element, mEnable);
    loadRegParam<CRegParamTag>(element, mFormat);
    loadRegParam<CRegParamTag>(element, mLineRate);
    // Texts that are no number, or neither "true" nor "false", leave the
    // values; the mode computation sets both again in any case.
    std::string text;
    if (readTextElement(element, "centerCut", text)) {
        try {
            size_t used = 0;
            const unsigned long value = std::stoul(text, &used);
            if (used == text.size()) mCenterCut.store(uint32_t(value), std::memory_order_relaxed);
        } catch (const std::exception&) {
        }
    }
    SimpleBoolXML input16x9{mInput16x9.load(std::memory_order_relaxed), "input16x9"};
    readSimpleBoolXML(element, input16x9);
    mInput16x9.store(input16x9.value, std::memory_order_relaxed);
    loadRegParam<CRegParamTag>(element, mCropEnable);
    updateConversionMode();
    for (CSetDefCropParam* crop : mCrops) loadRegParam<CDRegIntrpTag>(element, *crop);
    loadRegParam<CRegIntrpTag>(element, mHue);
    loadRegParam<CRegParamTag>(element, mSaturation);
    loadRegParam<CRegParamTag>(element, mBrightness);
    loadRegParam<CRegParamTag>(element, mHorzOffset);
    loadRegParam<CRegParamTag>(element, mVertOffset);
}

void CFrFeatureSetDef::getLabel(std::string& label) { label = "SetDef " + std::to_string(getChannel() + 1); }
