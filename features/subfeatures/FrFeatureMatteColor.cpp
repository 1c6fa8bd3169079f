#include "features/subfeatures/FrFeatureMatteColor.h"

#include <string>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"

namespace {

constexpr float kHueMax = 359.5f;
constexpr int16_t kFillSourceMax = 2;
constexpr uint16_t kPIDs[] = {kPIDMatteColorHue, kPIDMatteColorSaturation, kPIDMatteColorBrightness,
                              kPIDMatteColorFillSource};

uint32_t nibble(const CDeviceID& did, unsigned shift)
{
    return (did.getIDValue() >> shift) & 0xFu;
}

struct HSB {
    float hue, saturation, brightness;
};

// The defaults of a matte generator's colour, by its kind and fields.
HSB computedDefaults(const CDeviceID& did)
{
    switch (did.getKind()) {
    case kDIDMEKeyerMatteColor: {
        const uint32_t g = nibble(did, 8), colour = nibble(did, 12);
        if (g <= 1 && colour == 0) return {0.0f, 0.0f, 1.0f};
        if (g <= 1 && colour == 1) return {0.0f, 1.0f, 1.0f};
        if (g == 2 && colour == 1) return {180.0f, 0.0f, 1.0f};
        return {0.0f, 0.0f, 0.0f};
    }
    case kDIDMEPartitionTransWipeGenColor: {
        const uint32_t colour = nibble(did, 16);
        if (colour == 0) return {0.0f, 0.0f, 1.0f};
        if (colour == 1) return {180.0f, 1.0f, 0.9f};
        return {0.0f, 0.0f, 0.0f};
    }
    case kDIDBkgdGenMatteColor: {
        const uint32_t b = nibble(did, 0), colour = nibble(did, 8);
        if (b == 0 && colour == 0) return {0.0f, 0.65f, 1.0f};
        if (b == 0 && colour == 1) return {205.0f, 0.65f, 1.0f};
        if (b == 1 && colour == 0) return {105.0f, 0.65f, 1.0f};
        if (b == 1 && colour == 1) return {180.0f, 0.6f, 0.9f};
        return {0.0f, 0.0f, 0.0f};
    }
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

// The factory default becomes the value, and the value follows through the
// limit rule as one counted set.
template <class P>
void setComputedDefault(P& param, float value)
{
    param.setDefault(value);
    param.set(value);
}

}  // namespace

const CSubFeatureTable<CFrFeatureMatteColor, CFrFeatureMatteColor::kNumRegMembers> CFrFeatureMatteColor::kMembers = {
    {{
        subfeature::object<&CFrFeatureMatteColor::mPathGroup>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMatteColor::mHue>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMatteColor::mSaturation>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMatteColor::mBrightness>(),
        subfeature::value<CRegParamTag, &CFrFeatureMatteColor::mFillSource>(),
    }},
    {5, {1, 2, 3, 4, 0}},
    {4, {1, 2, 3, 0}},
    {4, {0, 1, 2, 3}},
};

CFrFeatureMatteColor::CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                           CMsgDeliveryIface* router)
    : CFrFeatureMatteColor(did, fid, registry, 0.0f, 0.5f, 0.5f, router)
{
    applyComputedDefaults();
}

CFrFeatureMatteColor::CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, float hue,
                                           float saturation, float brightness, CMsgDeliveryIface* router)
    : CFrSubFeature("CFrFeatureMatteColor", "MatteColor", did, fid),
      mRegistry(registry),
      mSender(router),
      mPathGroup(did, nullptr, registry, 0, -32768, 32767),
      mHue(mPathGroup, kPIDMatteColorHue, hue, 0.0f, kHueMax),
      mSaturation(mPathGroup, kPIDMatteColorSaturation, saturation, 0.0f, 1.0f),
      mBrightness(mPathGroup, kPIDMatteColorBrightness, brightness, 0.0f, 1.0f),
      mFillSource(kPIDMatteColorFillSource, 0, 0, kFillSourceMax)
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    registerParams();
}

CFrFeatureMatteColor::~CFrFeatureMatteColor()
{
    for (uint16_t pid : kPIDs) mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
}

void CFrFeatureMatteColor::registerParams()
{
    const CDeviceID did = CFrFeatureBase::mDID;
    mRegistry.registerObj(did, &mHue, this);
    mRegistry.registerObj(did, &mSaturation, this);
    mRegistry.registerObj(did, &mBrightness, this);
    mRegistry.registerObj(did, &mFillSource, this);
}

void CFrFeatureMatteColor::applyComputedDefaults()
{
    const HSB hsb = computedDefaults(CFrFeatureBase::mDID);
    setComputedDefault(mHue, hsb.hue);
    setComputedDefault(mSaturation, hsb.saturation);
    setComputedDefault(mBrightness, hsb.brightness);
}

CDeviceID CFrFeatureMatteColor::generatorOf(const CDeviceID& colour)
{
    const uint32_t value = colour.getIDValue();
    switch (colour.getKind()) {
    case kDIDMEKeyerMatteColor:
        return CDeviceID(uint32_t(kDIDMEKeyerMatte) << 24 | (value & 0xFFFu));
    case kDIDMEPartitionTransWipeGenColor:
        return CDeviceID(uint32_t(kDIDMEPartitionTransWipeGen) << 24 | (value & 0xFFFFu));
    case kDIDBkgdGenMatteColor:
        return CDeviceID(uint32_t(kDIDBkgdGenMatte) << 24 | (value & 0xFFu));
    default:
        return CDeviceID(0u);
    }
}

void CFrFeatureMatteColor::notify(int16_t code, const CFrameMsg* cause) const
{
    const CDeviceID generator = generatorOf(CFrFeatureBase::mDID);
    if (generator.getIDValue() == 0) return;
    CopySwapContext context;
    int16_t surface = -1;
    if (cause != nullptr) {
        context = CopySwapContext{cause->mCustomData, cause->mCustomDataType};
        surface = cause->mCPID;
    }
    mSender.deliverCustomActionMsgFrom(generator, context, surface, code, CFrFeatureBase::mDID);
}

void CFrFeatureMatteColor::beforeCopySwap(const CFrameMsg& msg, bool load)
{
    if (msg.mArg[3] & 1u) notify(load ? kNotifyLoadBegin : kNotifySaveBegin, &msg);
}

void CFrFeatureMatteColor::afterCopySwap(const CFrameMsg& msg, bool load)
{
    if (msg.mArg[3] & 1u) notify(load ? kNotifyLoadWash : kNotifySaveWash, &msg);
    if (msg.mArg[3] & 2u) notify(load ? kNotifyLoadWipes : kNotifySaveWipes, &msg);
}

void CFrFeatureMatteColor::recallColour(const CEMemReg& reg)
{
    kMembers.recall(*this, reg);
}

void CFrFeatureMatteColor::recallFromScratch()
{
    recallColour(CEMemReg{kRegScratch, 0});
    notify(kNotifyRecallWashOn, nullptr);
    notify(kNotifyRecallWash, nullptr);
    notify(kNotifyRecallPartners, nullptr);
}

void CFrFeatureMatteColor::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFeatureMatteColor::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

void CFrFeatureMatteColor::writeText(std::ostream& out)
{
    const int copies = mValueA >= 4 ? 2 : 1;
    for (int i = 0; i < copies; ++i) kMembers.writeText(*this, out);
}

bool CFrFeatureMatteColor::readText(std::istream& in)
{
    if (!kMembers.readText(*this, in)) return false;
    if (mValueA >= 4) {
        // The writer repeats the values and the path group; the first copy
        // stands, and the section's end must follow the second.
        in >> std::ws;
        std::string values;
        std::getline(in, values);
        skipTextSection(in);
    }
    return !in.fail();
}

void CFrFeatureMatteColor::captureState(MatteColorState& state) const
{
    state.mValues.mHue = mHue.get();
    state.mValues.mSaturation = mSaturation.get();
    state.mValues.mBrightness = mBrightness.get();
    state.mValues.mFillSource = mFillSource.get();
}

void CFrFeatureMatteColor::applyState(const MatteColorState& state)
{
    mHue.set(state.mValues.mHue);
    mSaturation.set(state.mValues.mSaturation);
    mBrightness.set(state.mValues.mBrightness);
    mFillSource.set(state.mValues.mFillSource);
}

void CFrFeatureMatteColor::storeDefaults(MatteColorState& state) const
{
    state.setDefaults(mFillSource.getFactoryDefault(), mBrightness.getFactoryDefault(),
                      mSaturation.getFactoryDefault(), mHue.getFactoryDefault());
}

void CFrFeatureMatteColor::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
