#include "features/subfeatures/FrFeatureMaskGen.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/KeyerState.h"
#include "nv/PISetData.h"

namespace {

// The keyer's copy/swap mode word: bits naming a mask (mask 1: 0x0002,
// 0x0100; mask 0: 0x0004, 0x0200), the preset pattern's bit.
constexpr uint16_t kModeMaskBits = 0x0002 | 0x0004 | 0x0100 | 0x0200;
constexpr uint16_t kModeMaskSmall = 0x0002 | 0x0004;
constexpr uint16_t kModePattern = 0x0001;
constexpr uint32_t kActionSaveParts = 16, kActionLoadParts = 17;

enum eRow : uint8_t { kRowPath, kRowClip, kRowGain, kRowInvert, kRowOpacity, kRowSource, kRowSourceOn };

constexpr CSubFeatureOrder<CFrFeatureMaskGen::kNumRegMembers> kWithPattern{3, {kRowSource, kRowClip, kRowGain}};
constexpr CSubFeatureOrder<CFrFeatureMaskGen::kNumRegMembers> kAll{
    7, {kRowOpacity, kRowInvert, kRowSource, kRowSourceOn, kRowClip, kRowGain, kRowPath}};
constexpr CSubFeatureOrder<CFrFeatureMaskGen::kNumRegMembers> kSourceAndGain{2, {kRowSource, kRowGain}};

}  // namespace

const CSubFeatureTable<CFrFeatureMaskGen, CFrFeatureMaskGen::kNumRegMembers> CFrFeatureMaskGen::kMembers = {
    {{
        subfeature::object<&CFrFeatureMaskGen::mPathGroup, true>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMaskGen::mClipSize>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMaskGen::mGainSoftness>(),
        subfeature::value<CRegParamTag, &CFrFeatureMaskGen::mInvertOn>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureMaskGen::mOpacity>(),
        subfeature::value<CRegParamTag, &CFrFeatureMaskGen::mSource>(),
        subfeature::value<CRegParamTag, &CFrFeatureMaskGen::mSourceOn>(),
    }},
    {7, {kRowClip, kRowGain, kRowInvert, kRowOpacity, kRowSource, kRowSourceOn, kRowPath}},
    {7, {kRowClip, kRowGain, kRowInvert, kRowOpacity, kRowSource, kRowSourceOn, kRowPath}},
    {7, {kRowPath, kRowClip, kRowGain, kRowInvert, kRowOpacity, kRowSource, kRowSourceOn}},
};

CFrFeatureMaskGen::CFrFeatureMaskGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrSubFeature("CFrFeatureMaskGen", "MaskGen", did, fid),
      mRegistry(registry),
      mPathGroup(did, nullptr, registry, 0, -32768, 32767),
      mClipSize(mPathGroup, kPIDPOUClipSize, 0.5f, 0.0f, 2.0f),
      mGainSoftness(mPathGroup, kPIDPOUGainSoftness, 0.0f, 0.0f, 1.5f),
      mInvertOn(kPIDMaskGenInvertOn, false),
      mOpacity(mPathGroup, kPIDMaskGenOpacity, 1.0f, 0.0f, 1.0f),
      mSource(kPIDMaskGenSource, 0, 0, 8),
      mSourceOn(kPIDMaskGenSourceOn, false)
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mOpacity, this);
    mRegistry.registerObj(did, &mInvertOn, this);
    // Every set of these two comes to setAbs and the frame's defaults.
    mRegistry.registerFeatureObj(did, &mSource, this);
    mRegistry.registerFeatureObj(did, &mSourceOn, this);
    mRegistry.registerObj(did, &mClipSize, this);
    mRegistry.registerObj(did, &mGainSoftness, this);
}

CFrFeatureMaskGen::~CFrFeatureMaskGen()
{
    for (uint16_t pid : {kPIDMaskGenOpacity, kPIDMaskGenInvertOn, kPIDMaskGenSource, kPIDMaskGenSourceOn,
                         kPIDPOUClipSize, kPIDPOUGainSoftness}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

uint16_t CFrFeatureMaskGen::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    switch (setData->getPID()) {
    case kPIDMaskGenSource:
        mSource.setAbs(setData);
        mSourceOn.set(mSource.get() != 0);
        break;
    case kPIDMaskGenSourceOn:
        mSourceOn.setAbs(setData);
        if (mSourceOn.get()) {
            // Also when it was on already: the remembered source wins.
            mSource.set(int16_t(uint16_t(mRememberedSource)));
        } else {
            mRememberedSource = mSource.get();
            mSource.set(0);
        }
        break;
    default:
        break;
    }
    return 0;
}

void CFrFeatureMaskGen::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFeatureMaskGen::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

bool CFrFeatureMaskGen::textSelected() const
{
    const bool partsCopy = mValueB == kActionSaveParts || mValueB == kActionLoadParts;
    return !partsCopy || (mValueA & kModeMaskBits) != 0;
}

void CFrFeatureMaskGen::writeText(std::ostream& out)
{
    if (textSelected()) kMembers.writeText(*this, out);
}

bool CFrFeatureMaskGen::readText(std::istream& in)
{
    if (!textSelected()) return !in.fail();
    return kMembers.readText(*this, in);
}

void CFrFeatureMaskGen::captureState(MaskState& state) const
{
    state.mClip = mClipSize.get();
    state.mGain = mGainSoftness.get();
    state.mInvertOn = mInvertOn.get();
    state.mOpacity = mOpacity.get();
    state.mOn = mSourceOn.get();
}

void CFrFeatureMaskGen::applyState(const MaskState& state)
{
    mClipSize.set(state.mClip);
    mGainSoftness.set(state.mGain);
    mInvertOn.set(state.mInvertOn);
    mOpacity.set(state.mOpacity);
    mSourceOn.set(state.mOn);
}

void CFrFeatureMaskGen::recallSelection(const CEMemReg& reg, uint16_t modeWord)
{
    if (modeWord & kModePattern) {
        kMembers.recall(*this, reg, kWithPattern);
    } else if (modeWord & kModeMaskSmall) {
        kMembers.recall(*this, reg, kAll);
    } else {
        kMembers.recall(*this, reg, kSourceAndGain);
    }
}

void CFrFeatureMaskGen::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
