/*
 * Keeps a keyer's borderline values together with the keyframe path group that three of them are
 * interpolated on. One member table, kMembers, drives register operations, register XML, copy/swap
 * text and the attachment to the page store, so those methods only hand themselves to it. The
 * constructor fills the register list from that table and enters the four values in the keyer's
 * registry; the destructor takes them out again. captureState and applyState go past the table and
 * move size, opacity and angle straight to and from a state record.
 */
#include "features/subfeatures/FrFeatureBorderline.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/KeyerState.h"

namespace {

constexpr uint16_t kBorderlinePath = 12;

// Positions in the first list of kMembers; the three order lists below refer to members by these
// numbers, so a member moved there must move here too.
enum eRow : uint8_t { kRowPath, kRowSize, kRowOpacity, kRowAngle, kRowType };

}  // namespace

const CSubFeatureTable<CFrFeatureBorderline, CFrFeatureBorderline::kNumRegMembers> CFrFeatureBorderline::kMembers = {
    {{
        subfeature::object<&CFrFeatureBorderline::mPathGroup, true>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureBorderline::mSize>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureBorderline::mOpacity>(),
        subfeature::value<CRegIntrpTag, &CFrFeatureBorderline::mAngle>(),
        subfeature::value<CRegParamTag, &CFrFeatureBorderline::mKeyBorderType>(),
    }},
    {5, {kRowSize, kRowOpacity, kRowAngle, kRowType, kRowPath}},
    {5, {kRowSize, kRowOpacity, kRowAngle, kRowType, kRowPath}},
    {5, {kRowPath, kRowSize, kRowOpacity, kRowAngle, kRowType}},
};

CFrFeatureBorderline::CFrFeatureBorderline(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFeatureBorderline", "BLine", did, CFrameID()),
      mRegistry(registry),
      mPathGroup(CDeviceID::makeKeyerPathID(did, kBorderlinePath), resourceMgr, registry, 0, -32768, 32767),
      mOpacity(mPathGroup, kPIDBorderlineOpacity, 1.0f, 0.0f, 1.0f),
      mSize(mPathGroup, kPIDBorderlineSize, 0.25f, 0.0f, 1.0f),
      mKeyBorderType(kPIDBorderlineKeyBorderType, 0, -32768, 32767),
      mAngle(mPathGroup, kPIDBorderlineAngle, 0.0f, 0.0f, 360.0f)
{
    // mRegMembers is filled before its address is handed to the base, which then works on this
    // array.
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mOpacity, this);
    mRegistry.registerObj(did, &mSize, this);
    mRegistry.registerObj(did, &mKeyBorderType, this);
    mRegistry.registerObj(did, &mAngle, this);
}

CFrFeatureBorderline::~CFrFeatureBorderline()
{
    // Entries are removed by parameter number and keyer identifier, while the parameters they
    // refer to still exist.
    for (uint16_t pid : {kPIDBorderlineOpacity, kPIDBorderlineSize, kPIDBorderlineKeyBorderType,
                         kPIDBorderlineAngle}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFeatureBorderline::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFeatureBorderline::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

void CFrFeatureBorderline::writeText(std::ostream& out)
{
    kMembers.writeText(*this, out);
}

bool CFrFeatureBorderline::readText(std::istream& in)
{
    // The stream is checked as well, so a failure that shows only in its state also makes the read
    // fail.
    return kMembers.readText(*this, in) && !in.fail();
}

void CFrFeatureBorderline::captureState(BdrLineState& state) const
{
    state.mSize = mSize.get();
    state.mOpacity = mOpacity.get();
    state.mAngle = mAngle.get();
}

void CFrFeatureBorderline::applyState(const BdrLineState& state)
{
    mOpacity.set(state.mOpacity);
    mSize.set(state.mSize);
    mAngle.set(state.mAngle);
}

void CFrFeatureBorderline::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
