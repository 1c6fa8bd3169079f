/*
 * Turns the targets set on several lever copies into smoothed positions and picks at most one
 * lever per field to drive the ramp. Absolute and relative sets only store a target and a
 * countdown; the positions move when updateLevers polls each copy. The same pass then compares
 * every lever with the ramp position to fill the status parameter. Methods ending in Held expect
 * the caller to hold the shared mutex, while their counterparts take it themselves.
 */
#include "transitions/TransLeverArm.h"

#include <cmath>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"
#include "transitions/RampMachines.h"

// ---- one lever ----

uint16_t CLeverEntry::setTarget(float target)
{
    // A NaN would poison the smoothing; a target beyond the ends would take
    // the position out of 0-1.
    if (std::isnan(target)) return 1;
    uint16_t clamped = 0;
    if (target < 0.0f) {
        target = 0.0f;
        clamped = 1;
    } else if (target > 1.0f) {
        target = 1.0f;
        clamped = 1;
    }
    mTarget = target;
    // Latched, so the next smoothing step shows exactly 1.0 even if a lower target arrives before
    // it.
    if (target == 1.0f) mAtTop = true;
    mCountdown = gLeverArmSmoothingPeriod.load(std::memory_order_relaxed);
    return clamped;
}

uint16_t CLeverEntry::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    return setTarget(setData->getFloat());
}

uint16_t CLeverEntry::setRel(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    // Adds to the target, not the smoothed position, so quick steps add up: target 0.5 with the
    // position still at 0.3, plus 0.2, gives 0.7.
    return setTarget(mTarget + setData->getFloat());
}

void CLeverEntry::smooth()
{
    if (mAtTop) {
        set(1.0f);
        mAtTop = false;
        mCountdown = 0;
        return;
    }
    // Dividing the remaining distance by the fields left gives equal steps: from 0 to 0.9 with a
    // countdown of 3 it passes 0.3 and 0.6, and the last step sets the target itself, free of
    // rounding error.
    const int32_t n = mCountdown;
    if (n == 1) {
        set(mTarget);
        mCountdown = 0;
    } else if (n > 1) {
        const float current = get();
        set(current + (mTarget - current) / float(n));
        mCountdown = n - 1;
    }
}

bool CLeverEntry::poll(float rampPosition, bool resync, bool& started)
{
    smooth();
    const float current = get();
    bool moved = false;
    if (resync) {
        mTracking = false;
    } else if (mTracking) {
        moved = isChanged();
        // A resting lever keeps tracking only while it equals the ramp. Once the ramp has moved
        // elsewhere, the lever's next movement counts as a new start.
        if (!moved && current != rampPosition) mTracking = false;
    } else if (isChanged()) {
        // The first field of a movement skips the rest of the smoothing.
        set(mTarget);
        mCountdown = 0;
        mTracking = true;
        started = true;
        moved = true;
    }
    mLastPosition = get();
    mFirstUse = false;
    return moved;
}

// ---- the lever parameter ----

CLeverArmParam::CLeverArmParam(CConnectionListenerRegistry* registry)
    : CPIDPercentParamOf<CLeverEntry>(registry, kPIDLeverArm, false, 0.0f, 0.0f, 1.0f)
{
}

void CLeverArmParam::updateRampStatus(CRampStatusParam& status, float rampPosition)
{
    CSyncGuard guard(getMutex(), INFINITE);
    updateRampStatusHeld(status, rampPosition);
}

void CLeverArmParam::updateRampStatusHeld(CRampStatusParam& status, float rampPosition)
{
    forEachCopyWithHeld(status, [rampPosition](int16_t, CLeverEntry& entry, CParamUInt16& panelStatus) {
        const float v = entry.get();
        // The comparison is exact, so even a tiny difference reads as below or above.
        panelStatus.set(v == rampPosition ? kInSync : (v < rampPosition ? kBelow : kAbove));
    });
}

void CLeverArmParam::resetTopLevers()
{
    CSyncGuard guard(getMutex(), INFINITE);
    resetTopLeversHeld();
}

void CLeverArmParam::resetTopLeversHeld()
{
    forEachCopyHeld([](CLeverEntry& entry) {
        if (entry.get() >= 1.0f) entry.set(0.0f);
    });
}

bool CLeverArmParam::setTracking(float rampPosition)
{
    bool any = false;
    forEachCopy([rampPosition, &any](CLeverEntry& entry) {
        // Levers that match the ramp can continue it without being reported as a new start; all
        // others lose their tracking.
        entry.mTracking = entry.get() == rampPosition;
        any = any || entry.mTracking;
    });
    return any;
}

// ---- the lever arm ----

CTransLeverArm::CTransLeverArm(const CDeviceID& did, ObjMap& registry, CConnectionListenerRegistry* listeners)
    : CFrFeatureBase(did),
      mLeverArm(listeners),
      mEnable(listeners, kPIDLeverArmEnable, false, false),
      mRampStatus(listeners, kPIDMainRampStatus, true, CLeverArmParam::kInSync, 0, 3),
      mRegistry(registry)
{
    mName = "CTransLeverArm";
    mRegistry.registerObj(did, &mLeverArm, this);
    mRegistry.registerObj(did, &mEnable, this);
    mRegistry.registerObj(did, &mRampStatus, this);
}

CTransLeverArm::~CTransLeverArm()
{
    // The registry was given pointers to members, so they must be withdrawn before those members
    // are destroyed.
    mRegistry.unregisterObj(kPIDLeverArm, mDID);
    mRegistry.unregisterObj(kPIDLeverArmEnable, mDID);
    mRegistry.unregisterObj(kPIDMainRampStatus, mDID);
}

// The three containers share one kernel mutex: one hold serves both walks
// (the field task's ramps ask it five times a field).
void CTransLeverArm::updateLevers(float rampPosition)
{
    mLeverStarted = false;
    bool found = false;
    CSyncGuard guard(mLeverArm.getMutex(), INFINITE);
    mLeverArm.forEachCopyWithHeld(mEnable,
                                  [this, rampPosition, &found](int16_t, CLeverEntry& entry, CParamBool& enable) {
                                      bool started = false;
                                      // Once a lever has been chosen, found acts as resync for the
                                      // later ones: they still smooth but drop their tracking. A
                                      // disabled lever is polled too, yet cannot be chosen.
                                      const bool moved = entry.poll(rampPosition, found, started);
                                      if (found || !moved || !enable.get()) return;
                                      found = true;
                                      mLeverPosition = entry.get();
                                      mLeverStarted = started;
                                  });
    mLeverArm.updateRampStatusHeld(mRampStatus, rampPosition);
}

void CTransLeverArm::resetTopLeversAndUpdateStatus(float rampPosition)
{
    // One hold covers both steps, so no other holder of the mutex sees a reset lever with its old
    // status.
    CSyncGuard guard(mLeverArm.getMutex(), INFINITE);
    mLeverArm.resetTopLeversHeld();
    mLeverArm.updateRampStatusHeld(mRampStatus, rampPosition);
}
