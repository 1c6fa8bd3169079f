#include "features/subfeatures/FrFeatureMatteColor.h"

#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamXml.h"
#include "api/cpi/AdtParam.h"
#include "emem/EMemXml.h"

namespace {

constexpr float kHueMax = 359.5f;
constexpr int16_t kFillSourceMax = 2;

}  // namespace

CFrFeatureMatteColor::CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, float hue,
                                           float saturation, float brightness)
    : CFrFeatureBase(did, fid),
      CRegMemberList(did, "MatteColor"),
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
    setRegMembers(mRegMembers.data(), mRegMembers.size());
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
    writeParamValue(out, mHue) << '\t';
    writeParamValue(out, mSaturation) << '\t';
    writeParamValue(out, mBrightness) << '\t';
    writeParamValue(out, mFillSource) << '\n';
    copySwapSave(out, CopySwapItem{&mPathGroup});
}

bool CFrFeatureMatteColor::readText(std::istream& in)
{
    return readStateValue(in, mHue) && readStateValue(in, mSaturation) && readStateValue(in, mBrightness) &&
           readStateValue(in, mFillSource) && !copySwapLoad(in, CopySwapItem{&mPathGroup}).fail();
}
