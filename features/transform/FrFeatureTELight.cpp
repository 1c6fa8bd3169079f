/*
 * Implements one light as a set of registered parameters plus two matte colours, and moves that
 * set between registers, XML and text. The constructor builds two pointer tables over its own
 * members, one for register operations and one for the eleven floats, and most methods here work
 * through them. Frame messages come in through deliver, which routes by tier to the light or to a
 * matte colour. XML and text use the same fixed member order, with the flare values first, so each
 * reader must stay in step with its writer.
 */
#include "features/transform/FrFeatureTELight.h"

#include <iostream>
#include <limits>

#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/AdtParam.h"
#include "emem/EMemXml.h"

namespace {

// Used as plus and minus this value for position and rotation, so those floats are in effect
// unbounded; the intensity, gloss and flare floats run from 0 to 1 instead.
constexpr float kMax = std::numeric_limits<float>::max();

}  // namespace

CTELightFloat::CTELightFloat(CKfPathGroup& group, uint16_t pid, uint32_t valueType, float def, float minimum,
                             float maximum)
    : CRegIntrpParamFloat(group, pid, def, minimum, maximum, 0.0f)
{
    // Set in the body because the member is inherited and cannot appear in this constructor's
    // initialiser list.
    mValueType = valueType;
}

// Members are built in the order the class declares them, so the path group exists before the
// floats that take a reference to it. The register, float and child tables store addresses of this
// object's own members, which means a light must stay where it was constructed: a copied table
// would still point into the source object.
CFrFeatureTELight::CFrFeatureTELight(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                     ObjMap& registry)
    : CFrFeatureBase(did, fid),
      CRegMemberList(did, "TE_Light"),
      mRegistry(registry),
      mPathGroup(did, resourceMgr, registry, 0, -32768, 32767),
      mType(kPIDTELightType, 0, -32768, 32767),
      mPosition{{CTELightFloat(mPathGroup, kPIDTELightPosX, kParamTypeScreenUnit, 0.0f, -kMax, kMax),
                 CTELightFloat(mPathGroup, kPIDTELightPosY, kParamTypeScreenUnit, 0.0f, -kMax, kMax),
                 CTELightFloat(mPathGroup, kPIDTELightPosZ, kParamTypeScreenUnit, -16.0f, -kMax, kMax)}},
      mRotation{{CTELightFloat(mPathGroup, kPIDTELightRotX, kParamTypeScreenUnit, 0.0f, -kMax, kMax),
                 CTELightFloat(mPathGroup, kPIDTELightRotY, kParamTypeScreenUnit, 0.0f, -kMax, kMax),
                 CTELightFloat(mPathGroup, kPIDTELightRotZ, kParamTypeScreenUnit, 0.0f, -kMax, kMax)}},
      mSpecIntensity(CTELightFloat(mPathGroup, kPIDTELightSpecIntensity, kParamTypePercent, 1.0f, 0.0f, 1.0f)),
      mSpecGloss(CTELightFloat(mPathGroup, kPIDTELightSpecGloss, kParamTypePercent, 0.2f, 0.0f, 1.0f)),
      mMatte1(CDeviceID::makeTELightMatteID(did, 0), CFrameID(fid, 1), registry, 180.0f, 0.0f, 1.0f),
      mMatte2(CDeviceID::makeTELightMatteID(did, 1), CFrameID(fid, 2), registry, 0.0f, 1.0f, 1.0f),
      mFlareIntensity(CTELightFloat(mPathGroup, kPIDTEFlareIntensity, kParamTypePercent, 0.5f, 0.0f, 1.0f)),
      mFlareSoftness(CTELightFloat(mPathGroup, kPIDTEFlareSoftness, kParamTypePercent, 1.0f, 0.0f, 1.0f)),
      mFlareGlare(CTELightFloat(mPathGroup, kPIDTEFlareGlare, kParamTypePercent, 0.0f, 0.0f, 1.0f)),
      mSeparateSpotHalo(kPIDSeperateSpotHalo),
      mRegMembers{&mPathGroup,     &mType,          &mPosition[0],   &mPosition[1],    &mPosition[2], &mRotation[0],
                  &mRotation[1],   &mRotation[2],   &mSpecIntensity, &mSpecGloss,      &mMatte1,      &mMatte2,
                  &mFlareIntensity, &mFlareSoftness, &mFlareGlare,   &mSeparateSpotHalo},
      mFloats{&mPosition[0],  &mPosition[1],   &mPosition[2],   &mRotation[0],   &mRotation[1],   &mRotation[2],
              &mSpecIntensity, &mSpecGloss,    &mFlareIntensity, &mFlareSoftness, &mFlareGlare},
      mChildren{nullptr, &mMatte1, &mMatte2}
{
    mName = "CFrFeatureTELight";
    mSection = &mTextSection;
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // The type, the eleven floats and the spot-halo switch make 13 entries, all under the light's
    // own identifier. The matte colours are handed the registry themselves, under identifiers
    // derived from this one.
    registry.registerObj(did, &mType, this);
    for (CRegIntrpParamFloat* p : mFloats) {
        registry.registerObj(did, p, this);
    }
    registry.registerObj(did, &mSeparateSpotHalo, this);
}

// Mirrors the constructor's 13 registrations, so a parameter added there must be removed here too.
// The body runs before the members are destroyed, so the entries go while the parameters still
// exist.
CFrFeatureTELight::~CFrFeatureTELight()
{
    const CDeviceID did = CFrFeatureBase::mDID;
    mRegistry.unregisterObj(kPIDTELightType, did);
    for (CRegIntrpParamFloat* p : mFloats) {
        mRegistry.unregisterObj(p->getPID(), did);
    }
    mRegistry.unregisterObj(kPIDSeperateSpotHalo, did);
}

uint32_t CFrFeatureTELight::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren.data(),
                                      static_cast<uint16_t>(mChildren.size()),
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTELight::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) {
        return processRegister(msg);
    }
    std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '"
              << static_cast<unsigned>(msg.mOpType) << "' optype." << std::endl;
    return kIOCOpTypeNotSupported;
}

// The type is tested after its own recall, so the incoming value decides. If it arrives as 0, the
// other 15 members, path group and matte colours included, keep what they had.
void CFrFeatureTELight::recallFromRequest(const CEMemRecallRequest& request)
{
    mType.recallFromRequest(request);
    if (mType.get() == 0) {
        return;
    }
    for (CRegOpsIface* m : mRegMembers) {
        // Already recalled above; skipping it avoids applying the request to the type twice.
        if (m != &mType) {
            m->recallFromRequest(request);
        }
    }
}

void CFrFeatureTELight::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegIntrpTag>(element, mFlareIntensity);
    saveRegParam<CRegIntrpTag>(element, mFlareSoftness);
    saveRegParam<CRegIntrpTag>(element, mFlareGlare);
    saveRegParam<CRegParamTag>(element, mSeparateSpotHalo);
    saveObjNode(element, mPathGroup);
    saveRegParam<CRegParamTag>(element, mType);
    // Floats 0 to 7 are position, rotation, specular intensity and gloss. Indices 8 to 10 are the
    // flare values, already saved at the top, so the loop stops short of them.
    for (int i = 0; i < 8; ++i) {
        saveRegParam<CRegIntrpTag>(element, *mFloats[i]);
    }
    saveObjNode(element, mMatte1);
    saveObjNode(element, mMatte2);
}

void CFrFeatureTELight::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegIntrpTag>(element, mFlareIntensity);
    loadRegParam<CRegIntrpTag>(element, mFlareSoftness);
    loadRegParam<CRegIntrpTag>(element, mFlareGlare);
    loadRegParam<CRegParamTag>(element, mSeparateSpotHalo);
    loadObjNode(element, mPathGroup);
    loadRegParam<CRegParamTag>(element, mType);
    for (int i = 0; i < 8; ++i) {
        loadRegParam<CRegIntrpTag>(element, *mFloats[i]);
    }
    loadObjNode(element, mMatte1);
    loadObjNode(element, mMatte2);
}

void CFrFeatureTELight::writeText(std::ostream& out)
{
    writeParamValue(out, mFlareIntensity) << '\t';
    writeParamValue(out, mFlareSoftness) << '\t';
    writeParamValue(out, mFlareGlare) << '\t';
    writeParamValue(out, mSeparateSpotHalo) << '\n';
    copySwapSave(out, CopySwapItem{&mPathGroup});
    writeParamValue(out, mType) << '\t';
    for (int i = 0; i < 8; ++i) {
        // The eighth value, index 7, ends the row with a line feed; the seven before it are
        // followed by tabs.
        writeParamValue(out, *mFloats[i]) << (i < 7 ? '\t' : '\n');
    }
    copySwapSave(out, CopySwapItem{&mMatte1});
    copySwapSave(out, CopySwapItem{&mMatte2});
}

// The checks short-circuit, so reading follows the written order and ends at the first failure.
// Values read before that point stay changed: if the fourth float fails, the flare values, path
// group, type and position have already been replaced.
bool CFrFeatureTELight::readText(std::istream& in)
{
    if (!readStateValue(in, mFlareIntensity) || !readStateValue(in, mFlareSoftness) ||
        !readStateValue(in, mFlareGlare) || !readStateValue(in, mSeparateSpotHalo) ||
        copySwapLoad(in, CopySwapItem{&mPathGroup}).fail() || !readStateValue(in, mType)) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (!readStateValue(in, *mFloats[i])) {
            return false;
        }
    }
    // The second colour is attempted only when the first one loaded.
    return !copySwapLoad(in, CopySwapItem{&mMatte1}).fail() && !copySwapLoad(in, CopySwapItem{&mMatte2}).fail();
}
