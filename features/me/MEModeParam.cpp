/*
 * Keeps the M/E's mode as a parameter with a value per register, and makes the M/E follow when it
 * changes. Sets are turned away while the E-MEM is busy or the mode is not allowed; recalls test
 * only whether it is allowed. The value is stored first, then the M/E selects its mode object,
 * runs the side effects and refreshes its state.
 */
#include "features/me/MEModeParam.h"

#include "api/cpi/PIDs.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

CMEModeParam::CMEModeParam(CFrFeatureME* me, ResourceMgr* resourceMgr, uint32_t did)
    : CRegParamTemplateC<int16_t>(kPIDMEMode, false, 0, 0, 4), mME(me), mResourceMgr(resourceMgr), mDID(did)
{
    mValueType = kParamTypeState;
    CMemoryCheck::countShort104B(sizeof *this);
}

void CMEModeParam::followMode()
{
    mME->selectModeObject();
    mME->modeSideEffects();
    mME->refreshMEState();
}

uint16_t CMEModeParam::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    const int16_t value = int16_t(setData->getUInt16());
    if (!mME->isModeAllowed(value) || mME->isEMemBusy()) return kRefused;
    const uint16_t result = CRegParamTemplateC<int16_t>::setAbs(setData);
    // Runs whatever the base class answered, even if it stored nothing.
    followMode();
    return result;
}

uint16_t CMEModeParam::setToFactoryDefault(CPISetData* setData)
{
    if (mME->isEMemBusy()) return kRefused;
    const uint16_t result = CRegParamTemplateC<int16_t>::setToFactoryDefault(setData);
    followMode();
    return result;
}

uint16_t CMEModeParam::setRel(CPISetData*) { return kRefused; }
uint16_t CMEModeParam::setDetent(CPISetData*) { return kRefused; }
uint16_t CMEModeParam::setToggle(CPISetData*) { return kRefused; }

void CMEModeParam::changeChecked(int16_t value)
{
    if (!mME->isModeAllowed(value) || mME->isEMemBusy()) return;
    set(value);
    followMode();
}

// The range shrinks to one value, but the switch goes through changeChecked, so its mode and busy
// tests still apply.
void CMEModeParam::fixToSplit()
{
    mMin = kSplit;
    mMax = kSplit;
    setReadOnly();
    changeChecked(kSplit);
    setDefault(kSplit);
}

void CMEModeParam::recallModeFromRequest(const CEMemRecallRequest& request)
{
    const int16_t old = mCurrent;
    if (!request.mTransition) {
        mCurrent = registerValue(request.mSource);
    } else if (request.mCut1 || request.mCut2) {
        mCurrent = registerValue(request.mTarget);
    }
    clearSetState();
    if (!mME->isModeAllowed(mCurrent)) {
        mCurrent = old;
        return;
    }
    mME->selectModeObject();
    mME->modeSideEffects();
    mME->refreshMEState();
}

// True only when the mode changed: a refused or an equal value answers false, the equal one after
// selecting the mode object again.
bool CMEModeParam::recallMode(const CEMemReg& reg)
{
    const int16_t value = registerValue(reg);
    if (!mME->isModeAllowed(value)) return false;
    const int16_t old = mCurrent;
    mCurrent = value;
    if (reg.mRegister == kRegScratch) {
        ++mSetCount;
    } else {
        clearSetState();
    }
    mME->selectModeObject();
    if (value == old) return false;
    mME->modeSideEffects();
    mME->refreshMEState();
    return true;
}

void CMEModeParam::swapModeWithUserDefault()
{
    const int16_t value = mCurrent;
    mCurrent = registerValue(gEMemRegUserDefault);
    setRegisterValue(gEMemRegUserDefault, value);
    clearSetState();
    followMode();
}

void CMEModeParam::modeWorkingBuffer(int kind)
{
    if (kind != 0 && kind != 1 && kind != 2 && kind != 5) return;
    // Tested before any write, so a refused load leaves the user default untouched.
    if ((kind == 2 || kind == 5) && !mME->isModeAllowed(registerValue(gEMemRegWorkingBuffer))) return;
    // Saves the mode being replaced: with 1 current and 3 in the buffer, kind 2 leaves 1 here and
    // makes 3 current.
    setRegisterValue(gEMemRegUserDefault, mCurrent);
    if (kind == 0) {
        setRegisterValue(gEMemRegWorkingBuffer, mFactoryDefault);
    } else if (kind == 1) {
        setRegisterValue(gEMemRegWorkingBuffer, mCurrent);
    } else {
        mCurrent = constrain(registerValue(gEMemRegWorkingBuffer));
        ++mSetCount;
        followMode();
    }
}
