#include "features/me/KeyerModeParam.h"

#include "features/me/FrFeatureKeyer.h"
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

// The pool's index of the frame-wide chroma-key count.
constexpr int kPoolIndex = 0;

}  // namespace

CKeyerModeParam::CKeyerModeParam(PermissionPool* pool, CFrFeatureKeyer* keyer, uint16_t pid, int16_t def,
                                 int16_t minimum, int16_t maximum)
    : CRegRangeParamTemplate<int16_t>(pid, def, minimum, maximum), mPool(pool), mKeyer(keyer)
{
}

PermissionPool* CKeyerModeParam::getPool() const
{
    if (mPool) return mPool;
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->getChromaKeyPool() : nullptr;
}

void CKeyerModeParam::notifyUse() const
{
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->publishUsedChromaKeyers(kPoolIndex);
}

int16_t CKeyerModeParam::target(int16_t value) const
{
    const int16_t candidate = wraps(value) ? wrapped(value, mCurrent) : value;
    return candidate < mMin ? mMin : (candidate > mMax ? mMax : candidate);
}

CKeyerModeParam::eCheck CKeyerModeParam::poolCheck(int16_t oldMode, int16_t newMode, bool force)
{
    if (oldMode == newMode) return kUnchanged;
    PermissionPool* pool = getPool();
    if (oldMode == kChromaKey) {
        if (pool) {
            pool->release(kPoolIndex);
            notifyUse();
        }
        return kAllowed;
    }
    if (newMode == kChromaKey && pool) {
        if (!pool->acquire(kPoolIndex, force)) return kRefused;
        notifyUse();
    }
    return kAllowed;
}

void CKeyerModeParam::setMode(int16_t mode)
{
    if (poolCheck(mCurrent, target(mode), false) != kAllowed) return;
    if (mKeyer) mKeyer->storeCurrentKeyModeState();
    set(mode);
    if (mKeyer) mKeyer->restoreCurrentKeyModeState(mKeyer->getLastKeySource());
}

uint16_t CKeyerModeParam::setAbs(CPISetData* setData)
{
    if (setData != nullptr) setMode(int16_t(setData->getUInt16()));
    return 0;
}

uint16_t CKeyerModeParam::setToFactoryDefault(CPISetData* setData)
{
    if (poolCheck(mCurrent, target(mFactoryDefault), false) != kAllowed) return 0;
    if (mKeyer) mKeyer->storeCurrentKeyModeState();
    const uint16_t result = CRegRangeParamTemplate<int16_t>::setToFactoryDefault(setData);
    if (mKeyer) mKeyer->restoreCurrentKeyModeState(mKeyer->getLastKeySource());
    return result;
}

void CKeyerModeParam::setInitialValue(int16_t mode)
{
    set(mode);
    if (mKeyer) mKeyer->storeCurrentKeyModeState();
}

void CKeyerModeParam::recallFromRequest(const CEMemRecallRequest& request)
{
    int16_t next = mCurrent;
    if (!(mHonoursLeave && request.mLeave)) {
        if (!request.mTransition) {
            next = registerValue(request.mSource);
        } else if (request.mCut1 || request.mCut2) {
            next = registerValue(request.mTarget);
        }
    }
    if (poolCheck(mCurrent, next, true) == kAllowed) CRegRangeParamTemplate<int16_t>::recallFromRequest(request);
}

void CKeyerModeParam::recallRegister(const CEMemReg& reg)
{
    if (poolCheck(mCurrent, registerValue(reg), true) == kAllowed)
        CRegRangeParamTemplate<int16_t>::recallRegister(reg);
}

void CKeyerModeParam::swapCurrentWithUserDefault()
{
    if (poolCheck(mCurrent, registerValue(gEMemRegUserDefault), false) == kAllowed)
        CRegRangeParamTemplate<int16_t>::swapCurrentWithUserDefault();
}

void CKeyerModeParam::workingBuffer(int code)
{
    switch (code) {
        case 0:
        case 1:
            CRegRangeParamTemplate<int16_t>::workingBuffer(code);
            return;
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
            // Checked against the value made live, so that the count follows
            // the mode.
            if (poolCheck(mCurrent, target(registerValue(gEMemRegWorkingBuffer)), false) != kRefused)
                CRegRangeParamTemplate<int16_t>::workingBuffer(code);
            return;
        default:
            return;
    }
}

void CKeyerModeParam::assignSuitePool()
{
    if (mCurrent != kChromaKey) return;
    PermissionPool* pool = getPool();
    if (!pool) return;
    if (pool->acquire(kPoolIndex, false)) {
        notifyUse();
    } else {
        set(mFactoryDefault);
    }
}

void CKeyerModeParam::releaseSuitePool()
{
    if (mCurrent != kChromaKey) return;
    PermissionPool* pool = getPool();
    if (!pool) return;
    pool->release(kPoolIndex);
    notifyUse();
}
