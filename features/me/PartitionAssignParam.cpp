/*
 * Wraps the generic register operations so that the owning M/E refreshes its state after them.
 * Absolute, detent, default and toggle sets pass through unlessBusy, which turns them away while
 * the M/E's E-MEM is busy; relative sets, recalls, swaps and working-buffer calls skip that test.
 * Until an owner is set, isBusy answers false and refresh does nothing.
 */
#include "features/me/PartitionAssignParam.h"

#include "api/cpi/PIDDictionary.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"

namespace {

constexpr uint16_t kRefusedBusy = 0xFFFF;

}  // namespace

CPartitionAssignParam::CPartitionAssignParam(uint16_t pid, bool readOnly, int16_t def, int16_t minimum,
                                             int16_t maximum)
    : CRegParamTemplateC<int16_t>(pid, readOnly, def, minimum, maximum)
{
    mValueType = kParamTypeState;
    mWrap = 1;
    CMemoryCheck::countShort104B(sizeof *this);
}

bool CPartitionAssignParam::isBusy() const
{
    return mOwnerME != nullptr && mOwnerME->isEMemBusy();
}

void CPartitionAssignParam::refresh()
{
    if (mOwnerME != nullptr) {
        mOwnerME->refreshMEState();
    }
}

template <class Operation>
uint16_t CPartitionAssignParam::unlessBusy(Operation&& operation)
{
    if (isBusy()) {
        return kRefusedBusy;
    }
    // The refresh must follow the operation so that the M/E sees the new value; it runs whatever
    // result code the operation gives.
    const uint16_t result = operation();
    refresh();
    return result;
}

uint16_t CPartitionAssignParam::setAbs(CPISetData* setData)
{
    return unlessBusy([&] { return CRegParamTemplateC<int16_t>::setAbs(setData); });
}

uint16_t CPartitionAssignParam::setDetent(CPISetData* setData)
{
    // The generic detent of a class without a step is its factory-default
    // set, which refreshes (once).
    if (getDetentStep() == 0.0f) {
        // Called outside unlessBusy because setToFactoryDefault makes its own busy test and
        // refresh; wrapping it would refresh twice.
        return setToFactoryDefault(setData);
    }
    return unlessBusy([&] { return CRegParamTemplateC<int16_t>::setDetent(setData); });
}

uint16_t CPartitionAssignParam::setToFactoryDefault(CPISetData* setData)
{
    return unlessBusy([&] { return CRegParamTemplateC<int16_t>::setToFactoryDefault(setData); });
}

uint16_t CPartitionAssignParam::setToggle(CPISetData* setData)
{
    return unlessBusy([&] { return CRegParamTemplateC<int16_t>::setToggle(setData); });
}

uint16_t CPartitionAssignParam::setRel(CPISetData* setData)
{
    const uint16_t result = CRegParamTemplateC<int16_t>::setRel(setData);
    refresh();
    return result;
}

void CPartitionAssignParam::recallRegister(const CEMemReg& reg)
{
    const int16_t before = mCurrent;
    CRegParamTemplateC<int16_t>::recallRegister(reg);
    // Recalling 2 over 2 leaves the M/E alone; recalling 2 over 1 refreshes it.
    if (mCurrent != before) {
        refresh();
    }
}

void CPartitionAssignParam::swapCurrentWithUserDefault()
{
    CRegParamTemplateC<int16_t>::swapCurrentWithUserDefault();
    refresh();
}

void CPartitionAssignParam::workingBuffer(int mode)
{
    CRegParamTemplateC<int16_t>::workingBuffer(mode);
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5) {
        refresh();
    }
}
