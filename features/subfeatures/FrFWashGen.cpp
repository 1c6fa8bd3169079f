#include "features/subfeatures/FrFWashGen.h"

#include "api/cpi/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamXml.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"

namespace {

constexpr float kClipDefault = 0.5f;
constexpr float kGainDefault = 0.6f;

}  // namespace

CFrFWashGen::CFrFWashGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, uint16_t sourceDefault,
                         uint16_t sourceMax)
    : CFrSubFeature("CFrFWashGen", "WashGen", did, fid),
      mRegistry(registry),
      mWashSource(kPIDMatteGenWashSource, int16_t(sourceDefault), 0, int16_t(sourceMax)),
      mPathGroup(CDeviceID::makeWashPathID(did, 0), nullptr, registry, 0, -32768, 32767),
      mClipSize(mPathGroup, kPIDPOUClipSize, kClipDefault, 0.0f, 1.0f),
      mGainSoftness(mPathGroup, kPIDPOUGainSoftness, kGainDefault, 0.0f, 1.0f),
      mRegMembers{&mPathGroup, &mClipSize, &mGainSoftness, &mWashSource}
{
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mWashSource, this);
    mRegistry.registerObj(did, &mClipSize, this);
    mRegistry.registerObj(did, &mGainSoftness, this);
}

CFrFWashGen::~CFrFWashGen()
{
    for (uint16_t pid : {kPIDMatteGenWashSource, kPIDPOUClipSize, kPIDPOUGainSoftness}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFWashGen::recallWash(const CEMemReg& reg)
{
    mPathGroup.recallRegister(reg);
    mClipSize.recallRegister(reg);
    mGainSoftness.recallRegister(reg);
}

void CFrFWashGen::recallFromScratch()
{
    recallWash(CEMemReg{kRegScratch, 0});
}

void CFrFWashGen::writeRegisterXml(CNVXmlNodeRef element)
{
    saveObjNode(element, mPathGroup);
    saveRegParam<CRegIntrpTag>(element, mClipSize);
    saveRegParam<CRegIntrpTag>(element, mGainSoftness);
    saveRegParam<CRegParamTag>(element, mWashSource);
}

void CFrFWashGen::readRegisterXml(CNVXmlNodeRef element)
{
    loadObjNode(element, mPathGroup);
    loadRegParam<CRegIntrpTag>(element, mClipSize);
    loadRegParam<CRegIntrpTag>(element, mGainSoftness);
    loadRegParam<CRegParamTag>(element, mWashSource);
}

void CFrFWashGen::writeText(std::ostream& out)
{
    if (mValueA == kModeClipOnly) {
        writeParamValue(out, mClipSize) << '\n';
        return;
    }
    copySwapSave(out, CopySwapItem{&mPathGroup, mValueA, mValueB, 0, 0});
    writeParamValue(out, mClipSize) << '\t';
    writeParamValue(out, mGainSoftness) << '\n';
}

bool CFrFWashGen::readText(std::istream& in)
{
    if (mValueA == kModeClipOnly) return readStateValue(in, mClipSize);
    return !copySwapLoad(in, CopySwapItem{&mPathGroup, mValueA, mValueB, 0, 0}).fail() &&
           readStateValue(in, mClipSize) && readStateValue(in, mGainSoftness);
}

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
    mClipSize.attach(pages);
    mGainSoftness.attach(pages);
    mWashSource.attach(pages);
}
