/*
 * Keeps the wash's source, clip and gain with their path group, and moves them through one static
 * table to and from registers, XML and text. The wash source goes into the register and the XML
 * but is left out of text and recall, so a copy/swap does not carry it.
 */
#include "features/subfeatures/FrFWashGen.h"

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"

namespace {

constexpr float kClipDefault = 0.5f;
constexpr float kGainDefault = 0.6f;

// Mode word 13: the clip size alone.
constexpr CSubFeatureOrder<CFrFWashGen::kNumRegMembers> kClipOnlyText{1, {1}};

}  // namespace

// Row 3, the wash source, appears only in the first order, the XML one. The second is for text and
// the third for a recall; both stop at row 2.
const CSubFeatureTable<CFrFWashGen, CFrFWashGen::kNumRegMembers> CFrFWashGen::kMembers = {
    {{
        subfeature::object<&CFrFWashGen::mPathGroup, true>(),
        subfeature::value<CRegIntrpTag, &CFrFWashGen::mClipSize>(),
        subfeature::value<CRegIntrpTag, &CFrFWashGen::mGainSoftness>(),
        subfeature::value<CRegParamTag, &CFrFWashGen::mWashSource>(),
    }},
    {4, {0, 1, 2, 3}},
    {3, {0, 1, 2}},
    {3, {0, 1, 2}},
};

// Default and maximum arrive unsigned and are narrowed to int16_t, so neither may exceed 32767.
// The path group must stay declared before clip and gain, which are constructed with a reference
// to it.
CFrFWashGen::CFrFWashGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, uint16_t sourceDefault,
                         uint16_t sourceMax)
    : CFrSubFeature("CFrFWashGen", "WashGen", did, fid),
      mRegistry(registry),
      mWashSource(kPIDMatteGenWashSource, int16_t(sourceDefault), 0, int16_t(sourceMax)),
      mPathGroup(CDeviceID::makeWashPathID(did, 0), nullptr, registry, 0, -32768, 32767),
      mClipSize(mPathGroup, kPIDPOUClipSize, kClipDefault, 0.0f, 1.0f),
      mGainSoftness(mPathGroup, kPIDPOUGainSoftness, kGainDefault, 0.0f, 1.0f)
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mWashSource, this);
    mRegistry.registerObj(did, &mClipSize, this);
    mRegistry.registerObj(did, &mGainSoftness, this);
}

CFrFWashGen::~CFrFWashGen()
{
    // The same three parameters the constructor registered, removed while they still exist.
    for (uint16_t pid : {kPIDMatteGenWashSource, kPIDPOUClipSize, kPIDPOUGainSoftness}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFWashGen::recallWash(const CEMemReg& reg)
{
    kMembers.recall(*this, reg);
}

void CFrFWashGen::recallFromScratch()
{
    recallWash(CEMemReg{kRegScratch, 0});
}

void CFrFWashGen::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFWashGen::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

void CFrFWashGen::writeText(std::ostream& out)
{
    // Mode word 13 selects row 1 alone; any other value selects rows 0 to 2. readText makes the
    // same choice, so both sides need the same mValueA.
    kMembers.writeText(*this, out, mValueA == kModeClipOnly ? kClipOnlyText : kMembers.mText);
}

bool CFrFWashGen::readText(std::istream& in)
{
    return kMembers.readText(*this, in, mValueA == kModeClipOnly ? kClipOnlyText : kMembers.mText);
}

// Unlike text and recall, the source memory does include the wash source, but not the path group.
void CFrFWashGen::captureState(WashState& state) const
{
    state.mClip = mClipSize.get();
    state.mGain = mGainSoftness.get();
    state.mSource = mWashSource.get();
}

void CFrFWashGen::applyState(const WashState& state)
{
    mClipSize.set(state.mClip);
    mGainSoftness.set(state.mGain);
    mWashSource.set(state.mSource);
}

void CFrFWashGen::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
