/*
 * Keeps a rectangle as four edges and derives its centre and size from them. Panel sets enter
 * through setAbs or setRel and meet in moveEdges, which changes edges and then brings the two
 * positioners and the size into line. Register recalls, swaps, XML, text and source memories write
 * the edges directly, so those paths end in recompute. The edges are the authority: whatever
 * changes them must refresh the derived values afterwards. The selected aspect sets the ranges and
 * the format sets the size factor.
 */
#include "features/subfeatures/FrFBoxGen.h"

#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"
#include "nv/PISetData.h"

namespace {

using B = CFrFBoxGen;
constexpr uint16_t kPathIndex = 13;
// Limits on either side of the screen centre: an edge runs from minus to plus the value for its
// axis. The 16:9 limits are 4 and 3 times the 4:3 ones, which the conversion factors below must
// match.
constexpr float kHoriz43 = 16.0f, kVert43 = 12.0f, kHoriz169 = 64.0f, kVert169 = 36.0f;
constexpr float kToWideX = 4.0f, kToWideY = 3.0f, kToNarrowX = 0.25f, kToNarrowY = 0.33333334f;
constexpr float kHalf = 0.5f;

// The numbers are row positions in kMembers, where row 0 is the path group. The XML reader needs
// the two groups apart because it recomputes between them.
constexpr CSubFeatureOrder<B::kNumRegMembers> kEdges{4, {1, 2, 3, 4}};
constexpr CSubFeatureOrder<B::kNumRegMembers> kPathOnly{1, {0}};

float magnitude(float v) { return v <= 0.0f ? -v : v; }

}  // namespace

// The number lists after the rows refer to rows by position, as do kEdges and kPathOnly, so moving
// a row means renumbering all of them.
const CSubFeatureTable<B, B::kNumRegMembers> B::kMembers = {
    {{
        subfeature::object<&B::mPathGroup>(),
        subfeature::value<CDRegIntrpTag, &B::mLeft>(),
        subfeature::value<CDRegIntrpTag, &B::mRight>(),
        subfeature::value<CDRegIntrpTag, &B::mBottom>(),
        subfeature::value<CDRegIntrpTag, &B::mTop>(),
    }},
    {5, {1, 2, 3, 4, 0}},
    {5, {1, 2, 3, 4, 0}},
    {5, {0, 1, 2, 3, 4}},
};

// The path group is handed to the constructors of the edges, so it has to be declared, and thereby
// built, before them.
CFrFBoxGen::CFrFBoxGen(const CDeviceID& keyerDID, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFBoxGen", "BoxGen", keyerDID, CFrameID()),
      mRegistry(registry),
      mResourceMgr(resourceMgr),
      mPathGroup(CDeviceID::makeKeyerPathID(keyerDID, kPathIndex), resourceMgr, registry, 0, -32768, 32767),
      mLeft(mPathGroup, kPIDMaskGenMaskBoxMaskLeft, -1.0f, -kHoriz43, kHoriz43, -3.0f, -kHoriz169, kHoriz169, false),
      mRight(mPathGroup, kPIDMaskGenMaskBoxMaskRight, 1.0f, -kHoriz43, kHoriz43, 3.0f, -kHoriz169, kHoriz169, false),
      mBottom(mPathGroup, kPIDMaskGenMaskBoxMaskBottom, -1.0f, -kVert43, kVert43, -3.0f, -kVert169, kVert169, false),
      mTop(mPathGroup, kPIDMaskGenMaskBoxMaskTop, 1.0f, -kVert43, kVert43, 3.0f, -kVert169, kVert169, false),
      mHorzPositioner(kPIDBoxGenHorzPositioner, kParamTypeScreenUnit, 0.0f, -kHoriz43, kHoriz43, 0.0f, -kHoriz169,
                      kHoriz169),
      mVertPositioner(kPIDBoxGenVertPositioner, kParamTypeScreenUnit, 0.0f, -kVert43, kVert43, 0.0f, -kVert169,
                      kVert169),
      mBoxSize(kPIDMaskGenMaskBoxSize, kParamTypePercent, 0.005f, 0.0f, 1.0f, 0.0f, 0.0f, 16.0f)
{
    // The member list is filled before it is handed to the base, whose register operations work
    // through it. The parameters are registered last, when edges, centre and size already agree.
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    changeAspectRatio(1, 2);
    recompute();
    for (CParam* p : std::initializer_list<CParam*>{&mLeft, &mRight, &mTop, &mBottom, &mHorzPositioner,
                                                    &mVertPositioner, &mBoxSize}) {
        mRegistry.registerFeatureObj(keyerDID, p, this);
    }
}

CFrFBoxGen::~CFrFBoxGen()
{
    // These must be the same seven parameters the constructor registered, or the registry would
    // keep a pointer to a destroyed member.
    for (uint16_t pid : {kPIDMaskGenMaskBoxMaskLeft, kPIDMaskGenMaskBoxMaskRight, kPIDMaskGenMaskBoxMaskTop,
                         kPIDMaskGenMaskBoxMaskBottom, kPIDBoxGenHorzPositioner, kPIDBoxGenVertPositioner,
                         kPIDMaskGenMaskBoxSize}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

// The new ranges are selected before any value is written, because a set clamps to the present
// range: a right edge of 10 in 4:3 becomes 40 in 16:9, which the old limit of 16 would cut.
void CFrFBoxGen::changeAspectRatio(int16_t format, int16_t changeType)
{
    const bool wide = format == 1;
    const uint16_t aspect = wide ? kAspectRatio16X9 : kAspectRatio4X3;
    for (CDRegIntrpParamScreenUnit* edge : {&mLeft, &mRight, &mBottom, &mTop}) edge->selectAspect(aspect);
    mHorzPositioner.selectAspect(aspect);
    mVertPositioner.selectAspect(aspect);
    mFormat = format;
    switch (changeType) {
    case 0:
        break;
    case 1: {
        // The factors depend on the new format alone, not on the one being left, so type 1 suits a
        // real change of format; repeating it would scale the box again.
        const float fx = wide ? kToWideX : kToNarrowX, fy = wide ? kToWideY : kToNarrowY;
        mLeft.set(mLeft.get() * fx);
        mRight.set(mRight.get() * fx);
        mTop.set(mTop.get() * fy);
        mBottom.set(mBottom.get() * fy);
        mHorzPositioner.set(mHorzPositioner.get() * fx);
        mVertPositioner.set(mVertPositioner.get() * fy);
        updateBoxSize();
        break;
    }
    case 2:
        mLeft.set(mLeft.getFactoryDefault());
        mRight.set(mRight.getFactoryDefault());
        mTop.set(mTop.getFactoryDefault());
        mBottom.set(mBottom.getFactoryDefault());
        mHorzPositioner.set(mHorzPositioner.getFactoryDefault());
        mVertPositioner.set(mVertPositioner.getFactoryDefault());
        updateBoxSize();
        break;
    default:
        std::cout << "CFrFBoxGen::changeAspectRatio(): illegal aspect ratio change type '" << changeType << "'!"
                  << std::endl;
        break;
    }
}

void CFrFBoxGen::updateBoxSize()
{
    // The factors are 1/48 and 1/576, so a box keeps its size through a conversion: 4 by 3 units
    // in 4:3 gives 12/48 = 0.25, and the same box as 16 by 9 units gives 144/576 = 0.25.
    // Magnitudes are taken because edges may have crossed.
    const float k = mFormat == 0 ? kSizeFactor43 : kSizeFactor169;
    mBoxSize.set(magnitude(mTop.get() - mBottom.get()) * magnitude(mRight.get() - mLeft.get()) * k);
}

void CFrFBoxGen::recompute()
{
    mHorzPositioner.set((mLeft.get() + mRight.get()) * kHalf);
    mVertPositioner.set((mBottom.get() + mTop.get()) * kHalf);
    updateBoxSize();
}

uint16_t CFrFBoxGen::setAbs(CPISetData* setData)
{
    moveEdges(setData, false);
    return 0;
}

uint16_t CFrFBoxGen::setRel(CPISetData* setData)
{
    moveEdges(setData, true);
    return 0;
}

void CFrFBoxGen::moveEdges(CPISetData* setData, bool relative)
{
    // A null set is dropped here, so both callers may pass their argument on unchecked.
    if (setData == nullptr) return;
    auto apply = [&](CParam& param) {
        if (relative) {
            param.setRel(setData);
        } else {
            param.setAbs(setData);
        }
    };
    switch (setData->getPID()) {
    case kPIDMaskGenMaskBoxMaskLeft:
    case kPIDMaskGenMaskBoxMaskRight:
        apply(setData->getPID() == kPIDMaskGenMaskBoxMaskLeft ? mLeft : mRight);
        // Only the centre of the moved axis is refreshed; the other axis has not changed, while
        // the size depends on both.
        updateBoxSize();
        mHorzPositioner.set((mLeft.get() + mRight.get()) * kHalf);
        break;
    case kPIDMaskGenMaskBoxMaskTop:
    case kPIDMaskGenMaskBoxMaskBottom:
        apply(setData->getPID() == kPIDMaskGenMaskBoxMaskTop ? mTop : mBottom);
        updateBoxSize();
        mVertPositioner.set((mBottom.get() + mTop.get()) * kHalf);
        break;
    case kPIDBoxGenHorzPositioner: {
        const float before = mHorzPositioner.get();
        apply(mHorzPositioner);
        // The edges move by what the positioner really moved after its own clamping, not by what
        // was asked. With edges 2 and 6 the centre is 4; setting it to 10 gives a difference of 6
        // and edges 8 and 12.
        const float d = mHorzPositioner.get() - before;
        mRight.set(mRight.get() + d);
        mLeft.set(mLeft.get() + d);
        // The edges may have clamped: centre and size follow what they are.
        recompute();
        break;
    }
    case kPIDBoxGenVertPositioner: {
        const float before = mVertPositioner.get();
        apply(mVertPositioner);
        const float d = mVertPositioner.get() - before;
        mTop.set(mTop.get() + d);
        mBottom.set(mBottom.get() + d);
        recompute();
        break;
    }
    case kPIDMaskGenMaskBoxSize: {
        // One number does not fix both width and height, so an absolute size changes nothing. A
        // relative one moves every edge outward by d: edges at 3 and -3 with d = 0.5 go to 3.5 and
        // -3.5, and the size follows as 49/576, about 0.085. A negative d shrinks the box.
        if (!relative) break;
        const float d = setData->getFloat();
        mTop.set(mTop.get() + d);
        mRight.set(mRight.get() + d);
        mLeft.set(mLeft.get() - d);
        mBottom.set(mBottom.get() - d);
        recompute();
        break;
    }
    default:
        break;
    }
}

// ---- register operations ----

void CFrFBoxGen::recallFromScratch() { recallRegister(CEMemReg{kRegScratch, 0}); }

void CFrFBoxGen::recallFromRequest(const CEMemRecallRequest& request)
{
    CRegMemberList::recallFromRequest(request);
    recompute();
}

void CFrFBoxGen::recallRegister(const CEMemReg& reg)
{
    // The base writes the edges without passing through moveEdges, so centre and size are stale
    // until recompute has run. The other overrides here follow the same order.
    CRegMemberList::recallRegister(reg);
    recompute();
}

void CFrFBoxGen::swapWithUserDefault(const CEMemReg& reg)
{
    CRegMemberList::swapWithUserDefault(reg);
    recompute();
}

void CFrFBoxGen::swapCurrentWithUserDefault()
{
    CRegMemberList::swapCurrentWithUserDefault();
    recompute();
}

void CFrFBoxGen::workingBuffer(int mode)
{
    CRegMemberList::workingBuffer(mode);
    recompute();
}

// ---- register XML and text ----

void CFrFBoxGen::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFBoxGen::readRegisterXml(CNVXmlNodeRef element)
{
    for (uint8_t i = 0; i < kEdges.mCount; ++i) kMembers.mRows[kEdges.mRow[i]].mLoadXml(*this, element);
    recompute();
    for (uint8_t i = 0; i < kPathOnly.mCount; ++i) kMembers.mRows[kPathOnly.mRow[i]].mLoadXml(*this, element);
}

void CFrFBoxGen::writeText(std::ostream& out) { kMembers.writeText(*this, out); }

bool CFrFBoxGen::readText(std::istream& in)
{
    // The recompute is not conditional on success, since a read that fails midway may already have
    // changed some edges.
    const bool good = kMembers.readText(*this, in);
    recompute();
    return good && !in.fail();
}

// ---- source memories ----

bool CFrFBoxGen::captureState(BOX_GEN_STATE& state) const
{
    state.mLeft = mLeft.get();
    state.mRight = mRight.get();
    state.mBottom = mBottom.get();
    state.mTop = mTop.get();
    return true;
}

bool CFrFBoxGen::applyState(const BOX_GEN_STATE& state)
{
    // The state holds no format, so its numbers are taken in the units of the present one and
    // clamped to its ranges.
    mLeft.set(state.mLeft);
    mRight.set(state.mRight);
    mBottom.set(state.mBottom);
    mTop.set(state.mTop);
    recompute();
    return true;
}

void CFrFBoxGen::attachRegisters(CEMemPageStore& pages) { kMembers.attach(*this, pages); }
