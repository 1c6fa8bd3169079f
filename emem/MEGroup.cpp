/*
 * Ties an M/E's primary and secondary levels to the effects memory of one suite: which of them are
 * enabled, which register they show, and how events, learns and recalls reach them. The
 * constructor sets up the parameters and registers them; assignToSuite then asks the suite's
 * master to take the group and fetches the level pointers, which stay null while there is no
 * master. Events come in through enjoyEvent, which applies the delegation byte where the event
 * carries one before the levels act, then refreshes the displays. The enables map is the shared
 * state: memberLevels, the group flag and the register displays are worked out from it. The eDPM
 * group alone also keeps a list of register names and comments, which has to stay in step with the
 * stored name parameters.
 */
#include "emem/MEGroup.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/Stopwatch.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kLIDEMEMNamesValue = 23;

struct LevelsOfIndex {
    uint32_t primary;
    uint32_t secondary;
    int kind;
};

// Index 2 gives primary level 2, secondary level 27 and kind 3. Index 5 has a kind but no levels,
// and an index outside the table has neither, so callers must be ready for kEMemLevelNone.
LevelsOfIndex levelsOf(int me)
{
    if (me >= 0 && me <= 4) return {uint32_t(me), uint32_t(25 + me), me + 1};
    if (me == 5) return {kEMemLevelNone, kEMemLevelNone, 6};
    if (me == CMEGroup::kEDPMIndex) return {5, 30, CMEGroup::kKindEDPM};
    return {kEMemLevelNone, kEMemLevelNone, CMEGroup::kKindNone};
}

// 1004 or more, other than 1023, is 999.
uint16_t normalised(uint32_t reg)
{
    return CEMemReg(reg, 0).mRegister;
}

// Writes the live value as well as the one kept for the register. It is meant for the current
// register; for another register setRegisterValue alone is used, so that the display does not
// change.
void setAndStore(CRegParamLevelTemplate<std::string>& param, const CEMemReg& reg, const std::string& value)
{
    param.set(value);
    param.setRegisterValue(reg, value);
}

// Sets gRegisterTarget to the register for one header pass.
class CTargetScope {
public:
    explicit CTargetScope(const CEMemReg& reg) : mSaved(gRegisterTarget)
    {
        // Start from a fresh target, so that nothing but the register carries over from an
        // enclosing pass.
        gRegisterTarget = CRegisterTarget();
        gRegisterTarget.set(reg.mRegister, 0, 0);
    }
    ~CTargetScope() { gRegisterTarget = mSaved; }

private:
    CRegisterTarget mSaved;
};

// Looks at the direct children with the header tag only. pugixml gives an empty string for a
// missing attribute, so an entry without a name matches no real parameter name.
bool hasRegHdrEntry(CNVXmlNodeRef node, const std::string& name)
{
    if (node.isNull()) return false;
    for (pugi::xml_node child : node.node().children(CRegHdrTag::kTag)) {
        if (name == child.attribute("name").value()) return true;
    }
    return false;
}

}  // namespace

// ---- the enable-group flag ----

CLevelEnableParam::CLevelEnableParam(uint32_t levelID, CMasterLevelEnables* enables)
    : CSublevelEnableEntry(kPIDEmemEnableGroup, false, true), mEnables(enables), mLevelID(levelID)
{
    setDefault(true);
    set(true);
    // The stored flag of each register starts as enabled, so registerHoldsData does not pass over
    // a level just because no flag was learned for that register.
    for (uint16_t r = 0; r < kRegCount; ++r) setRegisterValue(CEMemReg{r, 0}, true);
    mParamName = nameFor(levelID);
}

// The name follows the level, because header entries are found by name; readRegHdr relies on this
// when it switches a flag to the common name for a moment.
void CLevelEnableParam::setLevelID(uint32_t levelID)
{
    mLevelID = levelID;
    mParamName = nameFor(levelID);
}

// Drops a leading "kPID" and appends the level counted from one: the name for level 5 ends in _6,
// the one for level 30 in _31.
std::string CLevelEnableParam::nameFor(uint32_t levelID)
{
    std::string base = nameOrPIDName(kPIDEmemEnableGroup, "");
    if (base.compare(0, 4, "kPID") == 0) base.erase(0, 4);
    return base + "_" + std::to_string(levelID + 1);
}

std::string CLevelEnableParam::legacyName()
{
    return nameFor(kEMemLevelNone);
}

// ---- construction ----

namespace {

// "MEGroup" and the M/E's name: each group's enables take a mutex of their
// own.
std::string enablesName(const CDeviceID& did)
{
    // The low four bits of the ID are the M/E index and the text counts from one, so index 0 gives
    // "MEGroupME1".
    const uint32_t index = did.getIDValue() & 0xFu;
    return std::string("MEGroup") + (index == uint32_t(CMEGroup::kEDPMIndex) ? std::string("eDPM")
                                                                              : "ME" + std::to_string(index + 1));
}

}  // namespace

// The enables are allocated inside the base's initialiser, and mEnablesOwned keeps their address
// for the destructor to delete. With a null master the group is still complete enough to be
// registered; assignToSuite supplies the rest.
CMEGroup::CMEGroup(CFrFeatureMasterEMem* master, const CDeviceID& did, const CFrameID& fid, ObjMap& objMap, int suite)
    : CFrFeatureBase(did, fid),
      CEMemTimelineLevel(master, new CSublevelEnables(enablesName(did), uint32_t(suite)), did, ResourceMgr::instance(),
                         &objMap, static_cast<CFrFeatureBase*>(this)),
      mEnablesOwned(&getEnables()),
      mGroupEnable(kPIDEmemEnableGroup, false, false),
      mPrimaryCurReg(kPIDCurRegNum, true, kRegNone, 0, 65535),
      mSecondaryCurReg(kPIDCurRegNum, true, kRegNone, 0, 65535),
      mAutoRecall(kPIDAutoRecall, false, true),
      mAutoRun(kPIDAutoRun, false, false),
      mRegNames(int32_t(kLIDEMEMNamesValue), 1, did),
      mCurRegName(this, &getCurRegParam(), kPIDCurRegName, std::string()),
      mRegComment(this, &getCurRegParam(), kPIDRegComment, std::string()),
      mObjMap(objMap)
{
    mName = "CMEGroup";
    createMasterTimeline(&objMap);
    // A group built without a master goes on the shared list in assignToSuite instead;
    // mInGroupList keeps it from being added twice.
    if (master != nullptr) {
        CFrFeatureMasterEMem::addMEGroup(this);
        mInGroupList = true;
    }
    // An ID value ending in hex 12 gives index 2 and sub 1. The primary and secondary IDs built
    // from these differ only in their last argument, 0 or 1, which onParameterChange uses to tell
    // them apart.
    const uint32_t value = did.getIDValue();
    mMeIndex = int(value & 0xFu);
    const uint32_t sub = value >> 4 & 0xFu;
    mPrimaryDID = CDeviceID(kDIDME, uint32_t(mMeIndex), sub, 1, 0);
    mSecondaryDID = CDeviceID(kDIDME, uint32_t(mMeIndex), sub, 1, 1);

    // assignToSuite gives both flags their levels, and with them their names, before it puts them
    // into the enables map.
    mPrimaryEnable = new CLevelEnableParam(mPrimaryLevelId);
    mSecondaryEnable = new CLevelEnableParam(mSecondaryLevelId);

    // The register number and the enable flag are registered more than once under the same PID,
    // told apart by device ID. The destructor has to release the same pairs of PID and device.
    mObjMap.registerObj(mPrimaryDID, &mPrimaryCurReg, this);
    mObjMap.registerObj(mSecondaryDID, &mSecondaryCurReg, this);
    mObjMap.registerObj(did, &mGroupEnable, this);
    mObjMap.registerObj(mPrimaryDID, mPrimaryEnable, this);
    mObjMap.registerObj(mSecondaryDID, mSecondaryEnable, this);
    mObjMap.registerObj(did, &mAutoRecall, this);
    mObjMap.registerObj(did, &mAutoRun, this);
    mObjMap.registerObj(did, &mCurRegName, this);
    mObjMap.registerObj(did, &mRegComment, this);

    refreshGroupEnable();
    propagateAutoRun(mAutoRun.get());
    // Both arguments are true, so the result is the same whatever mSplitDelegation holds at this
    // point.
    setDelegation(true, true);
    // From index 5 up the two levels are delegated separately; below that the secondary follows
    // the primary.
    mSplitDelegation = mMeIndex >= 5;

    if (mMeIndex == kEDPMIndex) {
        mObjMap.registerList(&mRegNames, this);
        // The items come from the list item factory, as the panels' do.
        if (!CListItemFactory::getInstance().hasPrototype(kLIDEMEMNamesValue)) registerListItemPrototypes();
        CListGuard guard(mRegNames);
        mNameItems.reserve(kRegCount);
        for (uint32_t r = 0; r < kRegCount; ++r) {
            auto* item = static_cast<CListItemEMEMNames*>(mRegNames.insert(0, nullptr));
            if (item != nullptr) item->setRegNum(r);
            // A failed insert still takes its place, so that the position in the vector remains
            // the register number; getNameItem then returns null for it.
            mNameItems.push_back(item);
        }
        mRegNames.touchOnceSince(0);
        if (mRegNames.getChangeCount() == 0) mRegNames.touch();
    }
}

CMEGroup::~CMEGroup()
{
    CFrFeatureMasterEMem::removeFromGroupList(this);
    // Out of the master's groups before the enables go (the field work walks
    // the groups); no message at the end, the resource manager may be going
    // too.
    if (mMaster != nullptr) mMaster->unregisterGroupOfLevels(this);
    // The map refers to the two flag objects themselves, so it has to let go of them before they
    // are deleted below.
    mEnables.eraseAll();
    const CDeviceID did = getDID();
    mObjMap.unregisterObj(kPIDCurRegNum, mPrimaryDID);
    mObjMap.unregisterObj(kPIDCurRegNum, mSecondaryDID);
    mObjMap.unregisterObj(kPIDEmemEnableGroup, did);
    mObjMap.unregisterObj(kPIDEmemEnableGroup, mPrimaryDID);
    mObjMap.unregisterObj(kPIDEmemEnableGroup, mSecondaryDID);
    mObjMap.unregisterObj(kPIDAutoRecall, did);
    mObjMap.unregisterObj(kPIDAutoRun, did);
    mObjMap.unregisterObj(kPIDCurRegName, did);
    mObjMap.unregisterObj(kPIDRegComment, did);
    // Deleted only after their registrations are gone, so that the object map is not left pointing
    // at them.
    delete mPrimaryEnable;
    delete mSecondaryEnable;
    if (mMeIndex == kEDPMIndex) mObjMap.unregisterList(&mRegNames);
    delete mEnablesOwned;
}

// ---- identifiers ----

int CMEGroup::meIndex() const
{
    // Worked out at each call from the logical ID, with the device's own ID as the fallback, so
    // kind and level numbers can follow a new logical assignment. mMeIndex is set from the
    // device's own ID in the constructor and may differ.
    const uint32_t logical = getLogicalDID(getDID());
    return int((logical != kDIDNoneValue ? logical : getDID().getIDValue()) & 0xFu);
}

int CMEGroup::getGroupKind() const
{
    return levelsOf(meIndex()).kind;
}

uint32_t CMEGroup::primaryLevelId() const
{
    return levelsOf(meIndex()).primary;
}

uint32_t CMEGroup::secondaryLevelId() const
{
    return levelsOf(meIndex()).secondary;
}

std::string CMEGroup::identityText() const
{
    std::ostringstream out;
    getDID().display(out);
    return out.str();
}

// ---- suite membership ----

void CMEGroup::assignToSuite(uint32_t suite)
{
    // These cached numbers are the keys under which the flags go into the map. Delegation,
    // displays and memberLevels use them instead of asking again, so flags and keys stay matched
    // even if the logical ID changes later.
    mPrimaryLevelId = primaryLevelId();
    mSecondaryLevelId = secondaryLevelId();
    mSuite = int(suite);
    // Each flag is named after its level, so that the two header entries
    // stay apart.
    mPrimaryEnable->setLevelID(mPrimaryLevelId);
    mSecondaryEnable->setLevelID(mSecondaryLevelId);
    mEnables.insert(mPrimaryLevelId, *mPrimaryEnable);
    mEnables.set(mPrimaryLevelId, true);
    mEnables.insert(mSecondaryLevelId, *mSecondaryEnable);
    mEnables.set(mSecondaryLevelId, true);

    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = CFrFeatureMasterEMem::kActionRegisterTimelineLevel;
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(suite);
    msg.mResolveTarget = 1;
    msg.mSenderDID = getDID();
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = getDID().getIDValue();
    // The group has several bases, so the address handed over has to be that of its
    // CEMemTimelineLevel part; a plain this could point elsewhere.
    msg.mCustomData = static_cast<CEMemTimelineLevel*>(this);
    msg.mCustomDataType = 11;  // pointer data
    CFrFeatureMasterEMem* master = nullptr;
    // Three things must hold before the reply is used: delivery succeeded, the reply is a feature,
    // and it is not null. If that feature is not a master the cast gives null, and the group ends
    // up without one.
    if (deliverEMemMessage(msg) == kIOCSuccess && msg.mReturnType == kMsgReturnFeature && msg.mReturnData != nullptr)
        master = dynamic_cast<CFrFeatureMasterEMem*>(static_cast<CFrFeatureBase*>(msg.mReturnData));
    if (master != nullptr) {
        setMaster(master);
    } else {
        clearMaster();
    }
    if (master != nullptr && !mInGroupList) {
        CFrFeatureMasterEMem::addMEGroup(this);
        mInGroupList = true;
    }
    // Looked up after the master is settled. Without a master both become null, and the code that
    // uses them tests for that.
    mPrimaryLevel = master ? master->lookup(mPrimaryLevelId) : nullptr;
    mSecondaryLevel = master ? master->lookup(mSecondaryLevelId) : nullptr;
}

void CMEGroup::unassignFromSuite()
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = CFrFeatureMasterEMem::kActionRemoveTimelineLevel;
    // A group that has no suite addresses suite 0's master, so that kNoSuite is never turned into
    // a suite number.
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(mSuite == kNoSuite ? 0u : uint32_t(mSuite));
    msg.mResolveTarget = 1;
    msg.mSenderDID = getDID();
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = getDID().getIDValue();
    msg.mCustomData = static_cast<CEMemTimelineLevel*>(this);
    msg.mCustomDataType = 11;  // pointer data
    // Sent while mMaster is still set. The outcome is not looked at: the group drops its suite,
    // its enables and its levels either way. mInGroupList stays set, so a later assignment does
    // not list the group again.
    if (mMaster != nullptr) deliverEMemMessage(msg);
    mSuite = kNoSuite;
    clearMaster();
    mEnables.eraseAll();
    mPrimaryLevel = nullptr;
    mSecondaryLevel = nullptr;
}

void CMEGroup::onParameterChange(uint16_t pid, const CDeviceID& did)
{
    if (pid == kPIDAutoRun) {
        propagateAutoRun(mAutoRun.get());
    } else if (pid == kPIDEmemEnableGroup) {
        uint32_t me = 0, instance = 0, flag = 0, field = 0;
        did.decodeME(me, instance, flag, field);
        // Field 0 is what the primary's device ID carries: a change there switches all the enables
        // together. A change from the secondary, field 1, only brings the group flag up to date.
        if (did.getKind() == kDIDME && field == 0) toggleAllEnables();
        refreshGroupEnable();
    }
}

// ---- delegation ----

void CMEGroup::updatePriSecDelegation(const CpiEventData& event)
{
    if (event.getDataSize() == 0) {
        std::cout << "CMEGroup::updatePriSecDelegation() expected delegation field in Event Msg" << std::endl;
        return;
    }
    // Events do not change the eDPM group's delegation; its flags come back with the register in
    // recallGroupState.
    if (getGroupKind() == kKindEDPM) return;
    // The last data byte selects the levels: 0 is the primary, 1 the secondary, 2 both. A byte of
    // 2 therefore calls setDelegation(true, true), and a value above 2 passes false for both.
    const uint8_t d = event.getData()[event.getDataSize() - 1];
    setDelegation(d == 0 || d == 2, d == 1 || d == 2);
}

// Without the split only the primary argument counts and is applied to both levels, which keeps
// the pair together.
void CMEGroup::setDelegation(bool primary, bool secondary)
{
    if (mSplitDelegation) {
        mEnables.set(mPrimaryLevelId, primary);
        mEnables.set(mSecondaryLevelId, secondary);
    } else {
        mEnables.set(mPrimaryLevelId, primary);
        mEnables.set(mSecondaryLevelId, primary);
    }
}

// With one enable on and one off the first call turns both on; the next call, finding none off,
// turns both off.
void CMEGroup::toggleAllEnables()
{
    mEnables.setAll(mEnables.isAnyDisabled());
}

void CMEGroup::refreshGroupEnable()
{
    mGroupEnable.set(!mEnables.isAnyDisabled());
}

void CMEGroup::propagateAutoRun(bool value)
{
    if (mPrimaryLevel) mPrimaryLevel->getAutoRun().set(value);
    if (mSecondaryLevel) mSecondaryLevel->getAutoRun().set(value);
}

void CMEGroup::refreshCurRegDisplays()
{
    const uint16_t reg = getCurrentRegister().mRegister;
    // A level that is not delegated keeps the number it last showed. With only the primary
    // enabled, moving to register 12 changes the primary display to 12 and leaves the secondary as
    // it was.
    if (mEnables.isEnabled(mPrimaryLevelId)) mPrimaryCurReg.set(reg);
    if (mEnables.isEnabled(mSecondaryLevelId)) mSecondaryCurReg.set(reg);
}

bool CMEGroup::isAutoRun() const
{
    // Outside the eDPM group the primary level speaks for both. In the eDPM group the first level
    // that exists and is enabled answers, primary before secondary; with neither enabled the
    // answer is false.
    if (getGroupKind() != kKindEDPM) return mPrimaryLevel ? mPrimaryLevel->getAutoRun().get() : false;
    if (mPrimaryLevel && mPrimaryEnable->get()) return mPrimaryLevel->getAutoRun().get();
    if (mSecondaryLevel && mSecondaryEnable->get()) return mSecondaryLevel->getAutoRun().get();
    return false;
}

// Runs from the levels to the group's flag, the reverse of propagateAutoRun, and writes nothing
// back to the levels.
bool CMEGroup::refreshAutoRun()
{
    mAutoRun.set(isAutoRun());
    return mAutoRun.get();
}

void CMEGroup::setAutoRun(bool on)
{
    mAutoRun.set(on);
    propagateAutoRun(mAutoRun.get());
}

// Gives the enabled levels only, so a recall or a sequence query passes over a level that is not
// delegated. The list is empty without a master.
std::vector<CEMemLevel*> CMEGroup::memberLevels() const
{
    std::vector<CEMemLevel*> levels;
    if (mMaster == nullptr) return levels;
    for (uint32_t key : mEnables.keys()) {
        if (!mEnables.isEnabled(key)) continue;
        // The group's own levels come from the cached pointers. Any other key in the map is
        // resolved by the master, and one it does not know is left out.
        CEMemLevel* level = key == mPrimaryLevelId     ? mPrimaryLevel
                            : key == mSecondaryLevelId ? mSecondaryLevel
                                                       : mMaster->lookup(key);
        if (level != nullptr) levels.push_back(level);
    }
    return levels;
}

// ---- events ----

bool CMEGroup::isLevelEvent(uint16_t eventID)
{
    // These are the events that enjoyEvent hands on to handleEvent, apart from 70. The keyframe
    // edits 107 to 114 and the delegation event 1240 are not among them. The two lists are
    // separate, so a change to one has to be weighed against the other.
    switch (eventID) {
    case 2: case 3: case 4: case 16: case 64: case 65: case 85: case 86: case 87: case 88: case 89: case 90:
    case 92: case 93: case 94: case 95: case 116:
        return true;
    default:
        return false;
    }
}

void CMEGroup::enjoyEvent(CpiEventData* eventData)
{
    // Counted before any check, so null and ignored events are included.
    ++mEvents;
    if (eventData == nullptr) return;
    if (mMaster == nullptr) {
        std::cout << "CMEGroup is not assigned to a suite, event ignored!" << std::endl;
        return;
    }
    CpiEventData& event = *eventData;
    // The whole ID must match, not just the M/E index.
    if (event.mDeviceID.getIDValue() != getDID().getIDValue()) {
        std::cout << "CMEGroup " << identityText() << " can't handle event " << int(int16_t(event.mEventID)) << " for "
                  << event.mDeviceID.getIDValue() << std::endl;
        return;
    }
    switch (event.mEventID) {
    case 2:
    case 3:
    case 4:
    case 70:
        // The delegation comes first, so that the event acts on the levels it names. The displays
        // come last, because the event may have changed the current register.
        updatePriSecDelegation(event);
        handleEvent(event);
        refreshCurRegDisplays();
        refreshCurrentKeyframe();
        return;
    case 16:
    case 64:
    case 65:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 92:
    case 93:
    case 94:
    case 95:
    case 116:
        updatePriSecDelegation(event);
        handleEvent(event);
        refreshCurRegDisplays();
        if (mMaster) mMaster->refreshRegisterStatus();
        return;
    // Keyframe edits leave the delegation as it stands: their data is passed on without its last
    // byte being read as a level choice.
    case 107:
    case 108:
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
        keyframeEditEvent(event);
        return;
    case 1240:
        updatePriSecDelegation(event);
        return;
    default:
        std::cout << "CMEGroup " << identityText() << " can't handle EID " << int(int16_t(event.mEventID))
                  << std::endl;
        return;
    }
}

void CMEGroup::keyframeEditEvent(CpiEventData& event)
{
    const uint16_t cp = event.mControlPoint;
    // The status holds 19 while the edit is under way and is overwritten with the result below.
    mCmdStatus.set(cp, 19);
    CFrFeatureMasterEMem* master = mMaster;
    {
        // The edit and its rebuild of the master timelines walk the levels a
        // recall walks: under the same command lock.
        std::unique_ptr<CSyncGuard> guard;
        // The guard stays empty when there is no master. Otherwise it waits without limit and is
        // held to the end of the block, so that the two refreshes see the state the edit left.
        if (master != nullptr) guard = std::make_unique<CSyncGuard>(master->getCmdMutex(), INFINITE);
        const uint16_t reg = getCurrentRegister().mRegister;
        uint32_t result = 0;
        // Only registers 0 to 999 and the working buffer can be edited. With any other current
        // register the edit is skipped and the result stays 0, which is still reported.
        if (reg <= 999 || reg == kRegWorkingBuffer) keyframeEdit(&event, result, mEventTrace);
        mCmdStatus.set(cp, uint16_t(result));
        mCmdStatus.touch(cp);
        refreshCurrentKeyframe();
        if (master != nullptr) master->refreshRegisterStatus();
    }
}

// ---- delegation flags per register ----

void CMEGroup::learnGroupState(const CEMemLearnRequest& record)
{
    // A zero group state also skips learnHook, so the level settings are not learned either,
    // whatever mLevelSettings says.
    if (record.mGroupState == 0) return;
    // recallGroupState tests the same pair of conditions. With auto recall off the enables are
    // neither learned nor recalled, and the present delegation stands.
    if (mAutoRecall.get() && getGroupKind() == kKindEDPM) {
        mPrimaryEnable->learnRegister(record);
        mSecondaryEnable->learnRegister(record);
    }
    learnHook(record);
}

void CMEGroup::learnHook(const CEMemLearnRequest& record)
{
    if (record.mLevelSettings == 0) return;
    learnRegisterInLevels(record);
}

void CMEGroup::recallEnables(const CEMemReg& reg)
{
    // The enables come first, so that the levels are recalled with the register's own delegation
    // already in place.
    recallGroupState(reg);
    recallRegisterInLevels(reg);
}

void CMEGroup::recallGroupState(const CEMemReg& reg)
{
    if (mAutoRecall.get() && getGroupKind() == kKindEDPM) {
        mPrimaryEnable->recallRegister(reg);
        if (mPrimaryLevel) mPrimaryLevel->postStatus(mPrimaryEnable->get());
        mSecondaryEnable->recallRegister(reg);
        if (mSecondaryLevel) mSecondaryLevel->postStatus(mSecondaryEnable->get());
        // Done once both flags are restored, since the group flag is on only if no enable is off.
        refreshGroupEnable();
    }
}

void CMEGroup::recallMemberLevels(const CEMemReg& reg)
{
    if (getGroupKind() == kKindEDPM) return;
    for (CEMemLevel* level : memberLevels()) level->recallRegister(reg);
}

void CMEGroup::recallRegister(const CEMemReg& reg)
{
    mCurRegName.recallRegister(reg);
    mRegComment.recallRegister(reg);
}

// ---- register names ----

CListItemEMEMNames* CMEGroup::getNameItem(uint32_t reg) const
{
    // Null for a number beyond the list. Outside the eDPM group the vector is never filled, so
    // there every number gives null.
    return reg < mNameItems.size() ? mNameItems[reg] : nullptr;
}

void CMEGroup::registerOperationDone(const CEMemLearnRequest& record, const CEMemReg& reg)
{
    if (getGroupKind() != kKindEDPM) {
        // Other groups have no names of their own. They pass the operation to the master only
        // while the register is still unnamed, so an existing name is kept.
        if (mMaster != nullptr && mMaster->getRegisterName(reg).empty()) mMaster->registerOperationDone(record, reg);
        return;
    }
    // A store into a register that was empty is the case that gives it a default name; storing
    // over existing data keeps the name it has.
    const bool namingLearn = record.mCode == CEMemLearnRequest::kStore && record.mWasEmpty != 0;
    const CEMemReg current = getCurrentRegister();
    if (namingLearn) {
        char name[16];
        // Register 7 becomes "D007". The longest result, with five digits, still fits the buffer.
        std::snprintf(name, sizeof name, "D%03u", unsigned(current.mRegister));
        mCurRegName.setAndStore(name);
        mRegComment.setAndStore(std::string());
    }
    mCurRegName.learnRegister(record);
    mRegComment.learnRegister(record);
    if (!namingLearn) return;
    CListGuard guard(mRegNames);
    const uint32_t before = mRegNames.getChangeCount();
    // The item is filled from the stored values, after the learn above, so that the list shows
    // what the register now holds.
    setNameAndComment(current, mCurRegName.getRegisterValue(current), mRegComment.getRegisterValue(current));
    mRegNames.touchOnceSince(before);
}

bool CMEGroup::registerHoldsData(const CEMemReg& reg) const
{
    if (reg.isNone() || mMaster == nullptr) return false;
    for (uint32_t key : mEnables.keys()) {
        const CSublevelEnableEntry* entry = mEnables.find(key);
        const auto* flag = dynamic_cast<const CLevelEnableParam*>(entry);
        // A level counts only if the flag stored for this register is on, whatever the present
        // delegation is. Data in a level whose stored flag is off does not make the register count
        // as used.
        if (flag == nullptr || !flag->registerValue(reg)) continue;
        const CEMemLevel* level = key == mPrimaryLevelId ? mPrimaryLevel : key == mSecondaryLevelId ? mSecondaryLevel : nullptr;
        if (level != nullptr && !level->isRegisterEmpty(reg)) return true;
    }
    return false;
}

bool CMEGroup::setList(CListObj* list, CListChange* listData)
{
    if (getGroupKind() != kKindEDPM || listData == nullptr) return false;
    auto* item = dynamic_cast<CListItemEMEMNames*>(listData->getItem());
    if (item == nullptr) return false;
    // The number is folded before use, so an item numbered 1200 is treated as register 999.
    const CEMemReg reg(normalised(item->getRegNum()), 0);
    if (listData->mListID != int32_t(kLIDEMEMNamesValue)) return false;
    // A name for a register without data is dropped, yet the answer is true: the request was
    // understood, and only requests this list cannot serve return false.
    if (!registerHoldsData(reg)) return true;
    // The current register's live parameters change too, so that the display follows the edit at
    // once.
    if (reg.mRegister == getCurrentRegister().mRegister) {
        setAndStore(mCurRegName, reg, item->getName());
        setAndStore(mRegComment, reg, item->getComment());
    } else {
        mCurRegName.setRegisterValue(reg, item->getName());
        mRegComment.setRegisterValue(reg, item->getComment());
    }
    CListObj& names = list != nullptr ? *list : mRegNames;
    {
        CListGuard guard(names);
        if (CListItemEMEMNames* own = getNameItem(reg.mRegister)) {
            own->copyFrom(*item);
            // The incoming item may carry a number above the range, so the slot gets the folded
            // one again after the copy.
            own->setRegNum(reg.mRegister);
            names.touch();
            own->setValid(true);
        }
    }
    // The inner block has already released the list guard, so the master is called without it.
    if (mMaster) mMaster->refreshRegisterEntry(reg, true);
    return true;
}

void CMEGroup::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (getGroupKind() != kKindEDPM) return;
    // The stored values are copied first, because the list item below is filled from the target
    // register's copies. If the target has no item, those copies are still kept.
    mCurRegName.copyRegister(from, to);
    mRegComment.copyRegister(from, to);
    CListGuard guard(mRegNames);
    CListItemEMEMNames* item = getNameItem(to.mRegister);
    if (item == nullptr) return;
    const uint32_t before = mRegNames.getChangeCount();
    setNameAndComment(to, mCurRegName.getRegisterValue(to), mRegComment.getRegisterValue(to));
    item->setValid(true);
    // Any change raises the counter once.
    mRegNames.touchOnceSince(before);
}

// Changes the list item only, not the stored parameters. The callers hold the list guard and see
// to the change counter.
void CMEGroup::setNameAndComment(const CEMemReg& reg, const std::string& name, const std::string& comment)
{
    if (CListItemEMEMNames* item = getNameItem(reg.mRegister)) {
        item->setName(name.c_str());
        item->setComment(comment.c_str());
    }
}

void CMEGroup::clearRegisterNames(uint32_t first, uint32_t last)
{
    // Both levels are needed, since a name may be cleared only when both are known to be empty.
    if (getGroupKind() != kKindEDPM || first > last || !mPrimaryLevel || !mSecondaryLevel) return;
    const uint32_t before = mRegNames.getChangeCount();
    const uint16_t current = getCurrentRegister().mRegister;
    // Numbers above 1003 all name 999: stop once the range is there.
    const uint32_t end = last >= kRegCount && last != kRegNone ? 999u : last;
    // A last of 2000 ends the loop at 999. With kRegNone the end stays as given and kRegCount
    // stops the loop, so the range runs to the last register there is.
    for (uint32_t number = first; number <= end && number < kRegCount; ++number) {
        const CEMemReg reg(number, 0);
        // A register that still has data in either level keeps its name and comment, even inside
        // the range.
        if (!mPrimaryLevel->isRegisterEmpty(reg) || !mSecondaryLevel->isRegisterEmpty(reg)) continue;
        if (reg.mRegister == current) {
            setAndStore(mCurRegName, reg, std::string());
            setAndStore(mRegComment, reg, std::string());
        }
        mCurRegName.setRegisterValue(reg, std::string());
        mRegComment.setRegisterValue(reg, std::string());
        // The guard is taken for one register at a time, so other users of the list can get in
        // between two of them.
        CListGuard guard(mRegNames);
        setNameAndComment(reg, std::string(), std::string());
        if (CListItemEMEMNames* item = getNameItem(reg.mRegister)) item->setValid(false);
    }
    CListGuard guard(mRegNames);
    mRegNames.touchOnceSince(before);
}

void CMEGroup::refreshRegisterRange(uint32_t first, uint32_t last)
{
    if (getGroupKind() != kKindEDPM || mMaster == nullptr) return;
    // nextUserRegister moves the number on by itself. kRegUserDefault is an upper bound that holds
    // even when the range asked for goes further.
    auto refresh = [this](uint32_t from, uint32_t to) {
        for (uint32_t number = from; number <= to && number < kRegUserDefault; nextUserRegister(number))
            mMaster->refreshRegisterEntry(CEMemReg(number, 0), true);
    };
    // A first of 990 with a last of 5 refreshes from 990 to 999 and then from 0 to 5.
    if (first <= last) {
        refresh(first, last);
    } else {
        // A wrapped range: both of its ends.
        refresh(first, 999);
        refresh(0, last);
    }
}

// ---- external DPM register header ----

uint32_t CMEGroup::writeRegHdr(CNVXmlNodeRef node, const CEMemReg& reg)
{
    if (getGroupKind() == kKindEDPM) {
        CListGuard guard(mRegNames);
        if (CListItemEMEMNames* item = getNameItem(reg.mRegister)) item->writeXml(node);
    }
    // saveRegParam is not told the register; it is set in gRegisterTarget instead. The scope has
    // to last until both flags are written, and its destructor then puts the earlier target back.
    CTargetScope target(reg);
    saveRegParam<CRegHdrTag>(node, *mPrimaryEnable);
    saveRegParam<CRegHdrTag>(node, *mSecondaryEnable);
    return 2;
}

uint32_t CMEGroup::readRegHdr(CNVXmlNodeRef node, const CEMemReg& reg)
{
    if (getGroupKind() == kKindEDPM) {
        CListGuard guard(mRegNames);
        if (CListItemEMEMNames* item = getNameItem(reg.mRegister)) {
            item->readXml(node);
            // The number read from the header is replaced by that of the register being read, so a
            // header loaded into another register does not mislabel the slot.
            item->setRegNum(reg.mRegister);
            mCurRegName.setRegisterValue(reg, item->getName());
            mRegComment.setRegisterValue(reg, item->getComment());
            item->setValid(true);
        }
    }
    CTargetScope target(reg);
    for (CLevelEnableParam* flag : {mPrimaryEnable, mSecondaryEnable}) {
        // Headers written before the flags carried their levels hold one
        // common name.
        if (!hasRegHdrEntry(node, flag->getParamName()) && hasRegHdrEntry(node, CLevelEnableParam::legacyName())) {
            // Taking kEMemLevelNone gives the flag the common name for the length of the load, so
            // the loader finds the shared entry. The level, and with it the flag's own name, is
            // restored straight afterwards. Both flags thus read the same entry.
            const uint32_t level = flag->getLevelID();
            flag->setLevelID(kEMemLevelNone);
            loadRegParam<CRegHdrTag>(node, *flag);
            flag->setLevelID(level);
        } else {
            loadRegParam<CRegHdrTag>(node, *flag);
        }
    }
    return 2;
}

// ---- sequence queries ----

bool CMEGroup::checkAssigned() const
{
    if (mMaster != nullptr) return true;
    std::cout << "CMEGroup is not assigned to a suite!" << std::endl;
    return false;
}

bool CMEGroup::isEffectsDissolveOn(const CEMemReg& reg)
{
    if (!checkAssigned()) return false;
    std::cout << "CMEGroup::isEffectsDissolveOn() " << std::endl;
    // The register is tested for none and not used further: the answer comes from what the enabled
    // levels report at this moment.
    if (reg.isNone()) return false;
    for (CEMemLevel* level : memberLevels())
        if (level->sequenceAnswers().effectsDissolveOn) return true;
    return false;
}

bool CMEGroup::isDissolvePending()
{
    if (!checkAssigned()) return false;
    for (CEMemLevel* level : memberLevels())
        if (level->sequenceAnswers().dissolvePending) return true;
    return false;
}

uint32_t CMEGroup::getDissolveFields()
{
    if (!checkAssigned()) return 0;
    uint32_t fields = 0;
    // The longest pending dissolve counts. With 30 and 45 fields pending and a level of 60 that is
    // not pending, the result is 45.
    for (CEMemLevel* level : memberLevels())
        if (level->sequenceAnswers().dissolvePending && level->sequenceAnswers().dissolveFields > fields)
            fields = level->sequenceAnswers().dissolveFields;
    return fields;
}

bool CMEGroup::isNextRegisterSpecified()
{
    if (!checkAssigned()) return false;
    std::cout << "CMEGroup::isNextRegisterSpecified() " << std::endl;
    const std::vector<CEMemLevel*> levels = memberLevels();
    // Without this test a group with no member levels would pass the loop below and answer true.
    if (levels.empty()) return false;
    // True only when every member level says so.
    for (CEMemLevel* level : levels)
        if (!level->sequenceAnswers().nextRegisterSpecified) return false;
    return true;
}

void CMEGroup::prepNextRegister()
{
    if (!checkAssigned()) return;
    std::cout << "CMEGroup::prepNextRegister() Should not happen" << std::endl;
}

// ---- test page ----

bool CMEGroup::runFeatureTests(CConsoleIO& console)
{
    for (;;) {
        console.print("\nLocal EMem Tests   ");
        printIdentity(console);
        console.print(" [1] Display Levels    [2] Event Debug ");
        console.print(mEventTrace ? "Off" : "On");
        // This last print decides whether the console is still there; the results of the earlier
        // ones are not looked at.
        if (!console.print("\n [x] Exit\n")) return true;
        char answer[2] = {};
        // A console that is gone can never answer: leave the page.
        if (!console.getChar("Select Test", answer, sizeof answer)) return true;
        if (answer[0] == '1') {
            showProjectedTimeline(console);
        } else if (answer[0] == '2') {
            // The flag is handed to keyframeEdit with each edit. The menu shows the state a press
            // would switch to, not the present one.
            mEventTrace = !mEventTrace;
        } else if (answer[0] == 'x' || answer[0] == 'X') {
            return true;
        }
    }
}

void CMEGroup::showProjectedTimeline(CConsoleIO& console)
{
    console.print("\nLocal EMem Projected Timeline:");
    std::string text = " reg:";
    const uint16_t reg = getCurrentRegister().mRegister;
    text += reg == kRegNone ? std::string("-") : std::to_string(reg);
    text += " Keyframes:" + std::to_string(getKeyframeCount());
    text += "  Current Kf:" + std::to_string(getCurrentKeyframe()) + "\n";
    text += "Local EMem Levels:\n";
    // The levels are looked up afresh through the master rather than taken from the cached
    // pointers, and one that is not found gets no line.
    if (mMaster != nullptr) {
        if (CEMemLevel* level = mMaster->lookup(mPrimaryLevelId)) text += level->describe(mPrimaryEnable->get()) + "\n";
        if (CEMemLevel* level = mMaster->lookup(mSecondaryLevelId))
            text += level->describe(mSecondaryEnable->get()) + "\n";
    }
    console.print(text.c_str());
}

// ---- timing samples ----

void startStopwatchIfSet(CStopwatchStats* stats)
{
    if (stats != nullptr) stats->start();
}

void stopStopwatchIfSet(CStopwatchStats* stats)
{
    // Calls cancel, not stop, so this is the way to end a timing without recording it;
    // recordStopwatchSample is its counterpart. A null pointer means that no timing is wanted.
    if (stats != nullptr) stats->cancel();
}

void recordStopwatchSample(CStopwatchStats* stats)
{
    // Passes the number the new sample will have: with 4 counted so far, stop gets 5.
    if (stats != nullptr) stats->stop(stats->getCount() + 1);
}
