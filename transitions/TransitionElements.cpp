/*
 * Keeps the transition elements, the key priority lists and the ramp rate in register parameters,
 * and gives the two feature classes their XML and text forms. A feature object registers its
 * parameter with the ObjMap when built and takes it out when destroyed. The element mask is
 * separate atomic state that goes into neither form. The rate parameter runs the base operation
 * first, then refreshes its latched copy from the value the base holds.
 */
#include "transitions/TransitionElements.h"

#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "emem/MemoryCheck.h"

namespace {

// keyers[i] goes into the 4 bits at 4 * i, so the first keyer ends up in the lowest digit:
// {0,1,2,3,4,5} gives 0x543210 and {5,4,3,2,1,0} gives 0x012345.
uint32_t priorityWord(const uint32_t (&keyers)[CPriorityKeyList::kNumLayers])
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < CPriorityKeyList::kNumLayers; ++i) word |= (keyers[i] & 0xFu) << (4 * i);
    return word;
}

// The one value of the state text, then a line end.
template <class P>
void writeOneValue(std::ostream& out, P& param)
{
    writeParamValue(out, param) << '\n';
}

}  // namespace

CRegParamU16Leaf::CRegParamU16Leaf(uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum)
    : CRegParamTemplate<uint16_t>(pid, false, def, minimum, maximum)
{
    mValueType = kParamTypeUInt16;
    CMemoryCheck::count(CMemoryCheck::kUShortStep, sizeof *this);
}

CRegParamU32Leaf::CRegParamU32Leaf(uint16_t pid, uint32_t def, uint32_t minimum, uint32_t maximum)
    : CRegParamLinkedTemplate<uint32_t>(pid, false, def, minimum, maximum)
{
    mValueType = kParamTypeUInt32;
}

// ---- transition elements ----

CMETransitionElements::CMETransitionElements(const CDeviceID& did, ResourceMgr*, ObjMap& registry)
    : CFrFeatureBase(did),
      CRegFeatureIface(did, "TransElements"),
      mElements(kPIDTransitionElements, kBkgdBit, 1, kValueBits),
      mRegistry(registry)
{
    mName = "CMETransitionElements";
    mRegistry.registerObj(did, &mElements, this);
}

CMETransitionElements::~CMETransitionElements()
{
    mRegistry.unregisterObj(kPIDTransitionElements, CFrFeatureBase::mDID);
}

uint16_t CMETransitionElements::keyBit(uint32_t k)
{
    // A table and not a shift, because bits 5 and 6 are no keys: 1 << (k + 1) for k = 4 would give
    // 0x020, the key priority bit.
    static const uint16_t kBits[6] = {0x002, 0x004, 0x008, 0x010, 0x080, 0x100};
    return k < 6 ? kBits[k] : 0;
}

// The mask starts at 0xFFFF, where it hides nothing. Turning 0x002 off makes it 0xFFFD, and stored
// elements 0x003 then answer masked questions as 0x001; the stored value stays 0x003.
void CMETransitionElements::setElementMask(bool on, uint16_t bits)
{
    if (on) {
        mMask.fetch_or(bits, std::memory_order_relaxed);
    } else {
        mMask.fetch_and(uint16_t(~bits), std::memory_order_relaxed);
    }
}

void CMETransitionElements::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegParamTag>(element, mElements);
}

void CMETransitionElements::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(element, mElements);
}

void CMETransitionElements::writeText(std::ostream& out) { writeOneValue(out, mElements); }

bool CMETransitionElements::readText(std::istream& in) { return readStateValue(in, mElements); }

// ---- key priority lists ----

CPriorityKeyList::CPriorityKeyList(const CDeviceID& did, ResourceMgr*, ObjMap& registry, uint16_t pid,
                                   const uint32_t (&keyers)[kNumLayers])
    : CFrFeatureBase(did),
      CRegFeatureIface(did, "KeyPriority"),
      mPriority(pid, priorityWord(keyers), kMinWord, kMaxWord),
      mRegistry(registry)
{
    mName = "CPriorityKeyList";
    mRegistry.registerObj(did, &mPriority, this);
}

CPriorityKeyList::~CPriorityKeyList() { mRegistry.unregisterObj(mPriority.getPID(), CFrFeatureBase::mDID); }

// Searches from layer 0 upward, so a key stored twice answers its lower layer. With 0x012345, key
// 5 is at layer 0 and key 0 at layer 5.
uint32_t CPriorityKeyList::getLayer(uint32_t key) const
{
    // One read serves the entire search, so a set arriving meanwhile cannot mix two orders.
    const uint32_t word = getWord();
    for (uint32_t i = 0; i < kNumLayers; ++i)
        if (keyAt(word, i) == key) return i;
    std::cout << "CPriorityKeyList::getLayer: key could not be found in position list!" << std::endl;
    return 0;
}

void CPriorityKeyList::writeRegisterXml(CNVXmlNodeRef element) { saveRegParam<CRegParamTag>(element, mPriority); }

void CPriorityKeyList::readRegisterXml(CNVXmlNodeRef element) { loadRegParam<CRegParamTag>(element, mPriority); }

void CPriorityKeyList::writeText(std::ostream& out) { writeOneValue(out, mPriority); }

bool CPriorityKeyList::readText(std::istream& in) { return readStateValue(in, mPriority); }

// ---- rate ----

CRateRegParam::CRateRegParam(uint16_t pid, float def, float minimum, float maximum)
    : CRegRangeParamTemplate<float>(pid, false, def, minimum, maximum), mLatchedRate(def)
{
    mValueType = kParamTypeFloat;
    CMemoryCheck::count(CMemoryCheck::kFloatRanged, sizeof *this);
    mLatchedRate.store(get(), std::memory_order_relaxed);
}

// The base set runs as the argument, thus before latchAfter reads the value. Its result code
// passes through unchanged, and the latch is refreshed whatever the code says.
uint16_t CRateRegParam::setAbs(CPISetData* setData)
{
    return latchAfter(CRegRangeParamTemplate<float>::setAbs(setData));
}

uint16_t CRateRegParam::setRel(CPISetData* setData)
{
    return latchAfter(CRegRangeParamTemplate<float>::setRel(setData));
}

uint16_t CRateRegParam::setDetent(CPISetData* setData)
{
    return latchAfter(CRegRangeParamTemplate<float>::setDetent(setData));
}

uint16_t CRateRegParam::setToFactoryDefault(CPISetData* setData)
{
    return latchAfter(CRegRangeParamTemplate<float>::setToFactoryDefault(setData));
}

uint16_t CRateRegParam::setToggle(CPISetData* setData)
{
    return latchAfter(CRegRangeParamTemplate<float>::setToggle(setData));
}

void CRateRegParam::recallFromRequest(const CEMemRecallRequest& request)
{
    CRegRangeParamTemplate<float>::recallFromRequest(request);
    latchRate();
}

void CRateRegParam::recallRegister(const CEMemReg& reg)
{
    CRegRangeParamTemplate<float>::recallRegister(reg);
    latchRate();
}

// Refreshes the latch, unlike swapWithUserDefault, which this class does not override.
void CRateRegParam::swapCurrentWithUserDefault()
{
    CRegRangeParamTemplate<float>::swapCurrentWithUserDefault();
    latchRate();
}

void CRateRegParam::workingBuffer(int mode)
{
    CRegRangeParamTemplate<float>::workingBuffer(mode);
    latchRate();
}

// ---- key record table ----

CKeyRecordTable::CKeyRecordTable()
{
    for (CRecord*& record : mRecords) record = new CRecord();
}

CKeyRecordTable::~CKeyRecordTable()
{
    // Deletes through the pointers as they stand now. The array is public: exchanging two slots is
    // fine, but the six pointers must stay distinct or a record is deleted twice.
    for (CRecord* record : mRecords) delete record;
}
