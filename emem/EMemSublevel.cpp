/*
 * Carries out one device's part of a level's effect memory: commands to store, clear, copy or
 * recall a register become requests to the owner, while mEmpty records which registers hold
 * nothing. Commands come in as command records, as level operations through applyLevelOp, or as
 * frame messages through processMsg, and largely share one set of handlers. An effect step takes
 * two passes over the shared mInterp: the first works the request out, the second hands it to the
 * owner. While mBusy is set, during a change of level or a load of the current register, recall
 * steps are ignored. mEnableEntry is found through mLevel, so the two pointers must change
 * together.
 */
#include "emem/EMemSublevel.h"

#include <array>
#include <cstdio>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/SublevelMapQuery.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"

namespace {

std::string hexText(uint32_t value)
{
    // A 32-bit value takes at most 8 hex digits and the terminating null, so 12 characters are
    // enough.
    char text[12];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// The names of sublevel identifiers 0 to 255.
const std::array<std::string, 256>& sublevelNames()
{
    // Built on the first call and not changed afterwards, so the character pointers that
    // getSublevelName hands out stay valid until the program ends.
    static const std::array<std::string, 256> names = [] {
        static const char* const kGlobal[] = {"AUX", "GPI",   "PBus",     "IStore", "Dev", "BkgdGen", "DVE",
                                              "Macro", "RMEM", "MatchDef", "SetDef", "XXX", "Cue"};
        static const char* const kParts[] = {"PartBoundry", "BkgdBus", "Partition", "Transition",
                                             "Wipe",        "Keyer",   "Key Wipe",  "iDPM"};
        static const char* const kExternal[] = {"eDPM PartBoundry",  "eDPM BkgdBus", "eDPM Partition",
                                                "EDPM1 Transition",  "eDPM Simple Keyer", "eDPM Keyer",
                                                "EDPM Key Wipe",     "EDPM Keyer DPM",    "eDPM Wipe"};
        std::array<std::string, 256> table;
        // Identifiers that get no name below keep "XXX", the same text an identifier outside the
        // table gets.
        table.fill("XXX");
        for (size_t i = 0; i < 13; ++i) {
            table[i] = kGlobal[i];
        }
        for (int me = 0; me < 5; ++me) {
            for (int k = 0; k < 8; ++k) {
                // Each ME takes a block of 16 identifiers and names the first 8. Keyer (k = 5) of
                // ME3 (me = 2) is 128 + 32 + 5 = 165. The last block ends its names at 199, clear
                // of the external names that start at 208.
                table[size_t(128 + 16 * me + k)] = "ME" + std::to_string(me + 1) + " " + kParts[k];
            }
        }
        for (size_t i = 0; i < 9; ++i) {
            table[208 + i] = kExternal[i];
        }
        table[255] = "???";
        return table;
    }();
    return names;
}

}  // namespace

// Accepts any int: -1 or 256 gives "XXX" and does not index the table. The caller must not free
// the result.
const char* getSublevelName(int type)
{
    return type >= 0 && type < 256 ? sublevelNames()[size_t(type)].c_str() : "XXX";
}

CEMemLevel* CEMemLevelLookupByOwner::findLevel()
{
    return mOwner != nullptr ? mOwner->getEMemLevel() : nullptr;
}

// The suite's level groups, through the resource manager.
CEMemLevel* CEMemLevelLookupByMap::findLevel()
{
    ResourceMgr* resources = ResourceMgr::instance();
    return resources != nullptr ? resources->getEMemLevelForDevice(mDID) : nullptr;
}

// Widens the 16-bit state with its sign, so 0xFFFF becomes 0xFFFFFFFF while 2 stays 2. Without a
// resource manager the value is 0.
uint32_t CEMemLevelLookupByMap::mappingValue()
{
    ResourceMgr* resources = ResourceMgr::instance();
    const uint16_t state = resources != nullptr ? resources->getEMemAssociationState(mDID) : 0;
    mMappingValue = uint32_t(int32_t(int16_t(state)));
    return mMappingValue;
}

int CEMemLevelLookupByMap::readAssignState()
{
    ResourceMgr* resources = ResourceMgr::instance();
    mAssignState = resources != nullptr ? resources->getEMemAssociationState(mDID) : 0;
    return mAssignState;
}

// ---- command records ----

void CStepCmd::apply(CEMemSublevel& sublevel) { sublevel.prepareStep(*this); }
// A record's apply is the first pass and apply2 the second. For a step, prepareStep only brings
// mInterp up to date; applyStep works it out again from the command and passes it to the owner.
void CStepCmd::apply2(CEMemSublevel& sublevel) { sublevel.applyStep(*this); }
void CLearnCmd::apply(CEMemSublevel& sublevel) { sublevel.learnRequest(mLearn); }
void CTickCmd::apply(CEMemSublevel& sublevel) { sublevel.startStep(*this); }
void CTickCmd::apply2(CEMemSublevel& sublevel) { sublevel.recallStep(*this); }
void CSwapDefaultCmd::apply(CEMemSublevel& sublevel) { sublevel.swapWithUserDefault(*this); }
void CUndoCmd::apply(CEMemSublevel& sublevel) { sublevel.undo(*this); }
void CWorkingBufferCmd::apply(CEMemSublevel& sublevel) { sublevel.keyframeHook(*this); }
void CWorkingBufferCmd::apply2(CEMemSublevel& sublevel) { sublevel.workingBuffer(*this); }
// Records whose handler returns a code keep it in mResult, where the sender can read it after the
// pass.
void CStoreCmd::apply(CEMemSublevel& sublevel) { mResult = sublevel.store(*this); }
void CStoreIfSetCmd::apply(CEMemSublevel& sublevel) { mResult = sublevel.storeIfSet(*this); }
void CClearCmd::apply(CEMemSublevel& sublevel) { sublevel.clearRequest(*this); }
void CClearKeyframesCmd::apply(CEMemSublevel& sublevel) { sublevel.clearKeyframes(*this); }
void CResetInterpCmd::apply(CEMemSublevel& sublevel) { mResult = sublevel.resetInterpolation(*this); }

// ---- construction ----

CEMemSublevel::CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                             CSublevelFeatureIface* owner)
    : CEMemSublevel(did, fid, registry, owner, false)
{
}

// Only a keyframed sublevel gives its timeline the real device ID; otherwise the timeline is built
// with a default one. The delegate is registered under the device ID so that others can find it,
// which a device without an ID skips.
CEMemSublevel::CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                             CSublevelFeatureIface* owner, bool keyframed)
    : CEMemFeatureSubLevelOps(did, hexText(did.getIDValue()).c_str()),
      CFrFeatureBase(did, fid),
      mTimelineDelegate(this),
      mOwner(owner),
      mTimeline(this, keyframed ? did : CDeviceID(), nullptr, registry),
      mObjMap(&registry)
{
    if (mName.empty()) {
        mName = "CEMemSublevel";
    }
    if (did.getIDValue() != kDIDNoneValue) {
        mObjMap->registerObj(did, &mTimelineDelegate, this);
    }
    if (mOwner != nullptr) {
        // The owner is called while this object is still under construction. If a class derives
        // from this one, a virtual call the owner makes back into it here reaches this class's
        // version, not the derived one.
        mOwner->levelChanged();
    }
}

// Takes the delegate out of the registry only if the entry found there is this object's own, so
// that another object registered under the same device ID keeps its place.
CEMemSublevel::~CEMemSublevel()
{
    const CDeviceID did = getDID();
    if (did.getIDValue() != kDIDNoneValue &&
        mObjMap->find(kPIDTimelineDelegate, did.getIDValue(), 0) == &mTimelineDelegate) {
        mObjMap->unregisterObj(kPIDTimelineDelegate, did);
    }
    // No level or registry keeps a sublevel that is gone.
    if (mLevel != nullptr) {
        mLevel->forgetSublevel(this);
    }
    CFrFeatureMasterEMem::unregisterSublevel2(this);
}

// ---- empty bits ----

bool CEMemSublevel::isRegisterEmpty(const CEMemReg& reg) const
{
    // The test of holdsValues comes first, so that a number with no values of its own, such as
    // none, never indexes mEmpty. Such a register counts as empty, and setRegisterEmpty ignores
    // it.
    return !reg.holdsValues() || mEmpty.test(reg.mRegister);
}

void CEMemSublevel::setRegisterEmpty(const CEMemReg& reg, bool empty)
{
    if (reg.holdsValues()) {
        mEmpty.set(reg.mRegister, empty);
    }
}

void CEMemSublevel::sendToOwner(const CEMemLearnRequest& op)
{
    if (mOwner != nullptr) {
        mOwner->learnRegister(op);
    }
}

// ---- level membership ----

void CEMemSublevel::requestLevelRefresh()
{
    // The busy test keeps a call made from within registerSublevel or removeSublevel from going
    // back into the level halfway through the change.
    if (mBusy == 0 && isEnabled() && mLevel != nullptr) {
        mLevel->refreshSublevel(this);
    }
}

// Answers 0 both without a level and when disabled, so a caller can't tell these apart from a
// level that answers 0.
uint32_t CEMemSublevel::levelQuery(const CSublevelEnables& enabledLevels)
{
    return mLevel != nullptr && isEnabled() ? mLevel->querySublevel(enabledLevels, *this) : 0;
}

uint32_t CEMemSublevel::levelQueryIfDelegated(const CSublevelEnables& enabledLevels)
{
    return isTimelineDelegated() ? levelQuery(enabledLevels) : 0;
}

bool CEMemSublevel::relinkLevel()
{
    return relinkWith(getLookup());
}

// Leaves the old level and joins the one the lookup finds, even when they are the same, so that
// the registration is renewed. True means that the level differs from before; a null result of the
// lookup leaves the sublevel without a level.
bool CEMemSublevel::relinkWith(CEMemLevelLookup& lookup)
{
    CEMemLevel* const previous = mLevel;
    mBusy = 1;
    if (mLevel != nullptr) {
        mLevel->removeSublevel(this);
    }
    // The assign state is read before the level is looked up, so that the lookup holds the current
    // state by the time the sublevel registers and refreshes its enable entry.
    lookup.readAssignState();
    mLevel = lookup.findLevel();
    if (mLevel != nullptr) {
        mLevel->registerSublevel(this);
    }
    // Must follow the change of mLevel: the entry of the old level would otherwise still be used
    // for enabling.
    refreshEnableEntry();
    mBusy = 0;
    refreshOwner();
    if (mOwner != nullptr) {
        mOwner->levelChanged();
    }
    return mLevel != previous;
}

// Moves a definable sublevel to the given level. False means nothing was done: no level, not
// definable, or already on this very object. A different object with the same level ID answers
// true but leaves mLevel as it is.
bool CEMemSublevel::attachToLevel(CEMemLevel* level)
{
    if (level == nullptr || !isDefinable() || mLevel == level) {
        return false;
    }
    if (mLevel != nullptr) {
        if (mLevel->getLevelID() == level->getLevelID()) {
            return true;
        }
        // Done before mBusy is raised here, since detachFromLevel raises and clears it itself. The
        // flag is not a count: a nested section would clear it for the outer one. In a move the
        // owner hears levelChanged twice, first without a level and then with the new one.
        detachFromLevel(mLevel->getLevelID());
    }
    mBusy = 1;
    mLevel = level;
    mLevel->registerSublevel(this);
    refreshEnableEntry();
    mBusy = 0;
    if (mOwner != nullptr) {
        mOwner->levelChanged();
    }
    // Comes after mBusy is cleared and the entry is refreshed, so that the reported enable state
    // is that of the new level.
    definitionChanged(true);
    return true;
}

// Called for a level that is going away, so it drops the pointers without calling back into it. A
// notice about some other level changes nothing.
void CEMemSublevel::levelGone(const CEMemLevel* level)
{
    if (mLevel == level) {
        mLevel = nullptr;
        mEnableEntry.store(nullptr, std::memory_order_release);
    }
}

// The caller names the level it means: a request for level 3 does nothing once the sublevel has
// moved to level 4.
bool CEMemSublevel::detachFromLevel(uint32_t levelID)
{
    if (mLevel == nullptr || mLevel->getLevelID() != levelID || !isDefinable()) {
        return false;
    }
    mBusy = 1;
    mLevel->removeSublevel(this);
    mLevel = nullptr;
    mEnableEntry.store(nullptr, std::memory_order_release);
    mBusy = 0;
    if (mOwner != nullptr) {
        mOwner->levelChanged();
    }
    return true;
}

// ---- definable and enable state ----

void CEMemSublevel::publishDefinableStatus(CDefEMemSublevelsStateMachine* state)
{
    const int type = getSublevelType();
    const uint16_t instance = getSublevelInstance();
    // Type 4, instance 0 is never reported, whatever its state.
    if (state == nullptr || (type == 4 && instance == 0)) {
        return;
    }
    // Quiet: the master's refresh rebuilds the lists after every report.
    switch (getAssignState()) {
    case 0:
    case 1:
        state->setUndefinableQuiet(type, instance);
        break;
    case 2:
        // In state 2 an enabled sublevel is reported as defined in its level; a disabled one, or
        // one without a level, only as definable. States above 2 leave the last report standing.
        if (mLevel != nullptr && isEnabled()) {
            state->defineQuiet(mLevel->getLevelID(), type, instance, getTimelineDelegate());
        } else {
            state->sublevelDefinableWO(type, instance);
        }
        break;
    default:
        break;
    }
}

// Only a new definition is reported to the level; with defined false just the status is published
// again. The owner is told of the enable state in both cases, even without a level.
void CEMemSublevel::definitionChanged(bool defined)
{
    if (mLevel != nullptr) {
        if (defined) {
            mLevel->reportDefinition(getSublevelType(), getSublevelInstance(), true);
        }
        publishEnableStatus();
        refreshOwner();
    }
    notifyEnable(isEnabled());
}

// Tells the owner but publishes nothing itself; timelineDelegateChanged is the path that also
// publishes the status.
void CEMemSublevel::setTimelineDelegate(bool delegated)
{
    mTimelineDelegate.setQuiet(delegated);
    notifyEnable(isEnabled());
}

void CEMemSublevel::timelineDelegateChanged(bool)
{
    publishEnableStatus();
    notifyEnable(isEnabled());
}

void CEMemSublevel::publishEnableStatus()
{
    // Without a target of its own, the suite's state that its level reports
    // to.
    CDefEMemSublevelsStateMachine* target =
        mStatusTarget != nullptr ? mStatusTarget : mLevel != nullptr ? mLevel->getDefinableState() : nullptr;
    if (mLevel == nullptr || target == nullptr) {
        return;
    }
    const uint32_t level = mLevel->getLevelID();
    const int type = getSublevelType();
    const uint16_t instance = getSublevelInstance();
    // Enable state and delegation are both sent on each call, changed or not, and the enable state
    // goes first.
    if (isEnabled()) {
        target->defineIfDefinable(level, type, instance);
    } else {
        target->makeDefinableForLevel(level, type, instance);
    }
    if (getTimelineDelegate()) {
        target->delegateInLevel(level, type, instance);
    } else {
        target->undelegateInLevel(level, type, instance);
    }
}

// Without an entry the request has no effect. The owner is therefore told what isEnabled answers
// afterwards, not the value that was asked for.
void CEMemSublevel::setEnable(bool enable)
{
    if (CSublevelEnableEntry* const entry = getEnableEntry()) {
        entry->set(enable);
    }
    notifyEnable(isEnabled());
}

// Looks the entry up again by type and instance, or clears it when there is no level. Call it
// after each change of mLevel that leaves a level in place.
bool CEMemSublevel::refreshEnableEntry()
{
    mEnableEntry.store(mLevel != nullptr ? mLevel->findEnableEntry(getSublevelType(), getSublevelInstance()) : nullptr,
                       std::memory_order_release);
    notifyEnable(isEnabled());
    return isEnabled();
}

// Needs both flags: the sublevel's own and that of its level's group. getTimelineDelegate, which
// the status reports use, is a separate question.
bool CEMemSublevel::isTimelineDelegated() const
{
    return mLevel != nullptr && mTimelineDelegate.get() && mLevel->getTimelineDelegateGroup().get();
}

void CEMemSublevel::notifyEnable(bool enabled)
{
    if (mOwner != nullptr) {
        mOwner->enableChanged(enabled);
        // Whatever follows the enable in the owner (its transition element).
        mOwner->refresh();
    }
}

void CEMemSublevel::refreshOwner()
{
    if (mOwner != nullptr) {
        mOwner->refresh();
    }
}

void CEMemSublevel::getLabel(std::string& label)
{
    label.clear();
    if (mOwner != nullptr) {
        mOwner->getLabel(label);
    }
}

void CEMemSublevel::applyToEnableEntry(const CEMemLearnRequest& op)
{
    if (CSublevelEnableEntry* const entry = getEnableEntry()) {
        entry->learnRegister(op);
    }
}

void CEMemSublevel::recallEnableEntry(const CEMemReg& reg)
{
    if (CSublevelEnableEntry* const entry = getEnableEntry()) {
        entry->recallRegister(reg);
    }
    notifyEnable(isEnabled());
}

void CEMemSublevel::resetLevelSequence()
{
    if (mLevel != nullptr) {
        mLevel->resetSequence();
    }
}

// ---- registers ----

void CEMemSublevel::learnInto(const CEMemReg& reg, bool skip)
{
    CSublevelLearnRequest request;
    request.mRegister = reg;
    request.mSkip = skip ? 1 : 0;
    learnRequest(request);
}

void CEMemSublevel::learnRequest(const CSublevelLearnRequest& request)
{
    // A skipped learn still reaches the owner, with code 0 in place of a store, but leaves the
    // empty bit alone: a register that was empty stays empty.
    const uint32_t code = request.mSkip != 0 ? 0u : uint32_t(CEMemLearnRequest::kStore);
    CEMemLearnRequest op(code, request.mRegister, false, gEMemRegNone);
    op.mWasEmpty = 1;
    op.mDeviceLearn = CDeviceLearnScope::active() ? 1 : 0;
    sendToOwner(op);
    if (code == CEMemLearnRequest::kStore) {
        setRegisterEmpty(request.mRegister, false);
    }
}

// The working buffer is reset rather than marked empty, and that request names no register. Any
// other register gets its empty bit set before the owner hears of the clear.
void CEMemSublevel::clearRegister(const CEMemReg& reg, bool flag)
{
    if (reg.mRegister == kRegWorkingBuffer) {
        sendToOwner(CEMemLearnRequest(CEMemLearnRequest::kResetWorkingBuffer, gEMemRegNone, false, gEMemRegNone));
        return;
    }
    setRegisterEmpty(reg, true);
    CEMemLearnRequest op(CEMemLearnRequest::kClear, reg, true, gEMemRegNone);
    op.mBatch = flag ? 1 : 0;
    sendToOwner(op);
}

// Clears from and to inclusive, passing over registers the level has locked. As the locks are the
// level's, nothing is cleared without one. From 998 to 2 wraps: it clears 998, 999, 0, 1 and 2.
void CEMemSublevel::clearRange(uint32_t from, uint32_t to)
{
    if (mLevel == nullptr) {
        return;
    }
    const auto clearOne = [this](uint32_t number) {
        const CEMemReg reg{number, 0};
        if (!mLevel->isRegisterLocked(reg)) {
            clearRegister(reg, false);
        }
    };
    if (from > to) {
        // A wrapping run over the user registers: both ends within 0-999.
        from = std::min<uint32_t>(from, 999);
        to = std::min<uint32_t>(to, 999);
        for (uint32_t n = from; n <= 999; ++n) {
            clearOne(n);
        }
        for (uint32_t n = 0; n <= to; ++n) {
            clearOne(n);
        }
        return;
    }
    // Numbers above 1003 other than 1023 all name 999: the run stops at
    // 1003 and clears 999 once for them.
    for (uint32_t n = from; n <= to && n < kRegCount; ++n) {
        clearOne(n);
    }
    // From 1000 to 1010 clears 1000 to 1003 above and 999 here. From 1023 to 1023 means no
    // register and clears nothing.
    if (to >= kRegCount && !(from == kRegNone && to == kRegNone)) {
        clearOne(999);
    }
}

void CEMemSublevel::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    // Copying an empty register empties the target by its bit alone; the owner is not called, so
    // whatever values it holds there are hidden, not erased.
    if (isRegisterEmpty(from)) {
        setRegisterEmpty(to, true);
        return;
    }
    if (mOwner != nullptr) {
        mOwner->copyRegister(from, to);
    }
    setRegisterEmpty(to, false);
}

void CEMemSublevel::listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const
{
    mTimeline.listKeyframes(reg, list);
}

// ---- level commands ----

void CEMemSublevel::copyStepFlags(const CSublevelCmd& cmd)
{
    mInterp.mCut1 = cmd.mSegmentStart;
    mInterp.mCut2 = cmd.mSegmentEnd;
}

// Form 1 is the first pass and any other value the second; the two are counted apart. Learns and
// keyframe edits act in the first pass only, so an operation delivered in both forms is not
// carried out twice.
void CEMemSublevel::applyLevelOp(const CEMemLevelOp& op, int form)
{
    ++mLevelOpsApplied[form == 1 ? 0 : 1];
    // The handlers take a command object; the record fills one.
    CStepCmd cmd;
    switch (op.getKind()) {
    case CEMemLevelOp::kRecall: {
        const auto& recall = static_cast<const CEMemRecallOp&>(op);
        cmd.mRegister = recall.mReg;
        cmd.mEffectTime = recall.mTime;
        cmd.mInterpolating = recall.mDissolveOn;
        cmd.mFraction = recall.mDissolvePosition;
        cmd.mSegmentStart = recall.mSwitch;
        cmd.mSegmentEnd = recall.mCut;
        cmd.mValid = true;
        if (form == 1) {
            prepareStep(cmd);
        } else if (recall.mDissolveOn) {
            // In the second pass a dissolve goes through the interpolation, while a recall without
            // one becomes a plain cut in recallAtTime.
            applyStep(cmd);
        } else {
            recallAtTime(cmd);
        }
        break;
    }
    case CEMemLevelOp::kLearn: {
        // A learn of the dissolve settings stores the level's own settings
        // only: the sublevel's register keeps its values.
        const auto& learn = static_cast<const CEMemLearnOp&>(op);
        if (form == 1 && !learn.mWithDissolve) learnInto(learn.mReg, false);
        break;
    }
    case CEMemLevelOp::kSeqRecall:
        cmd.mRegister = static_cast<const CEMemSeqRecallOp&>(op).mReg;
        // Makes startStep drop the interpolation left by the previous register, unless the new
        // register is empty.
        cmd.mResetInterp = true;
        if (form == 1) {
            startStep(cmd);
        } else {
            recallStep(cmd);
        }
        break;
    case CEMemLevelOp::kClearWB:
        cmd.mMode = uint32_t(static_cast<const CEMemClearWBOp&>(op).mMode);
        if (form == 1) {
            keyframeHook(cmd);
        } else {
            workingBuffer(cmd);
        }
        break;
    case CEMemLevelOp::kKfInsert:
        if (form == 1) {
            const auto& insert = static_cast<const CEMemKfInsertOp&>(op);
            insertKeyframe(insert.mReg, insert.mValues);
        }
        break;
    case CEMemLevelOp::kKfModify:
        if (form == 1) {
            const auto& modify = static_cast<const CEMemKfModifyOp&>(op);
            modifyKeyframe(modify.mReg, modify.mValues);
        }
        break;
    case CEMemLevelOp::kKfDelete:
        if (form == 1) {
            const auto& removal = static_cast<const CEMemKfDeleteOp&>(op);
            deleteKeyframe(removal.mReg, removal.mValues);
        }
        break;
    case CEMemLevelOp::kKfClipboard:
        if (form == 1) {
            const auto& clipboard = static_cast<const CEMemKfClipboardOp&>(op);
            // A record without its request passes a selection of 0.
            clipboardKeyframes(clipboard.mReg, clipboard.mValues,
                               clipboard.mRequest != nullptr ? clipboard.mRequest->mSelected : 0);
        }
        break;
    default:
        // The register and value records have no sublevel handler: counted
        // only.
        break;
    }
}

void CEMemSublevel::recallAtTime(CSublevelCmd& cmd)
{
    if (mBusy != 0 || isRegisterEmpty(cmd.mRegister)) {
        return;
    }
    // Without keyframes the register is the one value set: a cut to it.
    mInterp = CEMemRecallRequest();
    mInterp.mSource = cmd.mRegister;
    mInterp.mTarget = cmd.mRegister;
    mInterp.mEffectTime = cmd.mEffectTime;
    if (mOwner != nullptr) {
        mOwner->recallRegister(cmd.mRegister);
    }
}

// First pass of a step: updates mInterp and does not call the owner. A dissolve takes the fraction
// from the command; otherwise the timeline fills the request for the effect time.
void CEMemSublevel::prepareStep(CSublevelCmd& cmd)
{
    if (mBusy != 0) {
        return;
    }
    mInterp.mTransition = cmd.mInterpolating;
    if (cmd.mInterpolating) {
        copyStepFlags(cmd);
        mInterp.mLeave = noKeyframes(true);
        mInterp.dissolveStep(cmd.mFraction);
    } else {
        mInterp.mEffectTime = cmd.mEffectTime;
        mTimeline.getInterpolation(mInterp);
    }
}

void CEMemSublevel::applyStep(CSublevelCmd& cmd)
{
    if (mBusy != 0) {
        return;
    }
    // mInterp outlives the step, so these fields are written on each pass; otherwise a value from
    // the last step would reach the owner with this one.
    mInterp.mEnd1 = cmd.mEnd1;
    mInterp.mValid = cmd.mValid;
    mInterp.mTransition = cmd.mInterpolating;
    if (cmd.mInterpolating) {
        copyStepFlags(cmd);
        mInterp.mLeave = noKeyframes(false);
        mInterp.dissolveStep(cmd.mFraction);
    } else {
        mInterp.mEffectTime = cmd.mEffectTime;
        mInterp.mEnd2 = cmd.mEnd2;
        mTimeline.getInterpolation(mInterp);
    }
    if (mOwner != nullptr) {
        mOwner->recallFromRequest(mInterp);
    }
}

// Unlike the other step handlers this one does not look at mBusy. An empty register leaves mInterp
// as it was, yet the owner is refreshed all the same.
void CEMemSublevel::startStep(CSublevelCmd& cmd)
{
    if (!isRegisterEmpty(cmd.mRegister) && cmd.mResetInterp) {
        mInterp = CEMemRecallRequest();
        mInterp.mSource = cmd.mRegister;
        mInterp.mTarget = cmd.mRegister;
    }
    refreshOwner();
}

// The second half of a sequence recall: recalls the register outright, without using mInterp. An
// empty register leaves the owner's present values in place.
void CEMemSublevel::recallStep(CSublevelCmd& cmd)
{
    if (mBusy == 0 && !isRegisterEmpty(cmd.mRegister) && mOwner != nullptr) {
        mOwner->recallRegister(cmd.mRegister);
    }
}

void CEMemSublevel::swapWithUserDefault(CSublevelCmd& cmd)
{
    if (mOwner != nullptr) {
        mOwner->swapWithUserDefault(cmd.mRegister);
    }
}

// Swaps the owner's current values with the user default; the register in the command plays no
// part.
void CEMemSublevel::undo(CSublevelCmd&)
{
    if (mOwner != nullptr) {
        mOwner->swapCurrentWithUserDefault();
    }
}

void CEMemSublevel::workingBuffer(CSublevelCmd& cmd)
{
    if (mBusy != 0) {
        return;
    }
    if (mOwner != nullptr) {
        mOwner->workingBuffer(int(cmd.mMode));
    }
    // After modes 0 and 1 the working buffer counts as filled. Other modes leave its bit as it
    // was.
    if (cmd.mMode == 0 || cmd.mMode == 1) {
        setRegisterEmpty(gEMemRegWorkingBuffer, false);
    }
}

int32_t CEMemSublevel::store(CSublevelCmd& cmd)
{
    CEMemLearnRequest op(CEMemLearnRequest::kStore, cmd.mRegister, false, gEMemRegNone);
    // Read before the bit is cleared below, so that the owner can tell a first store from an
    // overwrite.
    op.mWasEmpty = isRegisterEmpty(cmd.mRegister) ? 1 : 0;
    op.mStoreArg.mTime = cmd.mTime;
    sendToOwner(op);
    setRegisterEmpty(cmd.mRegister, false);
    return 0;
}

int32_t CEMemSublevel::storeIfSet(CSublevelCmd& cmd)
{
    CEMemLearnRequest op(CEMemLearnRequest::kStoreIfSet, cmd.mRegister, false, gEMemRegNone);
    // The flags and the word are passed on unread: the condition is the owner's to judge.
    op.mStoreIfSet = cmd.mFlag0;
    op.mAltUpdate = cmd.mFlag1;
    op.mCommandWord = cmd.mWord;
    op.mStoreArg.mTime = cmd.mTime;
    sendToOwner(op);
    return 0;
}

void CEMemSublevel::clearRequest(CSublevelCmd& cmd)
{
    CEMemLearnRequest op(CEMemLearnRequest::kClear, cmd.mRegister, false, gEMemRegNone);
    op.mStoreArg.mTime = cmd.mTime;
    sendToOwner(op);
}

int32_t CEMemSublevel::resetInterpolation(CSublevelCmd&)
{
    mInterp = CEMemRecallRequest();
    return 0;
}

// ---- one register's XML ----

bool CEMemSublevel::saveRegisterHead(CNVXmlNodeRef node, const CEMemReg& reg)
{
    if (mOwner == nullptr) {
        return false;
    }
    if (reg.mRegister == kRegWorkingBuffer) {
        saveObjNode(node, *mOwner);
        return false;
    }
    if (isRegisterEmpty(reg)) {
        return false;
    }
    ParamBasicXML empty("RegEmpty", "adtParam", "false");
    writeParamBasicXML(node, empty);
    return true;
}

void CEMemSublevel::saveRegisterXml(CNVXmlNodeRef node)
{
    if (saveRegisterHead(node, gRegisterTarget.getRegRef())) {
        // The mode goes into the shared register target before the owner is written. The working
        // buffer's path in saveRegisterHead doesn't set it.
        gRegisterTarget.mMode = 1;
        saveObjNode(node, *mOwner);
    }
}

// True means the load is finished. On false, mBusy may still be set, because the register being
// loaded is the level's current one, and the caller must clear it once the values are in.
bool CEMemSublevel::loadWorkingBuffer(CNVXmlNodeRef node, const CEMemReg& reg)
{
    if (mLevel != nullptr && mLevel->getCurrentRegister().mRegister == reg.mRegister) {
        mBusy = 1;
    }
    if (reg.mRegister != kRegWorkingBuffer) {
        return false;
    }
    if (mOwner != nullptr) {
        loadObjNode(node, *mOwner);
    }
    // Every exit clears it: a flag left set would ignore every later effect
    // step.
    mBusy = 0;
    return true;
}

void CEMemSublevel::doEMemLoad(CNVXmlNodeRef node)
{
    const CEMemReg reg = gRegisterTarget.getRegRef();
    if (loadWorkingBuffer(node, reg)) {
        return;
    }
    const bool empty = readRegEmpty(node);
    // The bit is set even without an owner, and an empty register stops here: no values are read
    // for it.
    setRegisterEmpty(reg, empty);
    if (!empty && mOwner != nullptr) {
        gRegisterTarget.mMode = 1;
        loadObjNode(node, *mOwner);
    }
    // Ends the busy state that loadWorkingBuffer may have started; effect steps that came during
    // the load were dropped, not queued.
    mBusy = 0;
}

// Only a RegEmpty that reads as false marks the register as filled, so "true", unreadable text and
// a null node all count as empty.
bool CEMemSublevel::readRegEmpty(CNVXmlNodeRef node)
{
    if (node.isNull()) {
        return true;
    }
    const char* text = CNVXmlDoc::instance().paramText(node, "param", "RegEmpty");
    bool value = true;
    // Missing, or no bool text: empty.
    return text == nullptr || !nvxml::parseBool(text, value) || value;
}

// ---- IOC ready and suite assignment ----

void CEMemSublevel::allocateUserDefaultStorage()
{
    // The owner is given the page store first, so that it has it before the reset of the working
    // buffer further down.
    CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
    attach.mStoreArg.mStore = &mPages;
    attach.mSublevel = this;
    sendToOwner(attach);
    // The user default page is created only if the storage check returns 0. A failure is printed
    // and the steps below still run.
    if (mPages.checkStorage() != 0 || mPages.createUserDefaultPage() != 0) {
        std::cout << "FATAL: cannot allocate E-MEM user default storage!" << std::endl;
    }
    sendToOwner(CEMemLearnRequest(CEMemLearnRequest::kResetWorkingBuffer, gEMemRegNone, false, gEMemRegNone));
    // Without its page, register 1001 reads the default page: copies of it
    // change nothing.
    const CEMemPage& userDefaults = mPages.getPage(gEMemRegWorkingBuffer);
    // The scratch and user default registers both start on the working buffer's page, which also
    // becomes the default page, so all three begin with the same values.
    mPages.holder(kRegScratch).addPage(gEMemRegScratch, userDefaults);
    mPages.holder(kRegUserDefault).addPage(gEMemRegUserDefault, userDefaults);
    mPages.setDefaultPage(userDefaults);
}

void CEMemSublevel::suiteAssign(uint32_t suite)
{
    const uint32_t result = postSuiteAssign(getDID(), suite);
    if (result != kIOCSuccess) {
        std::string label;
        getLabel(label);
        std::cout << label << "ERROR: CEMemSublevel::suiteAssign() failed, " << getIOCResultName(result) << "\n"
                  << "   0x" << hexText(getDID().getIDValue()) << " " << CDeviceID::toString(getDID())
                  << std::endl;
    }
    // Runs whether or not the assignment succeeded; a failure is only printed.
    if (mOwner != nullptr) {
        mOwner->workingBuffer(2);
    }
}

void CEMemSublevel::suiteRelease(uint32_t suite)
{
    postSuiteRelease(getDID(), suite);
    // Empties the user registers 0 to 999 but not 1000 to 1003. clearRange still applies here in
    // full: locked registers stay, and without a level none is cleared.
    clearRange(0, 999);
}

// ---- messages ----

uint32_t CEMemSublevel::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CEMemSublevel::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet:
        // A sublevel without a type takes no part in the start-up, but still answers success.
        if (getSublevelType() != CSublevelFeatureIface::kNoSublevelType) {
            // A control unit that the start-up also notifies on its own (the
            // macro manager) hears it twice: its storage is made once.
            if (!mStarted) {
                // Set before the storage is made. Only the registration and storage are limited to
                // once: the suite assignment below runs for each message whose first argument is
                // not 0.
                mStarted = true;
                CFrFeatureMasterEMem::registerSublevel2(this);
                allocateUserDefaultStorage();
            }
            if (msg.mArg[1] != 0) {
                suiteAssign(msg.mArg[2]);
            }
        }
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- diagnostic line ----

std::string& CEMemSublevel::describe(std::string& line)
{
    char text[64];
    std::string label;
    getLabel(label);
    // Pads or cuts the label to 23 characters so that the columns of successive lines agree; with
    // the space this fits the 64-character buffer.
    std::snprintf(text, sizeof text, "%-23.23s ", label.c_str());
    line = text;
    std::snprintf(text, sizeof text, "%-8.8s ", getAssignStateName(getAssignState()));
    line += text;
    if (mLevel != nullptr) {
        line += getLevelName(mLevel->getLevelID());
    }
    line += isEnabled() ? " En" : " Dis";
    line += getTimelineDelegate() ? " Del" : " Undel";
    line += isVisible() ? " Vis" : " InV";
    const CEMemReg reg = getCurrentRegister();
    // Tested before the empty bit, because isRegisterEmpty also answers true for no register and
    // the line would then read "EMPTY".
    if (reg.isNone()) {
        line += " reg:-";
    } else if (isRegisterEmpty(reg)) {
        line += " reg:EMPTY";
    } else {
        std::string part;
        line += describeRegister(part, reg);
    }
    return line;
}

// Replaces the text in line rather than adding to it, which is why describe passes a string of its
// own.
std::string& CEMemSublevel::describeRegister(std::string& line, const CEMemReg& reg)
{
    std::vector<CEMemReg> keyframes;
    listKeyframes(reg, keyframes);
    line = " Reg: " + std::to_string(reg.mRegister) + " Kfs: " + std::to_string(keyframes.size());
    return line;
}
