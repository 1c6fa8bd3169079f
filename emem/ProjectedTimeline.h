// The merged timelines: the keyframes of everything that takes part in an
// effect on one time axis, with the time cursor, the effect duration, the
// keyframe count and the keyframe at the cursor as parameters panels read,
// and the merged keyframes as list 4.
//
// A level timeline merges the current register's keyframes of its level's
// enabled sublevels; a master timeline merges level timelines and adds the
// editing state: the edit cursor, which cursor the panel moves, the edit
// cursor's place among the keyframes, the keyframe duration and pause state
// under it, the clipboard flag and a hold that keeps a half-rebuilt
// projection from being derived.
//
// Command threads rebuild projections (under the suite's command mutex)
// while "FieldRate" queries them every field, so every query of the
// projected tree holds the projected list's mutex, as every rebuild step
// does: a query never walks nodes a clear is freeing. The cursors are
// parameters, whose values are relaxed atomics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamStateCounted.h"
#include "api/cpi/ParamTypes.h"
#include "emem/AdtParam.h"
#include "emem/EMemTimeKey.h"
#include "emem/KfLists.h"
#include "emem/TimelineListeners.h"
#include "frame/runtime/Stopwatch.h"

class CEMemSublevel;
class CEMemTimelineLevel;
class CMasterTimeline;
class CConsoleIO;
class CpiEventData;
class ResourceMgr;

// A parameter whose set counter and changed flag the editing state clears,
// so that the next plain modify sees it unchanged.
template <class Param>
class CEditMarkedParam : public Param {
public:
    using Param::Param;
    void clearEditMarks()
    {
        this->mSetCount = 0;
        this->mChanged = 0;
    }
    // Whether it was set since the last latch; the marks are cleared.
    bool takeEditMark()
    {
        const bool changed = this->mSetCount != 0;
        clearEditMarks();
        return changed;
    }
};

class CProjectedTimeline : public CFrFeatureBase {
public:
    // Registers the six parameters in the registry (none: a map of its
    // own) under the identifier; the manager is not used.
    CProjectedTimeline(CAppObj* owner, const CDeviceID& did, ResourceMgr* manager, ObjMap* registry);
    ~CProjectedTimeline() override;

    virtual void setTimeCursor(float t);
    virtual void clearProjection();
    virtual void finishProjection();

    float getTimeCursor() const { return mTimeCursor.get(); }
    void getTimeCursor(float& t) const { t = mTimeCursor.get(); }
    void resetTimeCursor() { setTimeCursor(0.0f); }
    bool isEmpty() const;
    // The number of the keyframe at or before the time cursor; 0 when none.
    uint32_t getKeyframeAtCursor() const;
    void updateCurrentKeyframe();
    float getEndTime() const { return mEffectDuration.get(); }
    void getEffectEndTime(float& t) const { t = mEndTime; }
    uint16_t getKeyframeCount() const { return mKeyframeCount.get(); }
    uint16_t getCurrentKeyframe() const { return mCurrentKeyframe.get(); }
    // 0 when there is no such keyframe.
    void getKeyframeTimeAtOrBefore(float& out, float t) const;
    void getKeyframeTime(float& out, uint32_t number) const;
    // After and at-or-before the time cursor; 0 when none.
    void getNextKeyframeTime(float& out) const;
    void getPreviousKeyframeTime(float& out) const;
    float getKeyframeTime(uint32_t number) const
    {
        float t = 0.0f;
        getKeyframeTime(t, number);
        return t;
    }
    float getNextKeyframeTime() const
    {
        float t = 0.0f;
        getNextKeyframeTime(t);
        return t;
    }
    bool isPausedAtCursor() const;
    // Never written yet: false.
    bool hasPauseRecord() const { return mPauseRecord.value != 0; }
    // Merges another projection's keyframes (no renumbering, source code 0).
    void mergeTimeline(CProjectedTimeline* other);

    // The first keyframe time of the projection's sources, 100000 when none.
    float getFirstEditKeyframe() const { return mFirstEditKeyframe.get(); }
    int16_t getPauseState() const { return mPauseState.get(); }
    CKfProjected& getProjected() { return mProjected; }
    ObjMap& getRegistry() const { return *mRegistry; }
    CAppObj* getOwner() const { return mOwner; }
    void setOwner(CAppObj* owner) { mOwner = owner; }
    CParamUInt16& getCurrentKeyframeParam() { return mCurrentKeyframe; }
    CParamUInt16& getKeyframeCountParam() { return mKeyframeCount; }
    const CParamUInt16& getKeyframeCountParam() const { return mKeyframeCount; }

    CProjectedTimeline(const CProjectedTimeline&) = delete;
    CProjectedTimeline& operator=(const CProjectedTimeline&) = delete;

protected:
    // Answers the messages of a container against the registry; any other
    // operation type is reported and fails.
    uint32_t processRegistryMsg(CFrameMsg& msg);
    // The list's lock for a query of the tree.
    CListGuard lockList() const { return CListGuard(const_cast<CKfsListBase&>(listOf())); }
    const CKfsListBase& listOf() const { return const_cast<CKfProjected&>(mProjected).getList(); }
    const CKfTree& tree() const { return const_cast<CKfProjected&>(mProjected).getTree(); }
    // The keyframe at or before the time (its number and pause), under the
    // caller's lock.
    uint32_t numberAtOrBefore(float t) const;

    std::unique_ptr<ObjMap> mOwnMap;

    CParamFloat mTimeCursor;
    CAppObj* mOwner;
    CKfProjected mProjected;
    CParamUInt16 mCurrentKeyframe;
    AdtParam<int32_t> mLastKeyframe;
    CEditMarkedParam<CParamStateWrapped> mPauseState;
    AdtParam<int32_t> mPauseRecord;
    CParamFloat mEffectDuration;
    CParamUInt16 mKeyframeCount;
    CParamFloat mFirstEditKeyframe;
    float mEndTime = 0.0f;
    ObjMap* mRegistry;

private:
    void registerParam(CParam& param);
    void unregisterParam(CParam& param);
    friend class CMasterTimeline;
};

// The timeline of an E-MEM level: the merged keyframes of its sublevels.
class CLevelTimeline : public CProjectedTimeline {
public:
    using CProjectedTimeline::CProjectedTimeline;
    ~CLevelTimeline() override = default;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The sublevel's keyframes of its current register (source code 2 when
    // delegated, 1 when not), under the sublevel's keyframe lock.
    void mergeSublevel(bool delegated, CEMemSublevel& sublevel);
};

// The active cursor: 0 the time cursor (the edit cursor follows it), 1 the
// edit cursor alone. Every set that leaves it at 0 snaps the edit cursor
// onto the time cursor.
class CActiveCursorParam : public CParamStateWrapped {
public:
    CActiveCursorParam(uint16_t pid, int16_t def, CMasterTimeline* timeline);

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

private:
    uint16_t synced(uint16_t result);
    CMasterTimeline* mTimeline;
};

class CMasterTimeline : public CProjectedTimeline {
public:
    enum eActiveCursor : int16_t { kTimelineTime = 0, kEditCursorTime = 1 };
    enum eStopwatch : size_t {
        kInsertTotal,
        kInsertLearn,
        kInsertLevels,
        kInsertSublevels,
        kInsertLevelsPost,
        kUpdateStatus,
        kStopwatchCount
    };

    // Registers the nine editing parameters after the base's six.
    CMasterTimeline(CAppObj* owner, CEMemTimelineLevel* level, const CDeviceID& did, ResourceMgr* manager,
                    ObjMap* registry);
    ~CMasterTimeline() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // With the time cursor active the edit cursor follows.
    void setTimeCursor(float t) override;
    // The edit cursor onto the time cursor; keyframe, place and pause
    // derived from it.
    void syncEditCursor();
    // Both cursors (the edit cursor only while the time cursor is active),
    // then the timeline level's levels.
    void moveCursors(float t, bool flag);
    void refreshDerived();
    // Nothing while held.
    void refresh(bool resetMarks, bool rewind);
    // The previous value; not counted: one release ends any nesting.
    bool setHold(bool on)
    {
        const bool previous = mHold;
        mHold = on;
        return previous;
    }
    bool releaseHold() { return setHold(false); }
    bool isHeld() const { return mHold; }
    void setClipboardState(bool clipboardEmpty);
    void clearEditMarks();

    float getEditCursor() const { return mEditCursor.get(); }
    void setEditCursor(float t);
    int16_t getActiveCursor() const { return mActiveCursor.get(); }
    int16_t getCursorPosition() const { return mCursorPosition.get(); }
    float getKeyframeDuration() const { return mKeyframeDuration.get(); }
    bool isClipboardNotEmpty() const { return mClipboardNotEmpty.get(); }
    bool isSnapKfEditInhibit() const { return mSnapKfEditInhibit.get(); }
    bool isKfEditEnabled() const { return mKfEditEnabled.get(); }
    CTimelineListenerList& getListeners() { return mListeners; }
    CStopwatch& getStopwatch(eStopwatch which) { return mStopwatches[which]; }
    CEMemTimelineLevel* getLevel() const { return mLevel; }
    void setLevel(CEMemTimelineLevel* level) { mLevel = level; }
    CActiveCursorParam& getActiveCursorParam() { return mActiveCursor; }
    CParamFloat& getKeyframeDurationParam() { return mKeyframeDuration; }
    CParamBool2& getKfEditEnabledParam() { return mKfEditEnabled; }
    CParamBool2& getConstantDurationParam() { return mConstantDuration; }
    float getClipboardDuration() const { return mClipboardDuration; }

    // A keyframe a listener selected for a cut, copy or paste.
    struct CSelectedKeyframe {
        float mTime = 0.0f;
        uint32_t mNumber = 0;
    };
    // Offered to the listeners (source: the selection) before each clipboard
    // edit; freed when the edit ends.
    using CKfSelection = std::map<int32_t, std::unique_ptr<CSelectedKeyframe>>;
    static constexpr uint32_t kSelectionEvent = 1;

    // The eight keyframe events (107-114) of a panel: false, result 0, for
    // any other event; true for these in every outcome, the outcome in
    // result. Runs under the caller's command lock; takes none.
    bool handleKeyframeEvent(CpiEventData* event, uint32_t& result, bool trace);
    // The six insert stopwatches in milliseconds, printed in one call.
    bool printInsertTiming(CConsoleIO& console) const;

private:
    class CKfEvent;
    void updatePauseState();

    CParamFloat mEditCursor;
    CActiveCursorParam mActiveCursor;
    CParamStateWrapped mCursorPosition;
    CEditMarkedParam<CParamFloat> mKeyframeDuration;
    float mModifiedDuration = 0.0f;
    bool mPauseModified = false;
    float mClipboardDuration = 1.0f;
    CParamBool2 mClipboardNotEmpty;
    CParamBool2 mConstantDuration;
    CParamBool2 mPartialKeyframe;
    bool mHold = false;
    CTimelineListenerList mListeners;
    CParamBool2 mKfEditEnabled;
    CParamBool2 mSnapKfEditInhibit;
    CEMemTimelineLevel* mLevel;
    std::array<CStopwatch, kStopwatchCount> mStopwatches;
};
