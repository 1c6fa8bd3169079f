/*
 * Owns the logical source machines, 1 to 32 external and 33 to 38 internal, and routes frame
 * messages to them by tier. Assigning or releasing a machine changes nothing here directly: the
 * request goes out as a message to machine control. The link between machine and source changes in
 * setSourceID, which custom action 0 reaches through processMsg. That step also tells the old
 * source to let go and informs the machine's panel manager.
 */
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

// A failed check is only counted; the caller carries on with the message.
void machineControlTypeCheck(bool ok) {
    if (!ok) sTypeCheckFailures.fetch_add(1, std::memory_order_relaxed);
}

uint32_t getMachineControlTypeCheckFailures() { return sTypeCheckFailures.load(); }

// ---- pool ----

CFrFeatureSrcMachinePool::CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureSrcMachinePool";
    for (uint16_t m = 1; m <= kNumMachines; ++m) {
        const CDeviceID machineDID(kDIDMachine, 2, m, 0);
        const CFrameID machineFID(mFrameID, m);
        // Allocation does not throw, so a failed one leaves the machine and its tier null while
        // the rest of the pool is still built.
        if (m <= 32)
            mMachines[m].reset(new (std::nothrow) CLogicalExternalSrcMachine(machineDID, machineFID));
        else
            mMachines[m].reset(new (std::nothrow) CLogicalInternalSrcMachine(machineDID, machineFID));
        mTiers[m] = mMachines[m].get();
    }
}

CFrFeatureSrcMachinePool::~CFrFeatureSrcMachinePool() {
    for (uint16_t m = 1; m <= kNumMachines; ++m) {
        // The routing entry goes first, so the table never points at a machine being destroyed.
        mTiers[m] = nullptr;
        mMachines[m].reset();
    }
}

// The local shared pointer keeps the physical machine alive until close() returns, even if the
// logical machine drops it meanwhile.
void CFrFeatureSrcMachinePool::closePhysicalMachines() {
    // The external machines: the internal ones are handed theirs by others.
    for (uint16_t m = 1; m <= 32; ++m)
        if (mMachines[m])
            if (const std::shared_ptr<CSourceMachineBase> p = mMachines[m]->physical()) p->close();
}

uint32_t CFrFeatureSrcMachinePool::deliver(CFrameMsg& msg) {
    // The table has one entry more than there are machines, so that a tier number equals its
    // machine number.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mTiers, kNumMachines + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSrcMachinePool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == 19) {
        // Each machine gets the message, but their results are dropped: the sender receives
        // kIOCFail whatever they answer.
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (mTiers[m]) mTiers[m]->deliver(msg);
        return kIOCFail;
    }
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    if (msg.mOpType != kIOCOpTypeOpActionCustom) return framemsg::reportUnsupportedOpType(getName());
    switch (msg.mCustomAction) {
        case 0:
            machineControlTypeCheck(msg.mArgType == kMsgArgTypeRequest);
            setSourceID(uint16_t(msg.mArg[0]), uint16_t(msg.mArg[1]));
            return kIOCSuccess;
        case 1: {
            // The argument counts internal machines from 1: 1 becomes 33 and 6 becomes 38, while 0
            // gives 32 and 7 gives 39, both refused.
            const uint32_t machine = msg.mArg[3] + 32;
            if (msg.mArg[0] != kInternalProtocol || machine < 33 || machine > kNumMachines) return kIOCFail;
            machineControlTypeCheck(msg.mCustomDataType == kTypeObjectPointer);
            // The cast relies on the type tag, so a sender must set it and pass a
            // CSourceMachineBase pointer. With another tag the machine is handed null.
            auto* physical = msg.mCustomDataType == kTypeObjectPointer
                                 ? static_cast<CSourceMachineBase*>(msg.mCustomData)
                                 : nullptr;
            CLogicalSrcMachine* target = mMachines[machine].get();
            return target && target->setImageStoreMachine(kInternalProtocol, physical) == 0 ? kIOCSuccess : kIOCFail;
        }
        case 2:
            for (uint16_t m = 33; m <= kNumMachines; ++m) {
                CLogicalChannelControl* channel = mMachines[m] ? mMachines[m]->getChannel() : nullptr;
                // Internal machines without a channel or device are skipped; the reference is held
                // for the length of the refresh.
                if (const auto device = channel ? channel->deviceRef() : nullptr) device->refreshAll(nullptr);
            }
            return kIOCFail;
        default:
            return kIOCFail;
    }
}

uint32_t CFrFeatureSrcMachinePool::deliverToTree(CFrameMsg& msg) {
    // A router set on the pool takes precedence over the resource manager. With neither, the
    // result is an ordinary failure code that callers handle like a failed delivery.
    CMsgDeliveryIface* router = mRouter.load();
    if (!router) router = ResourceMgr::instance();
    return router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

// The instance must be 1 to 38, since it indexes the machine array unchecked; assign and release
// ensure this beforehand.
uint32_t CFrFeatureSrcMachinePool::sendAssignment(int16_t action, uint16_t instance, uint16_t controlPoint,
                                                  bool withSurface) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
    // Only an assignment carries the machine's pointer, which stays owned by the pool; a release
    // is identified by number alone.
    if (action == 3) {
        msg.mCustomData = mMachines[instance].get();
        msg.mCustomDataType = kTypeObjectPointer;
    }
    msg.mArg[1] = instance;
    msg.mArgType = kMsgArgTypeRequest;
    // Requests for all machines leave the control point out, so it then appears only in the
    // failure report.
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
    // The run stops at the first failure without undoing anything: if machine 5 fails, 1 to 4 have
    // been requested and 6 to 38 are not tried.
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
    // A number out of range is reported as a failure without a message being sent.
    if (!isMachine(instance) || sendAssignment(4, instance, controlPoint, true) != kIOCSuccess)
        reportAssignFailure("release", instance, controlPoint);
}

// The sources' machine status follows: the old source shows "?", the new
// one the machine's last state. The panel gang's part comes with the gang.
void CFrFeatureSrcMachinePool::setSourceID(uint16_t machine, uint16_t source) {
    if (!isMachine(machine)) return;
    // Takes the source from its previous holder first, so it does not end up on two machines.
    // Source 0 means none and has no holder to look for.
    if (source != 0)
        for (uint16_t m = 1; m <= kNumMachines; ++m)
            if (mMachines[m] && mMachines[m]->getSourceID() == source) {
                mMachines[m]->setSourceIDField(0);
                break;
            }
    CLogicalSrcMachine& target = *mMachines[machine];
    // Read after the scan on purpose. If machine 4 already has source 12 and gets 12 again, the
    // scan has cleared its field, so old is 0 and the source is not told to release the machine it
    // is keeping.
    const uint16_t old = target.getSourceID();
    CMachineControlPanelManager* manager = target.getPanelManager();
    if (old != 0) {
        // Comes before the field changes, so getMachineSource still gives the old source during
        // this call.
        if (manager) manager->transportModeChanged(machine, 0);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = kSourceReleaseMachine;
        // The device type fills the top byte and the source number the low 16 bits, so the two
        // cannot overlap.
        msg.mTargetDID = CDeviceID((uint32_t(kDIDSource) << 24) | old);
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        // A failed delivery is printed but does not stop the change; the new source is still set
        // below.
        const uint32_t result = deliverToTree(msg);
        if (result != kIOCSuccess)
            std::cout << "Error:CFrFeatureSrcMachinePool::setSourceID() failed to deliver msg, eIOCReturnType = "
                             + std::to_string(result)
                      << std::endl;
    }
    target.setSourceIDField(source);
    // The field must already hold the new source here. Removing a source, with 0, reports no
    // state.
    if (source != 0 && manager) manager->machineStateChanged(machine, target.getTransportState());
}

// A result of 0 means either no source or no such machine.
uint16_t CFrFeatureSrcMachinePool::getMachineSource(uint16_t machine) const {
    return isMachine(machine) && mMachines[machine] ? mMachines[machine]->getSourceID() : 0;
}

// The pool keeps ownership, so the pointer is good only while the pool exists; a number out of
// range gives null.
CLogicalSrcMachine* CFrFeatureSrcMachinePool::getMachine(uint16_t machine) const {
    return isMachine(machine) ? mMachines[machine].get() : nullptr;
}
