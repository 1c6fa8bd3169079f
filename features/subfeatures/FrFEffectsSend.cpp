/*
 * Decides which bus an effects send uses, an internal one served by an engine or one of the shared
 * external ones, and whether it is on and locked. Panel commands are turned into a wanted value
 * and pass through applyAbs; register recalls become a wanted pair of switch and external bus and
 * pass through applyRecalledState. External buses are claimed at once in a table shared by all
 * sends under one mutex. Engines are only requested here, and engineReport later settles the
 * switch and the internal bus. A refusal is made after the table's mutex has been released.
 */
#include "features/subfeatures/FrFEffectsSend.h"

#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemPage.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

constexpr const char* kTurnOffFirst = "Turn off efx send before changing channel.";
constexpr const char* kUnlockFirst = "Unlock before changing channels";
constexpr const char* kIllegalChannel = "Illegal Dpm Channel requested.";
constexpr const char* kNotAvailable = "Dpm Channel not available.";
constexpr const char* kNoResource = "No Resource to Lock";
constexpr const char* kLockedDpm = "E-MEM can't change locked DPM channel";
constexpr const char* kLockedTE = "E-MEM can't change locked TE channel";

constexpr int16_t kSignalDefault = 2;
constexpr int16_t kSignalMax = 2;
// The suite state shows a text of this sender for this long.
constexpr uint32_t kDisplayValue = 20;
constexpr uint32_t kTypePair64 = 4;

// The owners of external buses 1 to 4 (entry 0 unused), for the program's
// life: every send of every M/E and both suites shares it.
struct ExtSendBusTable {
    // Guards the owner entries and also the moments when a send's bus, switch or lock must not
    // change between a test and the step that relies on it.
    CMutex mutex{false, "EfxSendBusMutex"};
    CFrFEffectsSend* owner[CFrFEffectsSend::kNumExternalBuses + 1] = {};
};

ExtSendBusTable& busTable()
{
    // Never destroyed: sends may outlive static destruction order.
    static ExtSendBusTable* table = new ExtSendBusTable;
    return *table;
}

// Also the bounds check to make before indexing the owner table; 0 means no bus and is not
// accepted.
bool isExternalBus(int16_t bus) { return bus >= 1 && bus <= CFrFEffectsSend::kNumExternalBuses; }

// The engine asked for internal bus b: b - 1 for a bus the allocation gave
// (up to engine 19), none in particular otherwise.
uint32_t engineOf(int16_t bus, int16_t highest)
{
    // Bus 3 asks for engine 2, and bus 0 asks for any. The limit matters for a bus taken from an
    // engine report: bus 9 asks for engine 8 when the limit is kAnyEngine, but for any engine when
    // it is the panel's kNumInternalBuses.
    return bus >= 1 && bus <= highest ? uint32_t(bus - 1) : CFrFEffectsSend::kAnyEngine;
}

}  // namespace

CFrFEffectsSend::CFrFEffectsSend(const CDeviceID& ownerDID, CEfxSendLinks* links, ObjMap& registry)
    : CFrSubFeature("CFrFEffectsSend", "EffectSend", ownerDID, CFrameID()),
      mLinks(links),
      mRegistry(registry),
      mOn(kPIDEfxSendOn),
      mLock(kPIDEfxSendLockOn, false, false),
      mSignal(kPIDEfxSendVVorVK, kSignalDefault, 0, kSignalMax),
      mInternalBus(kPIDEfxSendInternalBus, false, 0, 0, kNumInternalBuses),
      mExternalBus(kPIDEfxSendExternalBus, 0, 0, kNumExternalBuses),
      mExtDpm{{{CDeviceID::makeEfxSendID(ownerDID, 1), registry},
               {CDeviceID::makeEfxSendID(ownerDID, 2), registry},
               {CDeviceID::makeEfxSendID(ownerDID, 3), registry},
               {CDeviceID::makeEfxSendID(ownerDID, 4), registry}}}
{
    mRegistry.registerFeatureObj(ownerDID, &mOn, this);
    mRegistry.registerFeatureObj(ownerDID, &mLock, this);
    // Registered differently from its neighbours: the signal has no bus rules, and neither
    // applyAbs nor the parameter operations below have a case for it.
    mRegistry.registerObj(ownerDID, &mSignal, this);
    mRegistry.registerFeatureObj(ownerDID, &mInternalBus, this);
    mRegistry.registerFeatureObj(ownerDID, &mExternalBus, this);
}

CFrFEffectsSend::~CFrFEffectsSend()
{
    {
        // A send that goes leaves no claim behind.
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        // The loop variable is a reference to the table entry, so the assignment clears the table
        // and not a copy. The whole table is searched instead of relying on mExternalBus, which
        // may hold a bus this send does not own.
        for (CFrFEffectsSend*& owner : table.owner) {
            if (owner == this) owner = nullptr;
        }
    }
    for (uint16_t pid : {kPIDEfxSendOn, kPIDEfxSendLockOn, kPIDEfxSendVVorVK, kPIDEfxSendInternalBus,
                         kPIDEfxSendExternalBus}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

CFrFEffectsSend* CFrFEffectsSend::externalBusOwner(int16_t bus)
{
    // Tested before the table is touched, so a bus out of range answers null. The answer describes
    // the moment of the call, as the mutex is released on return.
    if (!isExternalBus(bus)) return nullptr;
    ExtSendBusTable& table = busTable();
    CSyncGuard guard(table.mutex, INFINITE);
    return table.owner[bus];
}

CEfxSendLinks& CFrFEffectsSend::links() const
{
    // Links given at construction win; otherwise the resource manager is looked up on each call,
    // so one that comes into being later is found.
    if (mLinks != nullptr) return *mLinks;
    // Without a resource manager nothing is requested and nothing delivered.
    struct NoLinks : CEfxSendLinks {
        void requestEngine(uint32_t, CDeviceID, uint32_t) override {}
        void queueRelease(CDeviceID, uint32_t) override {}
        // Any result but 0 counts as a refusal, so lock() takes its lock back when there is no
        // resource manager.
        uint32_t setTELock(bool, CDeviceID) override { return 2; }
        uint32_t deliver(CFrameMsg&) override { return kIOCTargetNotResolved; }
    };
    static NoLinks sNone;
    ResourceMgr* facade = ResourceMgr::instance();
    return facade != nullptr ? static_cast<CEfxSendLinks&>(*facade) : static_cast<CEfxSendLinks&>(sNone);
}

// ---- set commands ----

uint16_t CFrFEffectsSend::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    const uint16_t pid = setData->getPID();
    // The switch and the lock carry a bool, the buses a number; both are brought to one integer so
    // that applyAbs can serve absolute sets and computed candidates alike. The result is 0 even
    // when the rules refuse the change.
    if (pid == kPIDEfxSendOn || pid == kPIDEfxSendLockOn) {
        applyAbs(pid, setData->getBool() ? 1 : 0);
    } else {
        applyAbs(pid, int16_t(setData->getUInt16()));
    }
    return 0;
}

void CFrFEffectsSend::applyAbs(uint16_t pid, int16_t value)
{
    switch (pid) {
        case kPIDEfxSendOn:
            if (value != 0) {
                turnOn();
            } else {
                turnOff();
            }
            break;
        case kPIDEfxSendLockOn:
            if (value != 0) {
                lock();
            } else {
                unlock();
            }
            break;
        case kPIDEfxSendInternalBus:
            changeInternalBus(value);
            break;
        case kPIDEfxSendExternalBus:
            changeExternalBus(value);
            break;
        default:
            break;
    }
}

template <class P>
uint16_t CFrFEffectsSend::throughParam(P& param, CPISetData* setData, uint16_t (CAppObj::*operation)(CPISetData*))
{
    // Lets the parameter work out the new value, puts the old one back and then asks for the new
    // one by the rules. With internal bus 3 and a step of one, the candidate is 4, the parameter
    // returns to 3, and changeInternalBus(4) sees a real change. Without the restore it would
    // compare 4 with 4 and do nothing.
    uint16_t result = 0;
    int16_t candidate = 0;
    {
        // Another send's claim never sees the candidate as this send's bus.
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        const auto noted = param.get();
        result = (param.*operation)(setData);
        candidate = int16_t(param.get());
        // Exactly as it was (an internal bus from an engine report may lie
        // beyond the panel range).
        param.setRaw(noted);
    }
    // Called with the mutex released, because the external bus rules take it themselves.
    applyAbs(param.getPID(), candidate);
    return result;
}

// Makes one member function for each operation whose result the parameter must compute. A null set
// is given PID 0 and falls to the default, which returns 0.
#define EFX_SEND_THROUGH_PARAM(operation)                                                              \
    uint16_t CFrFEffectsSend::operation(CPISetData* setData)                                           \
    {                                                                                                  \
        switch (setData != nullptr ? setData->getPID() : 0) {                                          \
            case kPIDEfxSendOn:                                                                        \
                return throughParam(mOn, setData, &CAppObj::operation);                                \
            case kPIDEfxSendLockOn:                                                                    \
                return throughParam(mLock, setData, &CAppObj::operation);                              \
            case kPIDEfxSendInternalBus:                                                               \
                return throughParam(mInternalBus, setData, &CAppObj::operation);                       \
            case kPIDEfxSendExternalBus:                                                               \
                return throughParam(mExternalBus, setData, &CAppObj::operation);                       \
            default:                                                                                   \
                return 0;                                                                              \
        }                                                                                              \
    }

EFX_SEND_THROUGH_PARAM(setRel)
EFX_SEND_THROUGH_PARAM(setDetent)
EFX_SEND_THROUGH_PARAM(setToFactoryDefault)
EFX_SEND_THROUGH_PARAM(setToggle)

#undef EFX_SEND_THROUGH_PARAM

// ---- on and off ----

void CFrFEffectsSend::turnOn()
{
    // With an external bus the send goes on at once; otherwise an engine is requested and the
    // switch waits for engineReport. Reading the bus and setting the switch are one step under the
    // mutex, since another send may take the bus of one that is off and unlocked.
    if (mOn.get()) return;
    {
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        // The bus was claimed when it was chosen (and is still ours).
        if (mExternalBus.get() != 0) {
            mOn.set(true);
            return;
        }
    }
    // On follows the engine report.
    mOn.set(false);
    // The switch must still be off here, because setInternalClaim does nothing when it already has
    // the wanted state.
    setInternalClaim(true);
}

void CFrFEffectsSend::turnOff()
{
    if (!mOn.get()) return;
    // The engine is given back but the bus number is kept, so the next turnOn asks for the same
    // engine again.
    if (mInternalBus.get() != 0) releaseEngine();
    // The buses stay chosen; an external one stays ours.
    mOn.set(false);
}

void CFrFEffectsSend::setInternalClaim(bool on)
{
    if (mOn.get() == on) return;
    if (on) {
        // The wide limit lets a send return to an engine beyond the panel's range if that is the
        // one it had.
        links().requestEngine(engineOf(mInternalBus.get(), int16_t(kAnyEngine)), getDID(), 0);
    } else {
        links().queueRelease(getDID(), 0);
    }
}

// Unlike releaseInternalBus, this leaves mInternalBus as it is.
void CFrFEffectsSend::releaseEngine() { links().queueRelease(getDID(), 0); }

// ---- internal buses ----

void CFrFEffectsSend::changeInternalBus(int16_t bus)
{
    // While the send is on, asking again for the present bus passes silently and any other bus is
    // refused.
    if (mOn.get()) {
        if (bus != mInternalBus.get()) refuse(kTurnOffFirst);
        return;
    }
    if (mLock.get()) {
        // The external bus is tested first because such a send normally has internal bus 0: a
        // request for internal bus 0 would otherwise look like no change.
        if (mExternalBus.get() != 0 || bus != mInternalBus.get()) refuse(kUnlockFirst);
        return;
    }
    // A send holds one kind of bus at a time, so the external claim goes before an engine is
    // requested.
    if (mExternalBus.get() != 0) releaseExternalBus();
    selectInternalBus(bus);
}

void CFrFEffectsSend::selectInternalBus(int16_t bus)
{
    // The internal bus itself follows the engine report (a background's
    // send) or stays 0 (a keyer's, whose reports go to the keyer).
    if (bus != 0 && bus == mInternalBus.get()) {
        if (!mOn.get()) links().requestEngine(engineOf(bus, int16_t(kAnyEngine)), getDID(), 0);
        return;
    }
    // The old engine is released before the new one is requested. Going from bus 2 to 5 queues the
    // release, sets the bus to 0 and asks for engine 4; where the report comes back to this send,
    // it makes the bus 5. Bus 0 asks for any engine.
    releaseInternalBus();
    links().requestEngine(engineOf(bus, kNumInternalBuses), getDID(), 0);
}

void CFrFEffectsSend::releaseInternalBus()
{
    // The test needs the old bus number, so the release is queued before the bus is cleared.
    if (mInternalBus.get() != 0) links().queueRelease(getDID(), 0);
    mInternalBus.set(0);
}

// ---- external buses ----

void CFrFEffectsSend::changeExternalBus(int16_t bus)
{
    // The mirror of changeInternalBus: a send that is on or locked accepts only a repeat of its
    // present external bus.
    if (mOn.get()) {
        if (bus != mExternalBus.get()) refuse(kTurnOffFirst);
        return;
    }
    if (mLock.get()) {
        if (mInternalBus.get() != 0 || bus != mExternalBus.get()) refuse(kUnlockFirst);
        return;
    }
    if (mInternalBus.get() != 0) releaseInternalBus();
    // A repeat of the present bus is not released here; claimExternalBus treats this send as the
    // idle owner and claims it afresh.
    if (mExternalBus.get() != 0 && bus != mExternalBus.get()) releaseExternalBus();
    claimExternalBus(bus);
}

bool CFrFEffectsSend::claimExternalBus(int16_t bus)
{
    // Takes the bus if it is free or its owner is both off and unlocked. Another external bus held
    // by this send is not given up here, so callers release it first.
    if (!isExternalBus(bus)) {
        refuse(kIllegalChannel);
        return false;
    }
    bool taken = false;
    {
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        CFrFEffectsSend* owner = table.owner[bus];
        // Also when the owner is this send: a send that is on or locked
        // keeps its bus.
        if (owner == nullptr || !(owner->mLock.get() || owner->mOn.get())) {
            // An idle owner (this send too) gives the bus up silently.
            if (owner != nullptr) owner->releaseExternalBusLocked();
            // Written after the release above, which sets the owner's bus to 0 and would wipe this
            // value when the owner is this send. A successful claim also switches the send on; a
            // caller that wants it off must do that afterwards.
            mExternalBus.set(bus);
            table.owner[bus] = this;
            mOn.apply(true);
            taken = true;
        }
    }
    // The refusal waits until the guard has gone, so no message is delivered while the other sends
    // are held up.
    if (!taken) refuse(kNotAvailable);
    return taken;
}

void CFrFEffectsSend::releaseExternalBus()
{
    // For callers that do not hold the mutex; those that do, such as claimExternalBus, use the
    // Locked form directly.
    ExtSendBusTable& table = busTable();
    CSyncGuard guard(table.mutex, INFINITE);
    releaseExternalBusLocked();
}

void CFrFEffectsSend::releaseExternalBusLocked()
{
    // The caller must hold the table's mutex. The switch is left alone, so a caller whose send is
    // on decides what becomes of it.
    const int16_t bus = mExternalBus.get();
    if (bus != 0) {
        // A lock belongs to the bus and ends with it. The engine side is not told, as locking an
        // external bus does not involve it.
        mLock.set(false);
        // Only a claim of this send: a bus read from copy/swap text may be
        // another send's, which keeps it.
        if (isExternalBus(bus) && busTable().owner[bus] == this) busTable().owner[bus] = nullptr;
    }
    mExternalBus.set(0);
}

// ---- locks ----

void CFrFEffectsSend::lock()
{
    if (mLock.get()) return;
    // An internal bus needs the agreement of the engine side, while an external one is locked by
    // the flag alone. With neither, there is nothing to lock and the request is refused.
    if (mInternalBus.get() != 0) {
        mLock.set(true);
        // A refused engine lock is silent.
        if (links().setTELock(true, getDID()) != 0) mLock.set(false);
        return;
    }
    {
        // Test and lock are one step under the mutex: a send that is off and not yet locked can
        // lose its bus to another send's claim in between.
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        if (mExternalBus.get() != 0) {
            mLock.set(true);
            return;
        }
    }
    refuse(kNoResource);
}

void CFrFEffectsSend::unlock()
{
    if (!mLock.get()) return;
    // The flag falls first, and the engine side's answer is not waited on or used. An external bus
    // whose send is also off becomes free for others to take from here on.
    mLock.set(false);
    if (mInternalBus.get() != 0) links().setTELock(false, getDID());
}

// ---- owner and resource manager ----

void CFrFEffectsSend::setUsageMode(int mode)
{
    if (mode != 1) return;
    // The value is set before the parameter is made read-only, so that the send is fixed in the on
    // state. Other modes change nothing.
    mOn.set(true);
    mOn.setReadOnly();
}

void CFrFEffectsSend::engineReport(bool active, uint32_t engine)
{
    // An inactive report switches off only a send with an internal bus; with none, the send may be
    // on through an external bus, which the report does not concern. The test has to come before
    // the code below changes the bus.
    if (active) {
        mOn.apply(true);
    } else if (mInternalBus.get() != 0) {
        mOn.apply(false);
    }
    // No particular engine was given, so there is no bus to name. The return leaves an external
    // claim in place.
    if (engine >= kAnyEngine) {
        mInternalBus.set(0);
        return;
    }
    // Any engine the allocation gives: the bus names it exactly (the panel
    // range 1 to 6 would wrap engine 8 into another controller's).
    mInternalBus.setRaw(int16_t(engine + 1));
    // A real engine, say 4 giving bus 5, makes this an internal send, so an external claim and its
    // lock are dropped.
    releaseExternalBus();
}

void CFrFEffectsSend::broadcastError(const char* text)
{
    // Puts the text on show at the suite state of the owner's suite. The message goes through
    // links(), and a failed delivery is only logged, so callers carry on in either case.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    // The owner's suite state: the other suite's panels do not show it.
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, getSuite(), 0);
    msg.mResolveTarget = 1;
    msg.mSenderDID = getDID();
    msg.mLogicalSenderDID = CDeviceID();
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    msg.mArg[1] = kDisplayValue;
    msg.mArg[2] = 0;
    msg.mArgType = kTypePair64;
    if (links().deliver(msg) != kIOCSuccess) {
        std::cout << "CFrFEffectsSend::broadcastError failed to deliver msg to suite state." << std::endl;
    }
}

// ---- register operations ----

template <class Op>
void CFrFEffectsSend::guardedOp(bool signalFirst, Op&& op)
{
    // Runs an operation that may change the live switch and bus without letting it bypass the
    // rules. The values it leaves are noted, the old ones are put back, and the difference is then
    // applied as a request. From off with no bus, recalling on with bus 3 first returns to off
    // with no bus and then claims bus 3, which may be refused. The signal is not put back, since
    // no rule governs it.
    Pair noted{};
    Pair recalled{};
    {
        // The claims of other sends see this send's bus as it was until the
        // recalled one is applied by the rules.
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        noted = present();
        if (signalFirst) {
            op(mSignal);
            op(mExternalBus);
            op(mOn);
        } else {
            op(mOn);
            op(mSignal);
            op(mExternalBus);
        }
        recalled = present();
        restoreQuietly(noted);
    }
    // The channel infos and the rules run after the mutex is released; the rules take it again
    // where they need it.
    for (CFrFExtDpmInfo& info : mExtDpm) op(info);
    if (recalled != noted) applyRecalledState(recalled);
}

template <class Op>
void CFrFEffectsSend::plainOp(Op&& op)
{
    // Runs the operation straight on the members, without noting or restoring anything, so the bus
    // rules are not involved. Learning, copying and the swap of a register with its user default
    // come this way.
    op(mOn);
    op(mSignal);
    op(mExternalBus);
    for (CFrFExtDpmInfo& info : mExtDpm) op(info);
}

void CFrFEffectsSend::restoreQuietly(const Pair& noted)
{
    // Raw writes put back the exact old values, and clearing the set state afterwards keeps this
    // detour from counting as a set.
    mOn.setRaw(noted.on);
    mExternalBus.setRaw(noted.external);
    mOn.clearSetState();
    mExternalBus.clearSetState();
}

void CFrFEffectsSend::recallFromRequest(const CEMemRecallRequest& request)
{
    guardedOp(true, [&](CRegOpsIface& member) { member.recallFromRequest(request); });
}

void CFrFEffectsSend::learnRegister(const CEMemLearnRequest& request)
{
    plainOp([&](CRegOpsIface& member) { member.learnRegister(request); });
}

void CFrFEffectsSend::recallRegister(const CEMemReg& reg)
{
    // The one guarded operation that handles the switch before the signal and the bus.
    guardedOp(false, [&](CRegOpsIface& member) { member.recallRegister(reg); });
}

void CFrFEffectsSend::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    plainOp([&](CRegOpsIface& member) { member.copyRegister(from, to); });
}

void CFrFEffectsSend::swapWithUserDefault(const CEMemReg& reg)
{
    plainOp([&](CRegOpsIface& member) { member.swapWithUserDefault(reg); });
}

void CFrFEffectsSend::swapCurrentWithUserDefault()
{
    guardedOp(true, [](CRegOpsIface& member) { member.swapCurrentWithUserDefault(); });
}

void CFrFEffectsSend::workingBuffer(int mode)
{
    guardedOp(true, [mode](CRegOpsIface& member) { member.workingBuffer(mode); });
}

// ---- recalled state by the bus rules ----

void CFrFEffectsSend::applyRecalledState(const Pair& recalled)
{
    // Compared again with the present state, because the mutex was released in between and another
    // send may have taken an idle bus. The four cases follow from the two recalled values; no
    // external bus means the send is to use an engine.
    if (!(recalled != present())) return;
    if (recalled.on) {
        if (recalled.external != 0) {
            recallOnExternal(recalled.external);
        } else {
            recallOnInternal();
        }
    } else if (recalled.external != 0) {
        recallOffExternal(recalled.external);
    } else {
        recallOffInternal();
    }
}

void CFrFEffectsSend::recallOnExternal(int16_t bus)
{
    const int16_t external = mExternalBus.get();
    const bool locked = mLock.get();
    // The bus is already chosen, so only the switch is missing. A lock does not stand in the way,
    // as the bus does not change.
    if (!mOn.get() && external == bus) {
        mOn.apply(true);
        return;
    }
    if (external != 0 && external != bus) {
        if (locked) {
            refuse(kLockedDpm);
            return;
        }
        // The switch is cleared before the claim, which sets it again on success. If the new bus
        // is refused, the send ends off and without a bus, not on without one.
        releaseExternalBus();
        mOn.apply(false);
        claimExternalBus(bus);
        return;
    }
    if (external != 0) return;  // on with this bus: nothing to recall
    // The send is on or bound to an engine. With internal bus 2 and external bus 3 recalled, the
    // engine's release is queued, the internal bus goes to 0, the switch goes off, and the claim
    // of bus 3 turns it on again.
    if (mOn.get() || mInternalBus.get() != 0) {
        // Dropping the engine (or a locked send's claim) for an external bus.
        if (locked) {
            refuse(kLockedTE);
            return;
        }
        releaseInternalBus();
        mOn.apply(false);
    }
    claimExternalBus(bus);
}

void CFrFEffectsSend::recallOffExternal(int16_t bus)
{
    if (mOn.get()) {
        // Off only; the buses stay.
        mOn.apply(false);
        return;
    }
    const int16_t external = mExternalBus.get();
    // Already off with this bus, so nothing is released and a lock stays.
    if (external == bus) return;
    if (external != 0) {
        if (mLock.get()) {
            refuse(kLockedDpm);
            return;
        }
        releaseExternalBus();
    } else if (mInternalBus.get() != 0) {
        if (mLock.get()) {
            refuse(kLockedTE);
            return;
        }
        releaseInternalBus();
    }
    // A claim switches the send on, so the recalled off state must be applied after it. The bus is
    // then idle, and another send may take it unless this one is locked.
    claimExternalBus(bus);
    mOn.apply(false);
}

void CFrFEffectsSend::recallOnInternal()
{
    const int16_t external = mExternalBus.get();
    if (external != 0) {
        if (mLock.get()) {
            refuse(kLockedDpm);
            return;
        }
        // The switch goes off because on with an engine has to wait for the report. Selecting bus
        // 0 then asks for any engine, as the recalled state names none.
        const bool wasOn = mOn.get();
        releaseExternalBus();
        if (wasOn) mOn.apply(false);
        selectInternalBus(0);
        return;
    }
    if (mOn.get()) return;  // on without an external bus: nothing to recall
    // The engine of the present bus (0: any) is asked for again.
    selectInternalBus(mInternalBus.get());
}

void CFrFEffectsSend::recallOffInternal()
{
    // A send that is on is only switched off: its engine is released, but the chosen bus, internal
    // or external, stays. Only a send already off gives up its external bus, and a locked one
    // refuses to.
    if (mOn.get()) {
        if (mInternalBus.get() != 0) releaseEngine();
        mOn.apply(false);
        return;
    }
    if (mExternalBus.get() == 0) return;
    if (mLock.get()) {
        refuse(kLockedDpm);
        return;
    }
    releaseExternalBus();
}

// ---- register XML and copy/swap text ----

void CFrFEffectsSend::writeRegisterXml(CNVXmlNodeRef element)
{
    // The lock and the internal bus are not stored. That is why a recalled state holds just the
    // switch and the external bus, and why one without an external bus asks for no particular
    // engine.
    saveRegParam<CRegParamTag>(element, mOn);
    saveRegParam<CRegParamTag>(element, mSignal);
    saveRegParam<CRegParamTag>(element, mExternalBus);
    for (CFrFExtDpmInfo& info : mExtDpm) saveObjNode(element, info);
}

void CFrFEffectsSend::readRegisterXml(CNVXmlNodeRef element)
{
    // A load into the current values obeys the bus rules as a recall does;
    // a load into a stored register only stores.
    const bool live = gRegisterTarget.isLive();
    // The same note, load, restore and apply sequence as guardedOp, but restored only for a live
    // load. For a stored register the pair in recalled stays unused.
    Pair noted{};
    Pair recalled{};
    {
        ExtSendBusTable& table = busTable();
        CSyncGuard guard(table.mutex, INFINITE);
        noted = present();
        loadRegParam<CRegParamTag>(element, mOn);
        loadRegParam<CRegParamTag>(element, mSignal);
        loadRegParam<CRegParamTag>(element, mExternalBus);
        if (live) {
            recalled = present();
            restoreQuietly(noted);
        }
    }
    for (CFrFExtDpmInfo& info : mExtDpm) loadObjNode(element, info);
    if (live && recalled != noted) applyRecalledState(recalled);
}

void CFrFEffectsSend::writeText(std::ostream& out)
{
    // Three values on one line, separated by tabs, then the channel infos. readText must take them
    // in the same order.
    writeParamValue(out, mOn) << '\t';
    writeParamValue(out, mSignal) << '\t';
    writeParamValue(out, mExternalBus) << '\n';
    for (CFrFExtDpmInfo& info : mExtDpm) copySwapSave(out, CopySwapItem{&info, 0, 0, 0, 0});
}

bool CFrFEffectsSend::readText(std::istream& in)
{
    // The values go straight into the parameters without the bus rules, so a bus read here has no
    // entry in the owner table; releaseExternalBusLocked allows for that. Reading stops at the
    // first failure, and values read before it stay.
    if (!(readStateValue(in, mOn) && readStateValue(in, mSignal) && readStateValue(in, mExternalBus))) {
        return false;
    }
    for (CFrFExtDpmInfo& info : mExtDpm) {
        if (copySwapLoad(in, CopySwapItem{&info, 0, 0, 0, 0}).fail()) return false;
    }
    return true;
}

void CFrFEffectsSend::attachRegisterParams(CEMemPageStore& pages)
{
    // The same members the register operations work on. The lock and the internal bus are left out
    // here too, so they have no place in the registers.
    mOn.attach(pages);
    mSignal.attach(pages);
    mExternalBus.attach(pages);
    for (CFrFExtDpmInfo& info : mExtDpm) info.attachRegisterParams(pages);
}
