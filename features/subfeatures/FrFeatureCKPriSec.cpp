/*
 * Holds the five suppression values of one chroma keyer channel and moves them between registers,
 * XML, text and state records. The constructor lists the path group and the values for the base's
 * register operations and enters the values in the registry; the destructor removes them. XML and
 * text put the values first and the path group last, unlike the register list, which starts with
 * the path group. Each writer has a reader that must keep the same order.
 */
#include "features/subfeatures/FrFeatureCKPriSec.h"

#include "emem/AdtParam.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemPage.h"
#include "features/subfeatures/PriSecState.h"

namespace {

constexpr float kHueMax = 360.0f, kHueDefault = 230.0f;
constexpr float kPrimaryChromaMax = 2.0f, kSecondaryChromaMax = 0.5f;

}  // namespace

CFrFeatureCKPriSec::CFrFeatureCKPriSec(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrSubFeature("CFrFeatureCKPriSec", "ChromaKeyPriSec", did, fid),
      mRegistry(registry),
      mPathGroup(did, nullptr, registry, 0, -32768, 32767),
      mHue(mPathGroup, kPIDCKPriSecSuppressHue, kHueDefault, 0.0f, kHueMax),
      mChroma(mPathGroup, kPIDCKPriSecSuppressChroma, 0.6f, 0.0f, kPrimaryChromaMax),
      mLuma(mPathGroup, kPIDCKPriSecSuppressLuma, 0.5f, 0.0f, 1.0f),
      mSelectivity(mPathGroup, kPIDCKPriSecSuppressSelectivity, 0.2f, 0.0f, 1.0f),
      mAuxHue(kPIDCKPriSecSuppressAuxHue, kHueDefault, 0.0f, kHueMax),
      mRegMembers{&mPathGroup, &mHue, &mChroma, &mLuma, &mSelectivity, &mAuxHue}
{
    // The array holds pointers to members of this object, in register order.
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    for (CParam* p : std::initializer_list<CParam*>{&mHue, &mSelectivity, &mLuma, &mChroma, &mAuxHue}) {
        registry.registerObj(did, p, this);
    }
    // Built with 0.6, the secondary's limit comes afterwards: its current
    // value stays 0.6 until first set.
    if (((did.getIDValue() >> 8) & 0xFu) == 1) {
        // The channel number is bits 8-11 of the identifier: an identifier value ending in 0x100
        // gives 1, the secondary, and one ending in 0x000 gives 0, which keeps the limit of 2.0.
        mChroma.setRange(0.0f, kSecondaryChromaMax);
    }
}

CFrFeatureCKPriSec::~CFrFeatureCKPriSec()
{
    // The same five numbers as in the constructor; a parameter added there needs its entry here,
    // or the registry keeps a pointer to a destroyed object.
    for (uint16_t pid : {kPIDCKPriSecSuppressHue, kPIDCKPriSecSuppressSelectivity, kPIDCKPriSecSuppressLuma,
                         kPIDCKPriSecSuppressChroma, kPIDCKPriSecSuppressAuxHue}) {
        mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
    }
}

uint32_t CFrFeatureCKPriSec::processMsg(CFrameMsg& msg)
{
    return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{});
}

void CFrFeatureCKPriSec::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegIntrpTag>(element, mHue);
    saveRegParam<CRegIntrpTag>(element, mChroma);
    saveRegParam<CRegIntrpTag>(element, mLuma);
    saveRegParam<CRegIntrpTag>(element, mSelectivity);
    saveRegParam<CRegIntrpTag>(element, mAuxHue);
    // The path group follows the values as an element of its own; readRegisterXml loads in the
    // same sequence.
    saveObjNode(element, mPathGroup);
}

void CFrFeatureCKPriSec::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegIntrpTag>(element, mHue);
    loadRegParam<CRegIntrpTag>(element, mChroma);
    loadRegParam<CRegIntrpTag>(element, mLuma);
    loadRegParam<CRegIntrpTag>(element, mSelectivity);
    loadRegParam<CRegIntrpTag>(element, mAuxHue);
    loadObjNode(element, mPathGroup);
}

void CFrFeatureCKPriSec::writeText(std::ostream& out)
{
    writeParamValue(out, mHue) << '\t';
    writeParamValue(out, mChroma) << '\t';
    writeParamValue(out, mLuma) << '\t';
    writeParamValue(out, mSelectivity) << '\t';
    writeParamValue(out, mAuxHue) << '\n';
    // The line feed after the auxiliary hue ends the value line, and the path group's section
    // starts on a new one.
    copySwapSave(out, CopySwapItem{&mPathGroup});
}

bool CFrFeatureCKPriSec::readText(std::istream& in)
{
    // The chain stops at the first value that cannot be read, so the members after it are not
    // read. The order is that of writeText.
    return readStateValue(in, mHue) && readStateValue(in, mChroma) && readStateValue(in, mLuma) &&
           readStateValue(in, mSelectivity) && readStateValue(in, mAuxHue) &&
           !copySwapLoad(in, CopySwapItem{&mPathGroup}).fail();
}

void CFrFeatureCKPriSec::captureState(PriSecState& state) const
{
    state.mSupHue = mHue.get();
    state.mSupChroma = mChroma.get();
    state.mSupLuma = mLuma.get();
    state.mSupSelect = mSelectivity.get();
    state.mSupAuxHue = mAuxHue.get();
}

void CFrFeatureCKPriSec::applyState(const PriSecState& state)
{
    // Goes through set() for each value instead of writing the fields.
    mHue.set(state.mSupHue);
    mChroma.set(state.mSupChroma);
    mLuma.set(state.mSupLuma);
    mSelectivity.set(state.mSupSelect);
    mAuxHue.set(state.mSupAuxHue);
}

void CFrFeatureCKPriSec::attachRegisterParams(CEMemPageStore& pages)
{
    for (CRegIntrpParamTemplateB<float>* p :
         std::initializer_list<CRegIntrpParamTemplateB<float>*>{&mHue, &mChroma, &mLuma, &mSelectivity, &mAuxHue}) {
        p->attach(pages);
    }
}
