#include "machinecontrol/FrFeatureSrcMachinePool.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineEvent.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/SuiteMachineControl.h"

namespace {

std::atomic<uint32_t> sTypeCheckFailures{0};

bool isMachine(uint32_t id) { return id >= 1 && id <= CFrFeatureSrcMachinePool::kNumMachines; }

// The source's settings give up their machine (custom action 3).
constexpr int16_t kSourceReleaseMachine = 3;

}  // namespace

void machineControlTypeCheck(bool ok) {
    if (!ok) sTypeCheckFailures.fetch_add(1, std::memory_order_relaxed);
}

uint32_t getMachineControlTypeCheckFailures() { return sTypeCheckFailures.load(); }

// ---- logical machines ----

CLogicalSrcMachine::CLogicalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid), mMachineNumber(CLogicalChannelControl::machineOfDevice(did)) {
    mName = "CLogicalSrcMachine";
}

CLogicalSrcMachine::~CLogicalSrcMachine() {
    mActiveChannel.store(nullptr);
    mChannel.reset();
}

uint32_t CLogicalSrcMachine::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CLogicalSrcMachine::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeGetParamValue:
            return kIOCSuccess;
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            // Panel events are the channel's while the machine is open.
            msg.mResultEvent = mActiveChannel.load();
            return msg.mResultEvent ? kIOCSuccess : kIOCFail;
        case 19:
            mBroadcasts.fetch_add(1);
            return kIOCOpTypeNotSupported;
        case kIOCOpTypeOpActionCustom:
            break;
        default:
            return kIOCOpTypeNotSupported;
    }
    const int16_t action = msg.mCustomAction;
    if (action >= 0 && action <= 2) {
        mConfiguration.store(msg.mCustomData);
        mLastValue.store((msg.mArg[1] & 0xFFu) != 0);
        mLastAction.store(action);
        mActions.fetch_add(1);
        return kIOCSuccess;
    }
    // The channel's notices; of them the owning panel manager takes the
    // transport mode so far.
    if (action >= CLogicalChannelControl::kNotifyText && action <= CLogicalChannelControl::kNotifyTransportMode) {
        mLastNoticeValues.store((msg.mArg[0] << 16) | (msg.mArg[1] & 0xFFFFu));
        mLastNotice.store(action);
        mNotices.fetch_add(1);
        CMachineControlPanelManager* manager = mPanelManager.load();
        if (manager && action == CLogicalChannelControl::kNotifyTransportMode)
            manager->transportModeChanged(mMachineNumber, uint16_t(msg.mArg[0]));
        return kIOCSuccess;
    }
    switch (action) {
        case 6: case 7: case 28: case 29:
            return gangAction(msg);
        case 31: case 33: case 35: case 36: case 37: case 43: case 44: case 45:
        case 46: case 47: case 48: case 49: case 50: case 52: {
            CLogicalChannelControl* channel = mActiveChannel.load();
            return channel ? channel->processMsg(msg) : uint32_t(kIOCFail);
        }
        default:
            return kIOCOpTypeNotSupported;
    }
}

uint32_t CLogicalSrcMachine::gangAction(CFrameMsg& msg) {
    CLogicalChannelControl* channel = mChannel.get();
    if (!channel) return kIOCFail;
    const int16_t action = msg.mCustomAction;
    if (action == 28) {
        const uint32_t answer = msg.mArg[0];
        const uint16_t index = uint16_t(msg.mArg[3]);
        channel->addGangMember(index);
        channel->addToGangSet(uint16_t(msg.mArg[1]));
        CSourceMachineBase* p = mPhysical.load();
        const bool server = answer != 0 && p && int32_t(answer) == p->queryServerGanging() && index > 0 &&
                            getServerChannelIndex() > 0;
        const bool was = channel->isServerGang();
        channel->setServerGangMode(server);
        if (channel->getGangEnable()) {
            if (channel->isServerGang())
                channel->setGangId(channel->getServerChannelMask());
            else if (was)
                channel->setGangId(0);
        }
        CMachineControlPanelManager* manager = mPanelManager.load();
        if (!channel->isServerGang() && p && p->isOpen() && manager) manager->acknowledgeGangToCue(mMachineNumber);
        return kIOCSuccess;
    }
    if (action == 29) {
        channel->removeFromGangSet(uint16_t(msg.mArg[0]));
        channel->removeGangMember(uint16_t(msg.mArg[1]));
        return kIOCSuccess;
    }
    if (msg.mCustomDataType != MachineEvent::kMsgDataType || !msg.mCustomData) return kIOCFail;
    const MachineEvent& e = *static_cast<const MachineEvent*>(msg.mCustomData);
    if (action == 6) {
        if (CMachineControlPanelManager* manager = mPanelManager.load())
            manager->forwardGangEvent(mMachineNumber, e.kind, e);
        return kIOCSuccess;
    }
    const bool cueOrLoop =
        e.kind == MachineEvent::kCue || e.kind == MachineEvent::kCueToMarkIn || e.kind == MachineEvent::kSetLoopMode;
    const uint16_t role = channel->getCueData() ? channel->getCueData()->getPrimaryGangDevice() : 0;
    if ((channel->isServerGang() && !cueOrLoop) || role == 0)
        channel->executeGangCommand(e.kind, e);
    else
        channel->sendGangCommand(e.kind, e.value1, e.value2, e.flag);
    return kIOCSuccess;
}

void CLogicalSrcMachine::handleMachineEvent(const MachineEvent& e) {
    CSourceMachineBase* p = mPhysical.load();
    if (p) {
        switch (e.kind) {
            case MachineEvent::kSetGangId: p->setGangId(e.value4); break;
            case MachineEvent::kPlay: p->play(); break;
            case MachineEvent::kVarPlay: p->varPlay(e.speed()); break;
            case MachineEvent::kShuttle: p->shuttle(e.speed()); break;
            case MachineEvent::kLoadClip: p->loadClip(e.text); break;
            case MachineEvent::kStop:
                if (mTransportState.load() != kMachineStateStopped) p->stop();
                mTransportState.store(kMachineStateStopped);
                break;
            case MachineEvent::kEject: p->eject(); break;
            case MachineEvent::kFastForward: p->fastForward(); break;
            case MachineEvent::kRewind: p->rewind(); break;
            case MachineEvent::kJogForward: p->jogForward(); break;
            case MachineEvent::kJogReverse: p->jogReverse(); break;
            case MachineEvent::kSetOutPoint: p->setOutPoint(e.value1); break;
            case MachineEvent::kCue: p->cue(e.value1); break;
            case MachineEvent::kCueToMarkIn: p->cueToMarkIn(e.value1); break;
            case MachineEvent::kRecord: p->record(); break;
            case MachineEvent::kSetRecordDuration: p->setRecordDuration(e.value1); break;
            case MachineEvent::kTakeControl: p->takeControl(); break;
            case MachineEvent::kReleaseControl: p->releaseControl(); break;
            case MachineEvent::kSetFolder: p->setFolder(e.text); break;
            case MachineEvent::kLoadClipToTime: p->loadClipToTime(e.text, e.value1); break;
            case MachineEvent::kSetRecordData: p->setRecordData(e.text, e.value1); break;
            case MachineEvent::kSetLoopMode: p->setLoopMode(e.flag != 0); break;
            case MachineEvent::kRefreshAll: p->refreshAll(e.text); break;
            case MachineEvent::kRefreshClipList: p->refreshClipList(); break;
            default: break;
        }
    }
    if (p && mChannel) mChannel->commandDone(e.kind);
}

void CLogicalSrcMachine::transportStateChanged(uint16_t state) {
    CSourceMachineBase* p = mPhysical.load();
    if (state == mTransportState.load() || !p || !p->isOpen() || !mPanelManager.load()) return;
    if (CLogicalChannelControl* channel = mActiveChannel.load()) channel->setDeviceTransportMode(state);
    if (CMachineControlPanelManager* manager = mPanelManager.load()) manager->machineStateChanged(mMachineNumber, state);
    mTransportState.store(state);
}

void CLogicalSrcMachine::panelPlay(bool start) {
    CSourceMachineBase* p = mPhysical.load();
    CLogicalChannelControl* channel = mActiveChannel.load();
    if (!p || !p->isOpen() || !channel) return;
    auto* varStatus = dynamic_cast<CParamBool*>(channel->findParam(kPIDVariablePlaySpeedStatus));
    auto* varSpeed = dynamic_cast<CParamFloat*>(channel->findParam(kPIDVariablePlaySpeed));
    if (varStatus && varStatus->get() && varSpeed)
        channel->varPlay(varSpeed->get(), start);
    else
        channel->play(start);
}

void CLogicalSrcMachine::timecodeModeChanged(uint32_t mode) { mTimecodeMode.store(mode); }

void CLogicalSrcMachine::setGangSelect(bool on) {
    mGangSelect.store(on);
    CSourceMachineBase* p = mPhysical.load();
    if (!mChannel || !p || !p->isOpen()) return;
    CParam* param = mChannel->findParam(kPIDGangSelectStatus);
    auto* status = dynamic_cast<CParamUInt16*>(param);
    if (!status) return;
    if (on)
        status->set(2);
    else if (status->get() != 0)
        status->set(1);
    status->countChange();
}

void CLogicalSrcMachine::setPanelManager(CMachineControlPanelManager* manager) { mPanelManager.store(manager); }

CSourceMachineBase* CLogicalSrcMachine::newExternalMachine() { return nullptr; }

int32_t CLogicalSrcMachine::setImageStoreMachine(uint32_t, CSourceMachineBase*) { return -1; }

CLogicalExternalSrcMachine::CLogicalExternalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CLogicalSrcMachine(did, fid) {
    mName = "CLogicalExternalSrcMachine";
    mChannel.reset(new CLogicalOstrelaChannel(did, CFrameID(mFrameID, 1), nullptr, &mObjMap,
                                              getMachineNumber(), this, nullptr));
    mChildren[1] = mChannel.get();
}

CLogicalInternalSrcMachine::CLogicalInternalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CLogicalSrcMachine(did, fid) {
    mName = "CLogicalInternalSrcMachine";
    mChannel.reset(new CLogicalImageStoreChannel(did, CFrameID(mFrameID, 1), nullptr, &mObjMap,
                                                 getMachineNumber(), this, 0));
    mChildren[1] = mChannel.get();
}

int32_t CLogicalInternalSrcMachine::setImageStoreMachine(uint32_t kind, CSourceMachineBase* machine) {
    if (!machine) return -1;
    mPhysicalKind = kind;
    machine->setOwner(this);
    mPhysical.store(machine);
    if (mChannel) mChannel->attachDevice(machine);
    machine->open();
    mActiveChannel.store(mChannel.get());
    return 0;
}

// ---- pool ----

CFrFeatureSrcMachinePool::CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureSrcMachinePool";
    for (uint16_t m = 1; m <= kNumMachines; ++m) {
        const CDeviceID machineDID(kDIDMachine, 2, m, 0);
        const CFrameID machineFID(mFrameID, m);
        if (m <= 32)
            mMachines[m].reset(new (std::nothrow) CLogicalExternalSrcMachine(machineDID, machineFID));
        else
            mMachines[m].reset(new (std::nothrow) CLogicalInternalSrcMachine(machineDID, machineFID));
        mTiers[m] = mMachines[m].get();
    }
}

CFrFeatureSrcMachinePool::~CFrFeatureSrcMachinePool() {
    for (uint16_t m = 1; m <= kNumMachines; ++m) {
        mTiers[m] = nullptr;
        mMachines[m].reset();
    }
}

uint32_t CFrFeatureSrcMachinePool::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mTiers, kNumMachines + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSrcMachinePool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == 19) {
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (mTiers[m]) mTiers[m]->deliver(msg);
        return kIOCFail;
    }
    if (msg.mOpType != kIOCOpTypeOpActionCustom) return framemsg::reportUnsupportedOpType(getName());
    switch (msg.mCustomAction) {
        case 0:
            machineControlTypeCheck(msg.mArgType == kMsgArgTypeRequest);
            setSourceID(uint16_t(msg.mArg[0]), uint16_t(msg.mArg[1]));
            return kIOCSuccess;
        case 1: {
            const uint32_t machine = msg.mArg[3] + 32;
            if (msg.mArg[0] != kInternalProtocol || machine < 33 || machine > kNumMachines) return kIOCFail;
            machineControlTypeCheck(msg.mCustomDataType == kTypeObjectPointer);
            auto* physical = msg.mCustomDataType == kTypeObjectPointer
                                 ? static_cast<CSourceMachineBase*>(msg.mCustomData)
                                 : nullptr;
            CLogicalSrcMachine* target = mMachines[machine].get();
            return target && target->setImageStoreMachine(kInternalProtocol, physical) == 0 ? kIOCSuccess : kIOCFail;
        }
        case 2:
            for (uint16_t m = 33; m <= kNumMachines; ++m) {
                CLogicalChannelControl* channel = mMachines[m] ? mMachines[m]->getChannel() : nullptr;
                if (channel && channel->getDevice()) channel->getDevice()->refreshAll(nullptr);
            }
            return kIOCFail;
        default:
            return kIOCFail;
    }
}

uint32_t CFrFeatureSrcMachinePool::deliverToTree(CFrameMsg& msg) {
    CMsgDeliveryIface* router = mRouter.load();
    if (!router) router = ResourceMgr::instance();
    return router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

uint32_t CFrFeatureSrcMachinePool::sendAssignment(int16_t action, uint16_t instance, uint16_t controlPoint,
                                                  bool withSurface) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
    if (action == 3) {
        msg.mCustomData = mMachines[instance].get();
        msg.mCustomDataType = kTypeObjectPointer;
    }
    msg.mArg[1] = instance;
    msg.mArgType = kMsgArgTypeRequest;
    if (withSurface) msg.mCPID = int16_t(controlPoint);
    msg.mLogicalSenderDID = CDeviceID(0u);
    return deliverToTree(msg);
}

namespace {

void reportAssignFailure(const char* op, uint32_t instance, uint32_t controlPoint) {
    char text[128];
    std::snprintf(text, sizeof text, "ERROR CFrFeatureSrcMachinePool::%s() failed to deliver, instanceID=%u CPID=%u",
                  op, unsigned(instance), unsigned(controlPoint));
    std::cout << text << std::endl;
}

}  // namespace

void CFrFeatureSrcMachinePool::assign(uint16_t instance, uint16_t controlPoint) {
    if (instance == kAllMachines) {
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (sendAssignment(3, m, controlPoint, false) != kIOCSuccess) {
                reportAssignFailure("assign", m, controlPoint);
                return;
            }
        return;
    }
    // No machine has that number: nothing to send.
    if (!isMachine(instance) || sendAssignment(3, instance, controlPoint, true) != kIOCSuccess)
        reportAssignFailure("assign", instance, controlPoint);
}

void CFrFeatureSrcMachinePool::release(uint16_t instance, uint16_t controlPoint) {
    if (instance == kAllMachines) {
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (sendAssignment(4, m, controlPoint, false) != kIOCSuccess) {
                reportAssignFailure("release", m, controlPoint);
                return;
            }
        return;
    }
    if (!isMachine(instance) || sendAssignment(4, instance, controlPoint, true) != kIOCSuccess)
        reportAssignFailure("release", instance, controlPoint);
}

// The sources' machine status follows: the old source shows "?", the new
// one the machine's last state. The panel gang's part comes with the gang.
void CFrFeatureSrcMachinePool::setSourceID(uint16_t machine, uint16_t source) {
    if (!isMachine(machine)) return;
    if (source != 0)
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (mMachines[m] && mMachines[m]->getSourceID() == source) {
                mMachines[m]->setSourceIDField(0);
                break;
            }
    CLogicalSrcMachine& target = *mMachines[machine];
    const uint16_t old = target.getSourceID();
    CMachineControlPanelManager* manager = target.getPanelManager();
    if (old != 0) {
        if (manager) manager->transportModeChanged(machine, 0);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = kSourceReleaseMachine;
        msg.mTargetDID = CDeviceID((uint32_t(kDIDSource) << 24) | old);
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        const uint32_t result = deliverToTree(msg);
        if (result != kIOCSuccess)
            std::cout << "Error:CFrFeatureSrcMachinePool::setSourceID() failed to deliver msg, eIOCReturnType = "
                             + std::to_string(result)
                      << std::endl;
    }
    target.setSourceIDField(source);
    if (source != 0 && manager) manager->machineStateChanged(machine, target.getTransportState());
}

uint16_t CFrFeatureSrcMachinePool::getMachineSource(uint16_t machine) const {
    return isMachine(machine) && mMachines[machine] ? mMachines[machine]->getSourceID() : 0;
}

CLogicalSrcMachine* CFrFeatureSrcMachinePool::getMachine(uint16_t machine) const {
    return isMachine(machine) ? mMachines[machine].get() : nullptr;
}
