// The lever arm of a main ramp: one lever value per connected panel
// (control point), smoothed once per field; the first enabled lever that
// moved drives the ramp, and every panel is told whether its lever is in
// sync with the ramp, below it or above it.
//
// All three parameters are per-control-point containers sharing the one
// recursive "CPIDParamMutex": the per-field walks hold it over the lever
// entries and walk the enable or status copies beside them, so no entry
// pointer outlives one call and no connection comes or goes during a walk.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"

class ObjMap;

// One panel's lever: the Percent value is the smoothed position.
class CLeverEntry : public CPIDPercentValue {
public:
    using CPIDPercentValue::CPIDPercentValue;

    // target := the sent value (setRel: target + the value), clamped to 0-1,
    // and smoothing restarts; the position moves in the next polls. NaN is
    // refused (1, target unchanged); a clamped value answers 1.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;

    // One field: smooth, then follow the ramp. Answers whether the lever
    // moved; started is set when it began to move after standing still.
    bool poll(float rampPosition, bool resync, bool& started);
    void smooth();

    bool mTracking = false;
    float mTarget = 0.0f;
    int32_t mCountdown = 0;
    bool mAtTop = false;

private:
    uint16_t setTarget(float target);
};

// 4455 kPIDMainRampStatus: 0 in sync, 2 below the ramp, 3 above it.
using CRampStatusParam = CPIDParam<CParamUInt16>;
// 4445 kPIDLeverArmEnable.
using CLeverEnableParam = CPIDParam<CParamBool>;

// 4435 kPIDLeverArm.
class CLeverArmParam : public CPIDPercentParamOf<CLeverEntry> {
public:
    static constexpr uint16_t kInSync = 0, kBelow = 2, kAbove = 3;

    explicit CLeverArmParam(CConnectionListenerRegistry* registry);

    // Each entry's status against the ramp, into the panel's status copy (or
    // the status parameter's fallback when the panel has none there).
    void updateRampStatus(CRampStatusParam& status, float rampPosition);
    // Entries at 1.0 or above go back to 0: the next stroke starts from 0.
    void resetTopLevers();
    // The same two walks for a caller that holds getMutex().
    void updateRampStatusHeld(CRampStatusParam& status, float rampPosition);
    void resetTopLeversHeld();
    // tracking := (position = ramp) for every entry; true when any tracks.
    bool setTracking(float rampPosition);
};

class CTransLeverArm : public CFrFeatureBase {
public:
    CTransLeverArm(const CDeviceID& did, ObjMap& registry, CConnectionListenerRegistry* listeners);
    ~CTransLeverArm() override;
    CTransLeverArm(const CTransLeverArm&) = delete;
    CTransLeverArm& operator=(const CTransLeverArm&) = delete;

    // The field's lever work: polls every lever, takes the position and the
    // started flag of the first enabled one that moved, then the status.
    void updateLevers(float rampPosition);
    void updateRampStatus(float rampPosition) { mLeverArm.updateRampStatus(mRampStatus, rampPosition); }
    void resetTopLevers() { mLeverArm.resetTopLevers(); }
    // The field's end: resetTopLevers, then updateRampStatus, under one hold
    // of the mutex.
    void resetTopLeversAndUpdateStatus(float rampPosition);
    bool setTracking(float rampPosition) { return mLeverArm.setTracking(rampPosition); }

    float getLeverPosition() const { return mLeverPosition; }
    bool isLeverStarted() const { return mLeverStarted; }

    CLeverArmParam& getLeverParam() { return mLeverArm; }
    CLeverEnableParam& getEnableParam() { return mEnable; }
    CRampStatusParam& getRampStatusParam() { return mRampStatus; }

private:
    float mLeverPosition = 0.0f;
    bool mLeverStarted = false;
    CLeverArmParam mLeverArm;
    CLeverEnableParam mEnable;
    CRampStatusParam mRampStatus;
    ObjMap& mRegistry;
};
