/*
 * Keeps a background generator's wipe rotation and texture settings as eleven register rows: one
 * path group and ten parameters. The static table drives registers, XML and text, and forEachParam
 * gives the constructor and destructor one shared list for the registry. Rotation angle and mix
 * ratio are both interpolated on the single path group.
 */
#include "features/subfeatures/FrFeatureBkgdWipeGen.h"

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamXml.h"
#include "emem/MemoryCheck.h"
#include "emem/EMemXml.h"

namespace {

using W = CFrFeatureBkgdWipeGen;

// The top byte of the identifier tells the kind of owner. Only a background generator gets a real
// path group identifier; any other owner gets 0.
CDeviceID pathGroupID(const CDeviceID& owner)
{
    if (owner.getIDValue() >> 24 != kDIDBkgdGen) return CDeviceID(0u);
    return CDeviceID::makeBkgdGenPathID(owner, 0);
}

}  // namespace

// The value type is set after the base constructor has run, so it replaces whatever the base
// chose.
CBkgdWipeBoolParam::CBkgdWipeBoolParam(uint16_t pid, bool def) : CRegParamLinkedTemplate<bool>(pid, false, def)
{
    mValueType = kParamTypeBool;
    CMemoryCheck::countBool96(sizeof *this);
}

// XML and recall take all eleven rows, but text only the first three: path group, rotation on and
// rotation angle. The texture settings do not travel as text.
const CSubFeatureTable<W, W::kNumRegMembers> CFrFeatureBkgdWipeGen::kMembers = {
    {{
        subfeature::object<&W::mPathGroup>(),
        subfeature::value<CRegParamTag, &W::mRotationOn>(),
        subfeature::value<CRegIntrpTag, &W::mRotationAngle>(),
        subfeature::value<CRegParamTag, &W::mTextureOn>(),
        subfeature::value<CRegParamTag, &W::mHStretch>(),
        subfeature::value<CRegParamTag, &W::mVMode>(),
        subfeature::value<CRegParamTag, &W::mFilterMode>(),
        subfeature::value<CRegParamTag, &W::mLengthA>(),
        subfeature::value<CRegParamTag, &W::mLengthB>(),
        subfeature::value<CRegIntrpTag, &W::mMixRatio>(),
        subfeature::value<CRegParamTag, &W::mSource>(),
    }},
    {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {3, {0, 1, 2}},
    {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
};

CFrFeatureBkgdWipeGen::CFrFeatureBkgdWipeGen(const CDeviceID& ownerDID, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFeatureBkgdWipeGen", "BkgdGenWipe", ownerDID, CFrameID()),
      mRegistry(registry),
      mRotationOn(kPIDWipeRotationOn, true),
      mPathGroup(pathGroupID(ownerDID), resourceMgr, registry, 0, -32768, 32767),
      mRotationAngle(mPathGroup, kPIDWipeRotationAngle, 0.7f, -5.0f, 5.0f),
      mTextureOn(kPIDWipeTextureOn, false),
      mHStretch(kPIDWipeTextureHStretch, 6, 1, 16),
      mVMode(kPIDWipeTextureVMode, 3, 1, 16),
      mFilterMode(kPIDWipeTextureFilterMode, 0, 0, 2),
      mLengthA(kPIDWipeTextureLengthA, 5, 1, 32),
      mLengthB(kPIDWipeTextureLengthB, 0, 0, 3),
      mMixRatio(mPathGroup, kPIDWipeTextureMixRatio, 0.2f, 0.0f, 1.0f),
      mSource(kPIDWipeTextureSource, 179, 1, 255)
{
    // Wrapping is turned on only for these two, whose ranges are 0 to 2 and 0 to 3.
    mFilterMode.setWrap(true);
    mLengthB.setWrap(true);
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // Runs in the body because the parameters must exist before their addresses go to the
    // registry.
    forEachParam([&](CParam& p) { mRegistry.registerObj(ownerDID, &p, this); });
}

CFrFeatureBkgdWipeGen::~CFrFeatureBkgdWipeGen()
{
    forEachParam([&](CParam& p) { mRegistry.unregisterObj(p.getPID(), getDID()); });
}

// A new parameter has to be added to this list and to kNumParams, which covers registering and
// unregistering together. The template's body is here, so only code in this source file can
// instantiate it.
template <class Visit>
void CFrFeatureBkgdWipeGen::forEachParam(Visit&& visit)
{
    CParam* const params[kNumParams] = {&mRotationOn, &mRotationAngle, &mTextureOn, &mHStretch, &mVMode,
                                        &mFilterMode, &mLengthA,       &mLengthB,   &mMixRatio, &mSource};
    for (CParam* p : params) visit(*p);
}

void CFrFeatureBkgdWipeGen::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFeatureBkgdWipeGen::readRegisterXml(CNVXmlNodeRef element) { kMembers.loadXml(*this, element); }

void CFrFeatureBkgdWipeGen::writeText(std::ostream& out)
{
    // The flag stays set on the caller's stream after the return, so later bools written there
    // also come out as words.
    out << std::boolalpha;
    kMembers.writeText(*this, out);
}

// Succeeds only if the table read its rows and the stream has not failed; reaching the end of
// input alone is no failure.
bool CFrFeatureBkgdWipeGen::readText(std::istream& in) { return kMembers.readText(*this, in) && !in.fail(); }

void CFrFeatureBkgdWipeGen::attachRegisters(CEMemPageStore& pages) { kMembers.attach(*this, pages); }
