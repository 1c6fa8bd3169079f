/*
 * Builds one merged keyframe axis and keeps the parameters derived from it in step. A rebuild runs
 * in a fixed order: clearProjection, then the merges, then finishProjection, which renumbers the
 * keyframes and publishes count, duration and current keyframe. The master timeline then derives
 * its editing values from the edit cursor rather than the time cursor. Queries and derivations
 * read the shared tree under the list's lock and write parameters after letting it go. Messages
 * take a separate path, from deliver through processMsg to processRegistryMsg, which looks up the
 * target in the registry.
 */
#include "emem/ProjectedTimeline.h"

#include <cfloat>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"

namespace {

// Runs inside the constructor's initializer list and fills mOwnMap there. This relies on mOwnMap
// being declared before mProjected and mRegistry: moved below them, it would be assigned before it
// is constructed.
ObjMap& registryOrOwn(ObjMap* registry, std::unique_ptr<ObjMap>& own)
{
    if (registry != nullptr) return *registry;
    own = std::make_unique<ObjMap>();
    return *own;
}

// Pairs the write with countChange, which a bare set at the call site would leave out.
template <class Param, typename T>
void put(Param& param, T value)
{
    param.set(value);
    param.countChange();
}

}  // namespace

// ---- the projected timeline ----

CProjectedTimeline::CProjectedTimeline(CAppObj* owner, const CDeviceID& did, ResourceMgr*, ObjMap* registry)
    : CFrFeatureBase(did), mTimeCursor(kPIDTimeCursorTime, true, 0.0f, -FLT_MAX, FLT_MAX), mOwner(owner),
      mProjected(kLIDProjectedKFData, 1, did, 0, registryOrOwn(registry, mOwnMap)),
      mCurrentKeyframe(kPIDCurrentKeyframe, true, 0, 0, 65535), mLastKeyframe(0, "LastKeyframe"),
      mPauseState(kPIDKfPauseState, false, 0, -32768, 32767), mPauseRecord(0, ""),
      mEffectDuration(kPIDCurrentEffectDuration, false, 0.0f, -FLT_MAX, FLT_MAX),
      mKeyframeCount(kPIDKeyframeCount, true, 0, 0, 65535),
      mFirstEditKeyframe(kPIDFirstEditKeyframe, true, 0.0f, -FLT_MAX, FLT_MAX),
      mRegistry(registry != nullptr ? registry : mOwnMap.get())
{
    mName = "CProjectedTimeline";
    // The pause state has just been built with 0, so hasPauseRecord answers false until a record
    // is written.
    mPauseRecord.value = mPauseState.get();
    // The casts give the braced list one element type. mLastKeyframe and mPauseRecord are left out
    // and cannot be found through the registry.
    for (CParam* param : {static_cast<CParam*>(&mTimeCursor), static_cast<CParam*>(&mCurrentKeyframe),
                          static_cast<CParam*>(&mPauseState), static_cast<CParam*>(&mEffectDuration),
                          static_cast<CParam*>(&mKeyframeCount), static_cast<CParam*>(&mFirstEditKeyframe)}) {
        registerParam(*param);
    }
}

CProjectedTimeline::~CProjectedTimeline()
{
    // Must name the same parameters as the constructor's list: a registry passed in from outside
    // can outlive this object and would keep a pointer to a destroyed member.
    for (CParam* param : {static_cast<CParam*>(&mTimeCursor), static_cast<CParam*>(&mCurrentKeyframe),
                          static_cast<CParam*>(&mPauseState), static_cast<CParam*>(&mEffectDuration),
                          static_cast<CParam*>(&mKeyframeCount), static_cast<CParam*>(&mFirstEditKeyframe)}) {
        unregisterParam(*param);
    }
}

void CProjectedTimeline::registerParam(CParam& param) { mRegistry->registerObj(mDID, &param, this); }

// unregisterObj goes by PID and identifier, not by pointer, so without the comparison an object
// registered later under the same pair would lose its entry.
void CProjectedTimeline::unregisterParam(CParam& param)
{
    // Only what is still this timeline's entry.
    if (mRegistry->find(param.getPID(), mDID.getIDValue(), 0) == &param) mRegistry->unregisterObj(param.getPID(), mDID);
}

// Moves the cursor alone; the current keyframe keeps its old number until updateCurrentKeyframe
// runs.
void CProjectedTimeline::setTimeCursor(float t) { put(mTimeCursor, t); }

bool CProjectedTimeline::isEmpty() const
{
    const CListGuard guard = lockList();
    return tree().isEmpty();
}

uint32_t CProjectedTimeline::numberAtOrBefore(float t) const
{
    uint32_t index = 0;
    // The tree's searches return 0 for success, so the return code decides whether the index is
    // used.
    return tree().findIndexAtOrBefore(t, index) == 0 ? index : 0;
}

uint32_t CProjectedTimeline::getKeyframeAtCursor() const
{
    const float cursor = mTimeCursor.get();
    // No keyframe at any time: answered without the list's lock, as a query
    // just before the rebuild that fills the tree would be.
    if (!tree().hasNodes()) return 0;
    // The tree may have been emptied since the check above; the search under the lock then finds
    // nothing and the answer is still 0.
    const CListGuard guard = lockList();
    return numberAtOrBefore(cursor);
}

void CProjectedTimeline::updateCurrentKeyframe()
{
    const uint32_t number = getKeyframeAtCursor();
    // Saturates before narrowing: 70000 is published as 65535, where the cast alone would wrap it
    // to 4464.
    put(mCurrentKeyframe, uint16_t(number > 65535 ? 65535 : number));
}

// Always writes out. A result of 0 can mean no keyframe or a keyframe at time 0, and the caller
// cannot tell which.
void CProjectedTimeline::getKeyframeTimeAtOrBefore(float& out, float t) const
{
    const CListGuard guard = lockList();
    CListItemKeyframe* keyframe = nullptr;
    out = tree().findAtOrBefore(t, keyframe) == 0 && keyframe != nullptr ? keyframe->mTime : 0.0f;
}

void CProjectedTimeline::getKeyframeTime(float& out, uint32_t number) const
{
    const CListGuard guard = lockList();
    float t = 0.0f;
    // The range test comes before the cast because a number above 0x7fffffff would turn negative
    // as int32_t.
    out = number <= 0x7fffffffu && tree().getTimeAt(int32_t(number), t) == 0 ? t : 0.0f;
}

void CProjectedTimeline::getNextKeyframeTime(float& out) const
{
    const float cursor = mTimeCursor.get();
    const CListGuard guard = lockList();
    CListItemKeyframe* atOrBefore = nullptr;
    // The search's return code is not consulted below, so this null is what marks the absence of a
    // later keyframe.
    CListItemKeyframe* next = nullptr;
    // Before the first keyframe the bracket's later answer is the first.
    tree().findBracket(cursor, atOrBefore, next);
    out = next != nullptr ? next->mTime : 0.0f;
}

// A cursor exactly on a keyframe gets that keyframe's own time. With keyframes at 0, 2 and 5 and
// the cursor at 2, this gives 2 while getNextKeyframeTime gives 5.
void CProjectedTimeline::getPreviousKeyframeTime(float& out) const
{
    const float cursor = mTimeCursor.get();
    const CListGuard guard = lockList();
    CListItemKeyframe* atOrBefore = nullptr;
    CListItemKeyframe* next = nullptr;
    out = tree().findBracket(cursor, atOrBefore, next) == 0 && atOrBefore != nullptr ? atOrBefore->mTime : 0.0f;
}

// A pause holds from its keyframe up to the next one: with a paused keyframe at 2 and an unpaused
// one at 5, a cursor at 3 counts as paused.
bool CProjectedTimeline::isPausedAtCursor() const
{
    const float cursor = mTimeCursor.get();
    const CListGuard guard = lockList();
    CListItemKeyframe* keyframe = nullptr;
    return tree().findAtOrBefore(cursor, keyframe) == 0 && keyframe != nullptr && keyframe->mPause != 0;
}

// Leaves the time cursor where it is, so finishProjection can find the current keyframe again from
// the same position.
void CProjectedTimeline::clearProjection()
{
    mProjected.clear();
    put(mEffectDuration, 0.0f);
    put(mKeyframeCount, uint16_t(0));
    put(mFirstEditKeyframe, 0.0f);
    put(mCurrentKeyframe, uint16_t(0));
    mEndTime = 0.0f;
}

// Call once after the last merge. The effect duration is the time of the last keyframe, not the
// span between first and last: keyframes at 1 and 5 give 5, and an empty tree gives 0.
void CProjectedTimeline::finishProjection()
{
    float earliest = CKfTree::kNoTime;
    float last = 0.0f;
    uint32_t count = 0;
    {
        const CListGuard guard = lockList();
        // The merges do not renumber, so the keyframe numbers are settled only from here on.
        count = mProjected.renumberAndRefresh();
        earliest = tree().mEarliestStart;
        CListItemKeyframe* keyframe = nullptr;
        uint32_t index = 0;
        if (tree().getLast(keyframe, index) == 0 && keyframe != nullptr) last = keyframe->mTime;
    }
    put(mKeyframeCount, uint16_t(count > 65535 ? 65535 : count));
    put(mFirstEditKeyframe, earliest);
    put(mEffectDuration, last);
    mEndTime = mEffectDuration.get();
    // Stays outside the block above because it takes the list's lock itself.
    updateCurrentKeyframe();
}

void CProjectedTimeline::mergeTimeline(CProjectedTimeline* other)
{
    // Merging a timeline into itself would add to the very tree being walked.
    if (other == nullptr || other == this) return;
    // Lock order: the source's list, then this one's.
    const CListGuard source = other->lockList();
    // Count, duration and numbers still describe the earlier projection until finishProjection
    // runs.
    mProjected.mergeFrom(other->tree(), false, 0);
}

uint32_t CProjectedTimeline::processRegistryMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        CPISetData* setData = msg.mSetData;
        if (msg.mDataType != kMsgDataSetData || setData == nullptr) return kIOCFail;
        CAppObj* object = mRegistry->find(setData->mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        if (object == nullptr) return kIOCParamPIDNotInFeature;
        // The set command selects a member function, which is then called on the object found. Its
        // own result is not passed on: kIOCSuccess means that the target and the operation were
        // found.
        const SetOperation operation = findSetOperation(setData->mSetCommand);
        if (operation == nullptr) return kIOCFail;
        (object->*operation)(setData);
        return kIOCSuccess;
    }
    case kIOCOpTypeSetList:
        if (msg.mDataType != kMsgDataListData || msg.mListData == nullptr) return kIOCFail;
        return mRegistry->processListMessage(msg.mListData) == 0 ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mRegistry->getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    // The first argument is narrowed to a signed 16-bit value, so 0xFFFF asks for list -1; the
    // second stays unsigned.
    case kIOCOpTypeGetListObject:
        msg.mResultList = mRegistry->findList(int32_t(int16_t(msg.mArg[0])), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                              uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mRegistry->findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent != nullptr ? kIOCSuccess : kIOCFail;
    default:
        framemsg::reportUnsupportedOpType(getName());
        return kIOCFail;
    }
}

// ---- the level timeline ----

uint32_t CLevelTimeline::deliver(CFrameMsg& msg)
{
    // The handler goes through the virtual processMsg, so a derived class can change the answers
    // without touching the routing.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CLevelTimeline::processMsg(CFrameMsg& msg) { return processRegistryMsg(msg); }

void CLevelTimeline::mergeSublevel(bool delegated, CEMemSublevel& sublevel)
{
    CKeyframeTimeline& keyframes = sublevel.getTimeline();
    // Taken as a copy, so the register tested here is also the one merged, even if the sublevel
    // changes its current register in between.
    const CEMemReg reg = sublevel.getCurrentRegister();
    if (!reg.holdsValues()) return;
    // Lock order: the sublevel's keyframe lock, then the list's.
    CSyncGuard guard(keyframes.getMutex(), INFINITE);
    mProjected.mergeFrom(keyframes.tree(uint16_t(reg.mRegister)), false, delegated ? 2 : 1);
}

// ---- the active cursor ----

CActiveCursorParam::CActiveCursorParam(uint16_t pid, int16_t def, CMasterTimeline* timeline)
    : CParamStateWrapped(pid, false, def, 0, 1), mTimeline(timeline)
{
}

// Reads the value back instead of judging from the message, since a relative or default set does
// not state where it ends. A change from 1 to 0 syncs; a change from 0 to 1 leaves the edit cursor
// where it was.
uint16_t CActiveCursorParam::synced(uint16_t result)
{
    if (get() == CMasterTimeline::kTimelineTime && mTimeline != nullptr) mTimeline->syncEditCursor();
    return result;
}

// The base set is evaluated as the argument, so it is complete before synced looks at the value.
// The overrides below follow the same pattern.
uint16_t CActiveCursorParam::setAbs(CPISetData* setData) { return synced(CParamStateWrapped::setAbs(setData)); }
uint16_t CActiveCursorParam::setRel(CPISetData* setData) { return synced(CParamStateWrapped::setRel(setData)); }
uint16_t CActiveCursorParam::setDetent(CPISetData* setData) { return synced(CParamStateWrapped::setDetent(setData)); }
uint16_t CActiveCursorParam::setToFactoryDefault(CPISetData* setData)
{
    return synced(CParamStateWrapped::setToFactoryDefault(setData));
}
uint16_t CActiveCursorParam::setToggle(CPISetData* setData) { return synced(CParamStateWrapped::setToggle(setData)); }

// ---- the master timeline ----

CMasterTimeline::CMasterTimeline(CAppObj* owner, CEMemTimelineLevel* level, const CDeviceID& did,
                                 ResourceMgr* manager, ObjMap* registry)
    : CProjectedTimeline(owner, did, manager, registry), mEditCursor(kPIDEditCursorTime, true, 0.0f, -FLT_MAX, FLT_MAX),
      mActiveCursor(kPIDActiveCursor, kTimelineTime, this),
      mCursorPosition(kPIDCursorPosition, true, int16_t(kNoKf), -32768, 32767),
      mKeyframeDuration(kPIDKeyframeDuration, false, 1.0f, -100000.0f, 100000.0f),
      mClipboardNotEmpty(kPIDClipboardNotEmpty, true, false), mConstantDuration(kPIDConstantDuration, false, false),
      mPartialKeyframe(kPIDPartialKeyframe, false, false), mKfEditEnabled(kPIDKfEditEnabled, true, true),
      mSnapKfEditInhibit(kPIDSnapKfEditInhibit, true, true), mLevel(level)
{
    mName = "CMasterTimeline";
    // The base constructor has already registered its six parameters and settled mRegistry, which
    // registerParam needs.
    for (CParam* param :
         {static_cast<CParam*>(&mEditCursor), static_cast<CParam*>(&mActiveCursor),
          static_cast<CParam*>(&mCursorPosition), static_cast<CParam*>(&mKeyframeDuration),
          static_cast<CParam*>(&mConstantDuration), static_cast<CParam*>(&mClipboardNotEmpty),
          static_cast<CParam*>(&mPartialKeyframe), static_cast<CParam*>(&mKfEditEnabled),
          static_cast<CParam*>(&mSnapKfEditInhibit)}) {
        registerParam(*param);
    }
}

CMasterTimeline::~CMasterTimeline()
{
    // Runs before the base destructor, while mRegistry and a map owned by the base still exist.
    for (CParam* param :
         {static_cast<CParam*>(&mEditCursor), static_cast<CParam*>(&mActiveCursor),
          static_cast<CParam*>(&mCursorPosition), static_cast<CParam*>(&mKeyframeDuration),
          static_cast<CParam*>(&mConstantDuration), static_cast<CParam*>(&mClipboardNotEmpty),
          static_cast<CParam*>(&mPartialKeyframe), static_cast<CParam*>(&mKfEditEnabled),
          static_cast<CParam*>(&mSnapKfEditInhibit)}) {
        unregisterParam(*param);
    }
}

uint32_t CMasterTimeline::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CMasterTimeline::processMsg(CFrameMsg& msg) { return processRegistryMsg(msg); }

void CMasterTimeline::setTimeCursor(float t)
{
    // The qualified call is needed: a plain setTimeCursor would come back to this override without
    // end.
    CProjectedTimeline::setTimeCursor(t);
    if (mActiveCursor.get() == kTimelineTime) syncEditCursor();
}

// Writes the position only. Keyframe number, place, duration and pause go on describing the old
// position until refreshDerived; syncEditCursor would not do here, as it overwrites the edit
// cursor with the time cursor.
void CMasterTimeline::setEditCursor(float t) { put(mEditCursor, t); }

// Looks under the edit cursor, unlike isPausedAtCursor, which looks under the time cursor. It
// takes the list's lock itself, so callers run it after closing their own guarded block.
void CMasterTimeline::updatePauseState()
{
    const float edit = mEditCursor.get();
    int16_t pause = 0;
    {
        const CListGuard guard = lockList();
        CListItemKeyframe* keyframe = nullptr;
        if (tree().findAtOrBefore(edit, keyframe) == 0 && keyframe != nullptr) pause = int16_t(keyframe->mPause);
    }
    put(mPauseState, pause);
}

void CMasterTimeline::syncEditCursor()
{
    put(mEditCursor, mTimeCursor.get());
    const float edit = mEditCursor.get();
    uint32_t number = 0;
    eKfCursorPosition position = kNoKf;
    {
        const CListGuard guard = lockList();
        // Number and place are read under one lock so that both describe the same projection.
        number = numberAtOrBefore(edit);
        position = tree().getPosition(edit);
    }
    put(mCurrentKeyframe, uint16_t(number > 65535 ? 65535 : number));
    put(mCursorPosition, int16_t(position));
    updatePauseState();
}

// Derives nothing from the new position, unlike setTimeCursor; refresh follows it with
// refreshDerived.
void CMasterTimeline::moveCursors(float t, bool flag)
{
    CProjectedTimeline::setTimeCursor(t);
    if (mActiveCursor.get() == kTimelineTime) put(mEditCursor, t);
    if (mLevel != nullptr) mLevel->moveLevels(t, flag);
}

void CMasterTimeline::refreshDerived()
{
    const float edit = mEditCursor.get();
    uint32_t number = 0;
    eKfCursorPosition position = kNoKf;
    // Stays 1 before the first keyframe and when there are none.
    float duration = 1.0f;
    bool inhibit = false;
    {
        const CListGuard guard = lockList();
        const CKfTree& projected = tree();
        number = numberAtOrBefore(edit);
        position = projected.getPosition(edit);
        // Inside the axis the duration is the gap to the next keyframe; from the last one on it is
        // the tree's stored last duration. With keyframes at 0, 2 and 5, an edit cursor at 3 gives
        // 5 - 2 = 3, and one at 5 or later gives mLastDuration.
        if (position == kOnFirstKf || position == kBetweenKfs || position == kOnMiddleKf) {
            CListItemKeyframe* atOrBefore = nullptr;
            CListItemKeyframe* next = nullptr;
            if (projected.findBracket(edit, atOrBefore, next) == 0 && atOrBefore != nullptr && next != nullptr)
                duration = next->mTime - atOrBefore->mTime;
        } else if (position == kOnOnlyKf || position == kOnLastKf || position == kAfterLastKf) {
            duration = projected.mLastDuration;
        }
        // The search also returns an earlier keyframe, so the keys must match before its flags
        // count. A flagged keyframe at 2 inhibits with the edit cursor at 2, but not at 3.
        CListItemKeyframe* keyframe = nullptr;
        if (projected.findAtOrBefore(edit, keyframe) == 0 && keyframe != nullptr)
            inhibit = kfKey(keyframe->mTime) == kfKey(edit) && keyframe->mFlags != 0;
    }
    // Replaces the number finishProjection took from the time cursor; the two can differ while the
    // edit cursor moves alone.
    put(mCurrentKeyframe, uint16_t(number > 65535 ? 65535 : number));
    put(mCursorPosition, int16_t(position));
    put(mKeyframeDuration, duration);
    updatePauseState();
    put(mSnapKfEditInhibit, inhibit);
}

void CMasterTimeline::refresh(bool resetMarks, bool rewind)
{
    if (mHold) return;
    if (resetMarks && rewind) {
        // moveCursors moves the edit cursor only while the time cursor is active, so it is rewound
        // here for the other case. Rewind without resetMarks has no effect.
        put(mEditCursor, 0.0f);
        moveCursors(0.0f, false);
    }
    refreshDerived();
    // Comes last because refreshDerived writes the duration itself, and a mark left by that write
    // could pass for an edit in takeEditMark. The pause state's marks are kept.
    if (resetMarks) mKeyframeDuration.clearEditMarks();
}

void CMasterTimeline::setClipboardState(bool clipboardEmpty)
{
    put(mClipboardNotEmpty, !clipboardEmpty);
    // Must precede refreshDerived, so that the current keyframe ends up as the edit cursor's.
    // Neither step looks at the hold.
    finishProjection();
    refreshDerived();
}

void CMasterTimeline::clearEditMarks()
{
    mKeyframeDuration.clearEditMarks();
    mPauseState.clearEditMarks();
}
