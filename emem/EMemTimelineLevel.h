// The timeline level: a level of levels (EMemLevelBase.h) that shows its
// enabled levels as one effect on one time axis, its master timeline. The
// M/E groups and the master's own level are timeline levels.
//
// Besides the level base it keeps the panels' direction, stop-at-next-
// keyframe and dissolve-rate settings, a lever arm and its enable per
// control point, and per register whether it changed since the E-MEM file
// was last saved. Once per field the master's field routine scrubs the time
// cursor with the lever arms and snaps it where a level's tick jumped.
#pragma once

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelBase.h"
#include "emem/EMemLevelForward.h"
#include "emem/EMemReg.h"
#include "emem/EMemRegisterFlags.h"
#include "emem/EMemSeqStateMachine.h"
#include "emem/ProjectedTimeline.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"
#include "nv/PIEventData.h"

class CAppObj;
class CFrFeatureMasterEMem;
class ObjMap;
class CpiEventData;
class ResourceMgr;

class CEMemTimelineLevel : public CEMemLevelBase {
public:
    // As the level base; the six parameters are registered in objMap
    // under did with owner (none: nowhere). The lever arms take the
    // resource manager's control points (none: only their common values).
    CEMemTimelineLevel(CFrFeatureMasterEMem* master, CSublevelEnables* enables, const CDeviceID& did,
                       ResourceMgr* resourceMgr, ObjMap* objMap, CAppObj* owner = nullptr);
    ~CEMemTimelineLevel() override;

    // The master timeline's owner follows the master: a group without one
    // has a timeline that consults none.
    void setMaster(CFrFeatureMasterEMem* master) override;
    void clearMaster() override;
    CFrFeatureMasterEMem* getProjectedMaster() const { return mProjectedMaster; }
    // A master timeline of the level's own, registered in registry under
    // the level's identifier (the M/E groups; the master has its own).
    void createMasterTimeline(ObjMap* registry);

    // The master timeline's keyframe events: whether it took the event, the
    // outcome in result (11 without a master timeline); counted.
    virtual bool keyframeEdit(CpiEventData* event, uint32_t& result, bool trace)
    {
        ++mKeyframeEdits;
        result = 0;
        CMasterTimeline* timeline = getMasterTimeline();
        if (timeline != nullptr) return timeline->handleKeyframeEvent(event, result, trace);
        if (event == nullptr || event->mEventID < 107 || event->mEventID > 114) return false;
        result = 11;
        return true;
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
    // The M/E whose ticking levels make this level snap its cursor: 0 to 4,
    // 10 for the external DPM; -1 (none) but for the M/E groups.
    virtual int groupMEIndex() const { return -1; }
    // The master timeline's end time (seconds); 0 without one.
    float getMasterEndTime() const
    {
        const CMasterTimeline* timeline = getMasterTimeline();
        return timeline != nullptr ? timeline->getEndTime() : 0.0f;
    }

    // ---- the panels' parameters ----
    CParamBool2& getReverseParam() { return mReverse; }
    CPIDPercentParam& getLeverArm() { return mLeverArm; }
    CPIDBoolParam& getLeverArmEnable() { return mLeverArmEnable; }
    CParamFloat& getEffectsDissolveRateParam() { return mEffectsDissolveRate; }
    CParamBool2& getOnlyAssignedSublevelsParam() { return mOnlyAssignedSublevelsEnabled; }
    CParamBool2& getStopNextKeyframeParam() { return mStopNextKeyframe; }

    // ---- the field work ("FieldRate") ----
    // Lever-arm scrubbing: nothing (false) unless the level serves the
    // suite. Each control point's lever moves the time cursor in
    // proportion (a value seen first only primes); a moved lever stops a
    // running effect. True when the cursor moved: the levels follow.
    virtual bool applyLeverArms(uint32_t suite);
    // One lever against the cursor a of an effect of duration d over the
    // range [low, high]: last is the position consumed before, v the
    // lever's. True when the lever counts (moved and enabled).
    static bool followLeverArm(float low, float high, float& last, float v, float& a, float d, bool enable);
    // The cursor onto the keyframe after it (before it when reversed),
    // whole milliseconds compared; the levels follow.
    virtual void snapToNeighbourKeyframe();

    // ---- overrides of the level base ----
    // Every enabled level brings its sublevels' assignment up to date.
    bool beforeLearn() override
    {
        forEachLevel([](CEMemLevel& level) {
            level.prepareForLearn();
            return true;
        });
        return true;
    }
    uint32_t getDissolveFields(const CEMemReg& reg) const override;
    void updateEffectsDissolveRate(const CEMemReg& reg) override { mEffectsDissolveRate.set(dissolveSeconds(reg)); }
    void setEffectsDissolveRate(float rate) override { mEffectsDissolveRate.set(rate); }
    void setTimeCursor(float time) override;
    void advanceCursor() override { refreshCurrentKeyframe(); }
    // With the status refresh on: the levels' own timelines, every register
    // empty, then the master timeline rebuilt.
    void refreshStatus() override;
    void applyLevelStatus(CEMemLevelStatus& status, uint32_t flag) override;
    // The file of the register is saved again: a master's (type 2), an M/E
    // group's of a suite (type 17 for the external DPM, else 2).
    void recallEmptyRegister(const CEMemReg& reg) override;
    // The direction is always kPIDReverse's; a rewind first puts the cursor
    // at the effect's end (reversed) or 0.
    void postRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t reverse,
                    bool isMaster) override;
    void postRun(uint32_t reverse) override;
    void postRewind(uint32_t reverse) override;
    // Learn and recall end with the master timeline refreshed (cursors at
    // 0); recall waits for the levels, without limit.
    void learn(const CEMemReg& reg, bool effectsDissolve, float& rate, bool fromPanel = false, bool holdDown = false,
               uint32_t reserved = 0) override;
    uint32_t recall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t reverse) override;

    // ---- the effects dissolve of the group ----
    // The longest among the levels whose dissolve is on for the register,
    // from 1.0 s (0.0 without a master); 1023 skips every level.
    float dissolveSeconds(const CEMemReg& reg) const;

    // ---- identifiers ----
    // Kinds 1-5: 0-4 and 25-29; 7: 5 and 30; others 32.
    uint32_t getPrimaryLevelId() const;
    uint32_t getSecondaryLevelId() const;
    virtual bool acceptsLevel(const CEMemLevel& level) const
    {
        (void)level;
        return true;
    }

    // ---- changed registers ----
    // The external DPM's flags for kind 7, else the E-MEM's.
    virtual void setRegisterUnsaved(const CEMemReg& reg, uint8_t flag);
    virtual void setDpmRegisterUnsaved(const CEMemReg& reg, uint8_t flag);
    uint8_t takeRegisterUnsaved(const CEMemReg& reg);
    uint8_t takeDpmRegisterUnsaved(const CEMemReg& reg) { return mUnsavedDpmRegisters.take(reg); }
    // After an edit: the first delegated level that is not the external
    // DPM's marks the register, the first that is marks its own current
    // register.
    void markEditedRegister(const CEMemReg& reg);

    // ---- status refresh and the master timeline ----
    // Kept by the suite's master level; false without a master.
    void setStatusRefreshEnabled(bool on);
    bool isStatusRefreshEnabled() const;
    // The master timeline anew from the enabled levels' timelines, with
    // the empty registers and the clipboard state; nothing while the
    // status refresh is off.
    virtual void rebuildMasterTimeline();
    // Every level rebuilds its timeline; kPIDOnlyAssignedSublevelsEnbaled
    // := the AND over the enabled ones.
    void updateOnlyAssignedSublevels();

    // ---- keyframe edits over the delegated levels ----
    // 0 when at least one level took part and all answered 0, else -1;
    // 0 at once for 1023 or without a master.
    int32_t insertKeyframe(const CEMemReg& reg, const uint32_t (&values)[4]);
    // The first level that fails ends the edit with -1; else the
    // sublevels' answer.
    int32_t modifyKeyframe(const CEMemReg& reg, const CEMemKfModifyValues& values);
    // As insert; the sublevels' failure counts too. The command identifier
    // is entered after both passes.
    int32_t clipboardKeyframes(const CEMemKeyframeEditRequest& request, const uint32_t (&values)[4], uint8_t flag);
    void deleteKeyframe(const CEMemReg& reg, const uint32_t (&values)[2]);
    // A learn into the edited register: the level's own register
    // operation, then every level of the group's timeline stores its
    // effects-dissolve setting and, with ratePresent, the rate.
    void modifyKeyframeLearn(const CEMemReg& reg, bool fromPanel, bool effectsDissolve, bool ratePresent, float rate);
    // Under the held master timeline: each delegated level's duration
    // scaled to d over the current duration (none when that is 0 or less),
    // or back to 1.0.
    void setForcedDuration(float d);
    void clearForcedDuration();
    // The keyframes at or after oldTime move by delta in every delegated
    // level; no record, no sublevel query, no completion step.
    void moveKeyframe(float oldTime, float delta);
    // Each delegated level's start to value (or by it, relative).
    void shiftLevelStarts(float value, bool relative);
    // The master timeline holds a pause record and the level is enabled
    // here: what a level without a pause of its own answers.
    bool hasPauseRecordFor(uint32_t levelID);
    // The recall that started the effect asked for a sequence; the
    // master's stop and cancel of the sequence end it.
    bool isSequenceModeOn() const { return mSequenceMode.load(std::memory_order_relaxed); }
    void setSequenceModeOn(bool on) { mSequenceMode.store(on, std::memory_order_relaxed); }
    // A learn record for the owner's sublevels; nothing here.
    virtual void learnHook(const CEMemLearnRequest& record) { (void)record; }
    // Every enabled level hands the record to the enables of its sublevels
    // (when the record asks for the level settings), or recalls them.
    void learnRegisterInLevels(const CEMemLearnRequest& record);
    void recallRegisterInLevels(const CEMemReg& reg);

    // A register operation or a recall makes the next plain modify see the
    // keyframe duration and pause state unchanged.
    void applyRegisterOperation(const CEMemLearnRequest& op) override;
    void afterRegisterRecall() override;

    CEMemTimelineLevel(const CEMemTimelineLevel&) = delete;
    CEMemTimelineLevel& operator=(const CEMemTimelineLevel&) = delete;

private:
    // The enabled levels in the group's timeline that this level accepts.
    template <typename Visit>
    void forEachTimelineChild(Visit&& visit);

    CParamBool2 mStopNextKeyframe{kPIDStopNextKF, false, false};
    CParamBool2 mOnlyAssignedSublevelsEnabled{kPIDOnlyAssignedSublevelsEnbaled, true, false};
    CParamFloat mEffectsDissolveRate{kPIDCurrEffDisRate, false, 1.0f, -FLT_MAX, FLT_MAX};
    CParamBool2 mReverse{kPIDReverse, false, false};
    CPIDPercentParam mLeverArm;
    CPIDBoolParam mLeverArmEnable;
    // Set by command and file paths, taken by the file job's queries: each
    // take is one exchange, so a mark set meanwhile is never lost.
    CEMemRegisterFlags mUnsavedRegisters;
    CEMemRegisterFlags mUnsavedDpmRegisters;
    ObjMap* mTimelineObjMap;
    std::unique_ptr<CMasterTimeline> mOwnTimeline;
    CFrFeatureMasterEMem* mProjectedMaster = nullptr;
    // Only the master's own level's is read.
    std::atomic<bool> mStatusRefreshOn{true};
    uint32_t mKeyframeEdits = 0;
};

// A sequence machine's view of a timeline level's effect: the group's
// dissolve, register and master timeline. The answers that come from the
// register settings (effects dissolve, auto run, the sequence link and its
// delay) are the owner's.
class CEMemTimelineSeqOwner : public CEMemSeqOwner {
public:
    explicit CEMemTimelineSeqOwner(CEMemTimelineLevel& level) : mLevel(level) {}
    int32_t dissolveFields(const CEMemReg& reg) override { return int32_t(mLevel.getDissolveFields(reg)); }
    float dissolveSeconds(const CEMemReg& reg) override { return mLevel.dissolveSeconds(reg); }
    CEMemReg currentRegister() override { return mLevel.getCurrentRegister(); }
    float timeCursor() override;
    void setTimeCursor(float seconds) override { mLevel.setTimeCursor(seconds); }
    bool isSwitchingField(bool invert) override;
    bool isSequenceOn() override { return mLevel.isSequenceModeOn(); }
    // The register recall of the level's own register operations.
    void recallCurrentRegister() override;
    bool hasPauseRecord() override;
    bool stopAtNextKeyframe() override { return mLevel.getStopNextKeyframeParam().get(); }
    uint32_t currentKeyframe() override;
    uint32_t lastKeyframe() override { return mLevel.getKeyframeCount(); }
    float effectDuration() override { return mLevel.getMasterEndTime(); }
    float keyframeTimeAtCursor() override;
    float nextKeyframeTime() override;
    void setDissolveChanged(bool) override {}
    void setDissolveStarted(bool) override {}
    void setDissolveFinished(bool) override {}
    void setDissolvePosition(float) override {}
    void publishSequenceState(int32_t flag) override { mLevel.resetLevelStatus(uint32_t(flag)); }

protected:
    CEMemTimelineLevel& mLevel;
};

template <typename Visit>
void CEMemTimelineLevel::forEachTimelineChild(Visit&& visit)
{
    forEachLevel([&](CEMemLevel& level) {
        if (level.getTimelineDelegateGroup().get() && acceptsLevel(level)) visit(level);
        return true;
    });
}
