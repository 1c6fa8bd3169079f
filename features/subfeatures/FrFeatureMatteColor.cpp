#include "features/subfeatures/FrFeatureMatteColor.h"

#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamXml.h"
#include "emem/EMemXml.h"

namespace {

constexpr float kHueMax = 359.5f;
constexpr int16_t kFillSourceMax = 2;

}  // namespace

CFrFeatureMatteColor::CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, float hue,
                                           float saturation, float brightness)
    : CFrFeatureBase(did, fid),
      CRegFeatureIface(did, "MatteColor"),
      mRegistry(registry),
      mPathGroup(did, nullptr, registry, 0, -32768, 32767),
      mHue(mPathGroup, kPIDMatteColorHue, hue, 0.0f, kHueMax),
      mSaturation(mPathGroup, kPIDMatteColorSaturation, saturation, 0.0f, 1.0f),
      mBrightness(mPathGroup, kPIDMatteColorBrightness, brightness, 0.0f, 1.0f),
      mFillSource(kPIDMatteColorFillSource, 0, 0, kFillSourceMax),
      mRegMembers{&mPathGroup, &mHue, &mSaturation, &mBrightness, &mFillSource}
{
    mName = "CFrFeatureMatteColor";
    mSection = &mTextSection;
    registry.registerObj(did, &mHue, this);
    registry.registerObj(did, &mSaturation, this);
    registry.registerObj(did, &mBrightness, this);
    registry.registerObj(did, &mFillSource, this);
}

CFrFeatureMatteColor::~CFrFeatureMatteColor()
{
    for (uint16_t pid : {kPIDMatteColorHue, kPIDMatteColorSaturation, kPIDMatteColorBrightness,
                         kPIDMatteColorFillSource}) {
        mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
    }
}

uint32_t CFrFeatureMatteColor::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureMatteColor::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) {
        return processRegister(msg);
    }
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureMatteColor::recallFromRequest(const CEMemRecallRequest& request)
{
    for (CRegOpsIface* m : mRegMembers) m->recallFromRequest(request);
}

void CFrFeatureMatteColor::learnRegister(const CEMemLearnRequest& request)
{
    for (CRegOpsIface* m : mRegMembers) m->learnRegister(request);
}

void CFrFeatureMatteColor::recallRegister(const CEMemReg& reg)
{
    for (CRegOpsIface* m : mRegMembers) m->recallRegister(reg);
}

void CFrFeatureMatteColor::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    for (CRegOpsIface* m : mRegMembers) m->copyRegister(from, to);
}

void CFrFeatureMatteColor::swapWithUserDefault(const CEMemReg& reg)
{
    for (CRegOpsIface* m : mRegMembers) m->swapWithUserDefault(reg);
}

void CFrFeatureMatteColor::swapCurrentWithUserDefault()
{
    for (CRegOpsIface* m : mRegMembers) m->swapCurrentWithUserDefault();
}

void CFrFeatureMatteColor::workingBuffer(int mode)
{
    for (CRegOpsIface* m : mRegMembers) m->workingBuffer(mode);
}

void CFrFeatureMatteColor::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegIntrpTag>(element, mHue);
    saveRegParam<CRegIntrpTag>(element, mSaturation);
    saveRegParam<CRegIntrpTag>(element, mBrightness);
    saveRegParam<CRegParamTag>(element, mFillSource);
    saveObjNode(element, mPathGroup);
}

void CFrFeatureMatteColor::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegIntrpTag>(element, mHue);
    loadRegParam<CRegIntrpTag>(element, mSaturation);
    loadRegParam<CRegIntrpTag>(element, mBrightness);
    loadRegParam<CRegParamTag>(element, mFillSource);
    loadObjNode(element, mPathGroup);
}

void CFrFeatureMatteColor::writeText(std::ostream& out)
{
    writeStateValue(out, mHue) << '\t';
    writeStateValue(out, mSaturation) << '\t';
    writeStateValue(out, mBrightness) << '\t';
    writeStateValue(out, mFillSource) << '\n';
    copySwapSave(out, CopySwapItem{&mPathGroup});
}

bool CFrFeatureMatteColor::readText(std::istream& in)
{
    return readStateValue(in, mHue) && readStateValue(in, mSaturation) && readStateValue(in, mBrightness) &&
           readStateValue(in, mFillSource) && !copySwapLoad(in, CopySwapItem{&mPathGroup}).fail();
}
