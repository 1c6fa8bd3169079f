// The E-MEM level layer as the M/E groups use it: a level base with its
// master, suite, sublevel-enables map, current register, command status and
// event trace, and the timeline level on it, which adds the master timeline.
//
// The level commands, the sequence state machine and the keyframe editing
// of the master timeline come with the master E-MEM's levels; until then
// the event handling and the keyframe-edit handler only record what they
// were given.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevel.h"
#include "emem/EMemReg.h"
#include "frame/SyncObjects.h"

class CFrFeatureMasterEMem;
class CpiEventData;

class CEMemLevelBase {
public:
    // suite: 0 or 1, 3 for none.
    CEMemLevelBase(CFrFeatureMasterEMem* master, const CDeviceID& did, int suite, CSublevelEnables& enables)
        : mMaster(master), mSuite(suite), mEnables(enables), mLevelDID(did), mCurReg(kPIDCurRegNum, true, kRegNone, 0, 65535)
    {
    }
    virtual ~CEMemLevelBase() = default;

    CFrFeatureMasterEMem* getMaster() const { return mMaster; }
    virtual void setMaster(CFrFeatureMasterEMem* master) { mMaster = master; }
    virtual void clearMaster() { mMaster = nullptr; }
    int getLevelSuite() const { return mSuite; }
    CSublevelEnables& getEnables() { return mEnables; }
    const CDeviceID& getLevelDID() const { return mLevelDID; }

    CParamUInt16& getCurRegParam() { return mCurReg; }
    // 1004 or more, other than 1023, is 999.
    CEMemReg getCurrentRegister() const { return CEMemReg(mCurReg.get(), 0); }
    CEMemCmdStatus& getCmdStatus() { return mCmdStatus; }
    bool isEventTraceOn() const { return mEventTrace; }
    void setEventTrace(bool on) { mEventTrace = on; }

    // The level's own handling of a register event.
    virtual void levelBaseEvent(CpiEventData* event) { mLastBaseEvent = event; ++mBaseEvents; }
    uint32_t getBaseEventCount() const { return mBaseEvents; }

protected:
    CFrFeatureMasterEMem* mMaster;
    int mSuite;
    CSublevelEnables& mEnables;
    CDeviceID mLevelDID;
    CParamUInt16 mCurReg;
    CEMemCmdStatus mCmdStatus;
    bool mEventTrace = false;
    CpiEventData* mLastBaseEvent = nullptr;
    uint32_t mBaseEvents = 0;
};

// A level with a master timeline; the projected timeline keeps a copy of
// the master.
class CEMemTimelineLevel : public CEMemLevelBase {
public:
    using CEMemLevelBase::CEMemLevelBase;

    void setMaster(CFrFeatureMasterEMem* master) override
    {
        CEMemLevelBase::setMaster(master);
        mProjectedMaster = master;
    }
    void clearMaster() override
    {
        CEMemLevelBase::clearMaster();
        mProjectedMaster = nullptr;
    }
    CFrFeatureMasterEMem* getProjectedMaster() const { return mProjectedMaster; }

    // The keyframe-edit handler of the master timeline: the result word
    // (0) in result; counted.
    virtual void keyframeEdit(CpiEventData* event, uint32_t& result, bool trace)
    {
        (void)event;
        (void)trace;
        result = 0;
        ++mKeyframeEdits;
    }
    uint32_t getKeyframeEditCount() const { return mKeyframeEdits; }
    // The projected timeline's current keyframe := the one at the cursor.
    void refreshCurrentKeyframe() { ++mKeyframeRefreshes; }
    uint32_t getKeyframeRefreshCount() const { return mKeyframeRefreshes; }
    uint32_t getKeyframeCount() const { return 0; }
    int32_t getCurrentKeyframe() const { return -1; }

private:
    CFrFeatureMasterEMem* mProjectedMaster = nullptr;
    uint32_t mKeyframeEdits = 0;
    uint32_t mKeyframeRefreshes = 0;
};
