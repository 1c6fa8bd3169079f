// The timeline level: the level base (EMemLevelBase.h) as the M/E groups
// and the master use it, with the master timeline.
//
// The keyframe editing of the master timeline comes with the master
// E-MEM's levels; until then the keyframe-edit handler only records what it
// was given.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelBase.h"
#include "emem/EMemLevelForward.h"
#include "emem/EMemReg.h"
#include "emem/ProjectedTimeline.h"
#include "frame/runtime/SyncObjects.h"

class CFrFeatureMasterEMem;
class ObjMap;
class CpiEventData;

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
    // The master timeline's current keyframe := the one at the cursor; its
    // count and current keyframe (-1 without a master timeline).
    void refreshCurrentKeyframe()
    {
        if (CMasterTimeline* timeline = getMasterTimeline()) timeline->updateCurrentKeyframe();
    }
    uint32_t getKeyframeCount() const
    {
        const CMasterTimeline* timeline = getMasterTimeline();
        return timeline != nullptr ? timeline->getKeyframeCount() : 0;
    }
    int32_t getCurrentKeyframe() const
    {
        const CMasterTimeline* timeline = getMasterTimeline();
        return timeline != nullptr ? int32_t(timeline->getCurrentKeyframe()) : -1;
    }
    // Every enabled level's time cursor to t; flag marks it moved, so that
    // its next field recalls its sublevels at the time.
    void moveLevels(float t, bool flag)
    {
        forEachLevel([&](CEMemLevel& level) {
            level.setTimeCursor(t, flag);
            return true;
        });
    }

    // ---- the master timeline in the field work ----
    // Field advance: nothing unless the level belongs to the suite; then one
    // field of the master timeline, answering whether its time changed. The
    // master timeline has no run of its own yet, so its time stays.
    virtual bool advanceField(uint32_t suite)
    {
        if (getLevelSuite() != int(suite)) return false;
        mFieldAdvances.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Apply: the master timeline's time to the level's enabled sublevels;
    // counted until the sublevels' timelines take a master time.
    virtual void applyTimeline() { mTimelineApplies.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getFieldAdvanceCount() const { return mFieldAdvances.load(std::memory_order_relaxed); }
    uint32_t getTimelineApplyCount() const { return mTimelineApplies.load(std::memory_order_relaxed); }
    // The M/E whose ticking levels make this level re-apply its timeline:
    // 0 to 4, 10 for the external DPM; -1 (none) but for the M/E groups.
    virtual int groupMEIndex() const { return -1; }
    // The master timeline's end time (seconds); 0 without one.
    float getMasterEndTime() const
    {
        const CMasterTimeline* timeline = getMasterTimeline();
        return timeline != nullptr ? timeline->getEndTime() : 0.0f;
    }
    // kPIDReverse: effects run backwards.
    CParamBool2& getReverseParam() { return mReverse; }

private:
    std::atomic<uint32_t> mFieldAdvances{0};
    std::atomic<uint32_t> mTimelineApplies{0};
    CParamBool2 mReverse{kPIDReverse, false, false};
    CFrFeatureMasterEMem* mProjectedMaster = nullptr;
    uint32_t mKeyframeEdits = 0;
};
