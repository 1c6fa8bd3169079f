// The master's level and sublevel enables, their group parameter and the
// per-level enable parameter's reports and links.
#include "emem/MasterLevelEnables.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/MEGroup.h"
#include "frame/runtime/SyncObjects.h"

// ---- the group parameter ----

CEnableGroupParam::CEnableGroupParam(CMasterLevelEnables& enables)
    : CParamBool2(kPIDEmemEnableGroup, false, false), mEnables(enables)
{
}

void CEnableGroupParam::setBoolValue(bool value) { set(value); }

uint16_t CEnableGroupParam::applied(uint16_t result)
{
    // The value is read back from the parameter, not taken from setData, so the entries get what
    // the base set really left there. The base's result goes back to the caller unchanged.
    mEnables.setAll(get());
    return result;
}

uint16_t CEnableGroupParam::setAbs(CPISetData* setData) { return applied(CParamBool2::setAbs(setData)); }
uint16_t CEnableGroupParam::setDetent(CPISetData* setData) { return applied(CParamBool2::setDetent(setData)); }
uint16_t CEnableGroupParam::setToFactoryDefault(CPISetData* setData)
{
    return applied(CParamBool2::setToFactoryDefault(setData));
}

// ---- the master's level enables ----

CMasterLevelEnables::CMasterLevelEnables(CLevelEnablesOwner* owner, const std::string& name, uint32_t suite,
                                         ObjMap* objMap, const CDeviceID& groupDID, CAppObj* appOwner)
    : CDefEMemStatusObj(name, suite), mOwner(owner), mGroup(*this), mObjMap(objMap), mGroupDID(groupDID)
{
    // The map gets a pointer to the member mGroup, so the destructor has to take it out again
    // before the member goes.
    if (mObjMap != nullptr) mObjMap->registerObj(mGroupDID, &mGroup, appOwner);
}

CMasterLevelEnables::~CMasterLevelEnables()
{
    if (mObjMap != nullptr) mObjMap->unregisterObj(kPIDEmemEnableGroup, mGroupDID);
}

// Goes through setBoolValue, which changes the parameter alone. A panel set such as setAbs would
// end in setAll and overwrite every entry with the group's value.
void CMasterLevelEnables::mirrorGroup() { mGroup.setBoolValue(!anyDisabled()); }

void CMasterLevelEnables::tellIfOnlyEnabled(uint32_t id, bool value)
{
    // While setAll runs, the first entry switched on could look like the only one, so the owner is
    // not told then. Otherwise, with levels 1 and 2 off, switching 3 on reports 3; with 2 still
    // on, nothing is reported.
    if (mOwner == nullptr || mSettingAll || !value || anyOtherEnabled(keyOf(id))) return;
    mOwner->onlyEnabledLevel(id);
}

void CMasterLevelEnables::setAll(bool enabled)
{
    // The owner's command mutex before the map's: a recall holds it while
    // it walks the map.
    std::unique_ptr<CSyncGuard> command;
    if (mOwner != nullptr) command = std::make_unique<CSyncGuard>(mOwner->enablesCommandMutex(), INFINITE);
    // The former flag is put back at the end, so a setAll inside another does not clear the outer
    // one's mark.
    const bool was = mSettingAll;
    mSettingAll = true;
    // Every changed entry that reports through entryChanged asks for a status refresh. Refreshes
    // are off during the walk and one is asked for after it, when all entries have their new
    // value.
    if (mOwner != nullptr) mOwner->setEnablesRefreshEnabled(false);
    CSublevelEnables::setAll(enabled);
    if (mOwner != nullptr) mOwner->setEnablesRefreshEnabled(true);
    mSettingAll = was;
    if (mOwner != nullptr) mOwner->refreshEnablesStatus();
}

void CMasterLevelEnables::setEnableQuietById(uint32_t id, bool value)
{
    // A quiet set does not come back through entryChanged, so the group and the only-enabled test
    // are brought up to date here. The owner gets no levelEnableChanged for this id, though it
    // does for a linked partner.
    setEnableQuiet(keyOf(id), value);
    mirrorGroup();
    tellIfOnlyEnabled(id, value);
}

void CMasterLevelEnables::setEnableById(uint32_t id, bool value)
{
    std::unique_ptr<CSyncGuard> command;
    if (mOwner != nullptr) command = std::make_unique<CSyncGuard>(mOwner->enablesCommandMutex(), INFINITE);
    // No mirrorGroup here: the parameter's setEnable reports through entryChanged, which does it.
    setEnable(keyOf(id), value);
}

void CMasterLevelEnables::entryChanged(uint32_t id, bool value, bool fromRecall)
{
    if (mOwner != nullptr) {
        mOwner->levelEnableChanged(id, value);
        mOwner->refreshEnablesStatus();
    }
    mirrorGroup();
    // A recall changes the entries one after another, so a single enabled entry halfway through
    // may not be the only one at the end.
    if (!fromRecall) tellIfOnlyEnabled(id, value);
}

void CMasterLevelEnables::linkedEnableChanged(uint32_t id, bool value)
{
    // Status and group are left alone: setEnable and reported() call entryChanged straight after
    // propagating, which covers both partners.
    if (mOwner != nullptr) mOwner->levelEnableChanged(id, value);
}

void CMasterLevelEnables::linkEnables(uint32_t firstId, uint32_t secondId)
{
    // An entry of another class casts to null and then nothing is linked. The order of the ids
    // matters: the second takes over the first's value.
    auto* first = dynamic_cast<CLevelEnableParam*>(find(keyOf(firstId)));
    auto* second = dynamic_cast<CLevelEnableParam*>(find(keyOf(secondId)));
    if (first != nullptr && second != nullptr) first->link(second);
}

void CMasterLevelEnables::unlinkEnable(uint32_t id)
{
    if (auto* param = dynamic_cast<CLevelEnableParam*>(find(keyOf(id)))) param->unlink();
}

void CMasterLevelEnables::learnLevelEnables(const CEMemLearnRequest& request)
{
    if (request.mLevelSettings == 0) return;
    // The caller's own request is marked, not a copy, so it must be a modifiable object and gets
    // its former state back after the walk.
    CEMemLearnRequest& marked = const_cast<CEMemLearnRequest&>(request);
    const uint8_t was = marked.mGroupState;
    marked.mGroupState = 1;
    for (CSublevelEnableEntry* param : params()) param->learnRegister(marked);
    marked.mGroupState = was;
}

void CMasterLevelEnables::clearRegisterRange(uint32_t first, uint32_t last)
{
    const auto clear = [&](uint32_t from, uint32_t to) {
        for (uint32_t r = from; r <= to && r < kRegUserDefault; ++r) {
            if (mOwner != nullptr && mOwner->isEnablesRegisterLocked(r)) continue;
            for (CSublevelEnableEntry* param : params()) param->setRegisterValue(CEMemReg(r, 0), false);
        }
    };
    if (first <= last) {
        // A range with first above last wraps: 998 to 2 clears 998 and 999 here below, then 0, 1
        // and 2.
        clear(first, last);
        return;
    }
    clear(first, kRegUserDefault - 1);
    clear(0, last);
}

void CMasterLevelEnables::getEnabledLevels(CBitset<31>& out) const
{
    for (const Entry& entry : entries()) {
        // The set has bits 0 to 30 only. Bits of levels without an entry keep what the caller had
        // in them.
        if (entry.first > 30) continue;
        out.set(entry.first, entry.second->isEnabled());
    }
}

// ---- the master's sublevel enables ----

void CMasterSublevelEnables::sublevelEnableChanged(uint32_t type, uint16_t instance, bool value)
{
    // Unlike a level's change, this asks for no status refresh and makes no only-enabled test.
    if (getOwner() != nullptr) getOwner()->sublevelEnableChanged(int(type), instance, value);
    mirrorGroup();
}

void CMasterSublevelEnables::setSublevelEnableQuiet(uint32_t type, uint16_t instance, bool value)
{
    setEnableQuiet(makeKey(type, instance), value);
    mirrorGroup();
}

void CMasterSublevelEnables::setSublevelEnable(uint32_t type, uint16_t instance, bool value)
{
    std::unique_ptr<CSyncGuard> command;
    if (getOwner() != nullptr) command = std::make_unique<CSyncGuard>(getOwner()->enablesCommandMutex(), INFINITE);
    setEnable(makeKey(type, instance), value);
}

// ---- the per-level enable parameter ----

void CLevelEnableParam::setBoolValue(bool value) { set(value); }

void CLevelEnableParam::propagate(bool value)
{
    CLevelEnableParam* const partner = getPartner();
    if (partner == nullptr) return;
    // The partner is set with setBoolValue, not setEnable: setEnable would propagate back, and the
    // two would call each other without end.
    partner->setBoolValue(value);
    if (mEnables != nullptr) mEnables->linkedEnableChanged(partner->mLevelID, partner->get());
}

void CLevelEnableParam::attach(CLevelEnableParam* partner)
{
    mPartner.store(partner, std::memory_order_release);
    propagate(get());
}

void CLevelEnableParam::link(CLevelEnableParam* partner)
{
    // This side's value wins. With this true and the partner false, the first attach makes the
    // partner true, and the second then sends back a true that changes nothing. A null partner
    // clears this side alone.
    attach(partner);
    if (partner != nullptr) partner->attach(this);
}

void CLevelEnableParam::unlink()
{
    // The partner is reached through our own pointer, so its side is cleared first. Both keep
    // their values.
    if (CLevelEnableParam* const partner = getPartner()) partner->mPartner.store(nullptr, std::memory_order_release);
    mPartner.store(nullptr, std::memory_order_release);
}

CEnableEntry* CLevelEnableParam::setEnable(bool enabled)
{
    setBoolValue(enabled);
    // The partner follows before the report, so the group and the only-enabled test see both new
    // values.
    propagate(get());
    if (mEnables != nullptr) mEnables->entryChanged(mLevelID, get(), false);
    return this;
}

void CLevelEnableParam::setEnableQuiet(bool enabled)
{
    setBoolValue(enabled);
    propagate(get());
}

// A panel's set: under the owner's command mutex, as recalls and file loads
// change the same master.
uint16_t CLevelEnableParam::reported(uint16_t result)
{
    propagate(get());
    if (mEnables != nullptr) mEnables->entryChanged(mLevelID, get(), false);
    return result;
}

namespace {

template <typename Set>
uint16_t underCommand(CMasterLevelEnables* enables, Set&& set)
{
    // The guard covers the base set and its report together. Without an owner there is no mutex to
    // take and the set runs bare.
    CLevelEnablesOwner* owner = enables != nullptr ? enables->getOwner() : nullptr;
    if (owner == nullptr) return set();
    CSyncGuard command(owner->enablesCommandMutex(), INFINITE);
    return set();
}

}  // namespace

uint16_t CLevelEnableParam::setAbs(CPISetData* setData)
{
    return underCommand(mEnables, [&] { return reported(CSublevelEnableEntry::setAbs(setData)); });
}
uint16_t CLevelEnableParam::setRel(CPISetData* setData)
{
    return underCommand(mEnables, [&] { return reported(CSublevelEnableEntry::setRel(setData)); });
}
uint16_t CLevelEnableParam::setDetent(CPISetData* setData)
{
    return underCommand(mEnables, [&] { return reported(CSublevelEnableEntry::setDetent(setData)); });
}
uint16_t CLevelEnableParam::setToFactoryDefault(CPISetData* setData)
{
    return underCommand(mEnables, [&] { return reported(CSublevelEnableEntry::setToFactoryDefault(setData)); });
}
uint16_t CLevelEnableParam::setToggle(CPISetData* setData)
{
    return underCommand(mEnables, [&] { return reported(CSublevelEnableEntry::setToggle(setData)); });
}

void CLevelEnableParam::recallRegister(const CEMemReg& reg)
{
    // A recall does not propagate: the linked partner keeps its value.
    CSublevelEnableEntry::recallRegister(reg);
    countChange();
    if (mEnables != nullptr) mEnables->entryChanged(mLevelID, get(), true);
}

void CLevelEnableParam::swapCurrentWithUserDefault()
{
    CSublevelEnableEntry::swapCurrentWithUserDefault();
    countChange();
    // Reported as an ordinary change, not a recall, so a swap can name the only enabled level.
    if (mEnables != nullptr) mEnables->entryChanged(mLevelID, get(), false);
}
