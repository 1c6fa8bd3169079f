// The external machines 1 to 32 (a device behind a protocol, with their
// E-MEM level) and the internal machines 33 to 38 (the still store's
// channels, whose configuration the still store fills).
#include <cstdio>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/cue/LogicalChannels.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/PISetData.h"
#include "suite/SourceAliases.h"

namespace {

std::string numberedName(const char* prefix, uint16_t machine) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%02u", prefix, unsigned(machine % 100));
    return name;
}

// The still-store machine's type, and the protocol it sets.
constexpr uint16_t kImageStoreOutput = 5;
constexpr uint16_t kInternalProtocol = 7;
// Machines 33 to 38 show the alias of sources 245 to 250.
constexpr uint16_t kAliasSourceOffset = 212;

}  // namespace

// ---- external ----

CLogicalExternalSrcMachine::CLogicalExternalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CLogicalSrcMachine(did, fid) {
    mName = numberedName("CLogicalExternalSrcMachine_", getMachineNumber());
    // The level comes first because the channel is given its pointer. The allocation may yield
    // null, which is why the methods below test the level before they use it.
    mEMemLevel.reset(new (std::nothrow) COstrelaControlEMemLevel(did, CFrameID(mFrameID, 2), mObjMap));
    mChannel.reset(new CLogicalOstrelaChannel(did, CFrameID(mFrameID, 1), ResourceMgr::instance(), &mObjMap,
                                              getMachineNumber(), this, mEMemLevel.get()));
    // The slots only borrow the pointers for routing; mChannel and mEMemLevel own the objects.
    // Slot numbers match the last number of the children's frame IDs.
    mChildren[1] = mChannel.get();
    mChildren[2] = mEMemLevel.get();
}

// The channel belongs to the base class and outlives this body, so it must let go of the level
// before the level is deleted. The routing slot is cleared first for the same reason.
CLogicalExternalSrcMachine::~CLogicalExternalSrcMachine() {
    mChildren[2] = nullptr;
    if (auto* channel = dynamic_cast<CLogicalOstrelaChannel*>(mChannel.get())) channel->detachLevel();
    mEMemLevel.reset();
}

uint32_t CLogicalExternalSrcMachine::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 3,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Custom actions 39 and 40 and the two assignments go to the level alone; the base class has no
// case for these actions and would answer kIOCFail.
uint32_t CLogicalExternalSrcMachine::processMsg(CFrameMsg& msg) {
    const bool toLevel = msg.mOpType == kIOCOpTypeSuiteAssignment || msg.mOpType == kIOCOpTypeLogicalDIDAssigned ||
                         (msg.mOpType == kIOCOpTypeOpActionCustom && (msg.mCustomAction == 39 || msg.mCustomAction == 40));
    if (toLevel) return mEMemLevel ? mEMemLevel->deliver(msg) : uint32_t(kIOCTargetPointerNULL);
    if (msg.mOpType != kIOCOpTypeIOCReadySet) return CLogicalSrcMachine::processMsg(msg);
    // Ready goes to both. The machine comes first, so its announcement and its mark in mArg[3] are
    // done by the time the level gets the same message; its result is dropped and the level's is
    // returned.
    CLogicalSrcMachine::processMsg(msg);
    const uint32_t result = mEMemLevel ? mEMemLevel->deliver(msg) : uint32_t(kIOCTargetPointerNULL);
    if (result != kIOCSuccess)
        std::cout << "ERROR sending to mpEMemLevel in LogicalSrcMachine:: /kIOCOpTypeIOCReadySet" << std::endl;
    return result;
}

int32_t CLogicalExternalSrcMachine::open() {
    if (CLogicalSrcMachine::open() == -1) return -1;
    // The level gets the channel only after the base class has opened, and close() takes it away
    // again.
    if (mEMemLevel) mEMemLevel->setMachine(getActiveChannel());
    const std::shared_ptr<CSourceMachineBase> p = physical();
    switch (protocol()) {
        // Protocols 5 and 6 differ only in marking the channel as able to record; they then open
        // the device like 1, 2 and 4. The answer is 0 even with no device or with one that stays
        // closed.
        case 5: case 6:
            if (CLogicalChannelControl* channel = getActiveChannel()) channel->setRecordCapable(true);
            // fall through
        case 1: case 2: case 4:
            if (p) p->open();
            return 0;
        default:
            std::cout << getName() << ": " << getMachineNumber() << " Does not know which protocol is in use "
                      << std::endl;
            return -1;
    }
}

void CLogicalExternalSrcMachine::close() {
    CLogicalSrcMachine::close();
    if (mEMemLevel) mEMemLevel->setMachine(nullptr);
}

void CLogicalExternalSrcMachine::resetEMemLevel() {
    if (mEMemLevel) mEMemLevel->resetParams();
}

void CLogicalExternalSrcMachine::setGangMap(uint32_t machines) {
    if (mEMemLevel) mEMemLevel->setGangMap(machines);
}

void CLogicalExternalSrcMachine::setGangEnable(bool on) {
    if (mEMemLevel) mEMemLevel->setGangEnable(on);
}

void CLogicalExternalSrcMachine::setGangDisable(bool on) {
    if (mEMemLevel) mEMemLevel->setGangDisable(on);
}

// ---- internal ----

CLogicalInternalSrcMachine::CLogicalInternalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CLogicalSrcMachine(did, fid) {
    mName = numberedName("CLogicalInternalSrcMachine_", getMachineNumber());
    mMachineType.store(0);
    mChannel.reset(new CLogicalImageStoreChannel(did, CFrameID(mFrameID, 1), ResourceMgr::instance(), &mObjMap,
                                                 getMachineNumber(), this, 0));
    ResourceMgr* rm = ResourceMgr::instance();
    CSystemConfig* system = rm ? rm->getSystemConfig() : nullptr;
    if (system)
        mConfig.store(dynamic_cast<CSrcMachineConfig*>(
            system->getPeripheralSetup().getSrcMachine(int(getMachineNumber()))));
    mChildren[1] = mChannel.get();
}

uint32_t CLogicalInternalSrcMachine::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CLogicalInternalSrcMachine::processMsg(CFrameMsg& msg) {
    // A suite profile changed: the alias may name the machine anew.
    if (msg.mOpType == 19 && msg.mSenderDID.getKind() == kDIDSuiteProfileForDevice) {
        // Called for its count of broadcasts only: its kIOCFail is replaced by the result of the
        // name update, which sends nothing when the name is the same.
        CLogicalSrcMachine::processMsg(msg);
        return updateDeviceName(false);
    }
    return CLogicalSrcMachine::processMsg(msg);
}

// Creates nothing: it lends out the still store's machine, after making this object its owner, and
// answers null unless the type is 5 and a machine is attached. The lock keeps the owner test and
// the change together among callers of this object.
CSourceMachineBase* CLogicalInternalSrcMachine::newExternalMachine() {
    CSourceMachineBase* machine = mImageStoreMachine.load();
    if (getMachineType() != kImageStoreOutput || !machine) return nullptr;
    std::lock_guard<std::mutex> guard(mOwnerLock);
    if (machine->getOwner() != this) machine->setOwner(this);
    return machine;
}

int32_t CLogicalInternalSrcMachine::open() {
    // Either the right type or an attached machine is enough to go on; only with neither is the
    // open refused.
    if (getMachineType() != kImageStoreOutput && !mImageStoreMachine.load()) {
        std::cout << "Logical Src Internal Machine: " << getMachineNumber()
                  << " Does not recognize the machine control type " << std::endl;
        return -1;
    }
    if (CLogicalSrcMachine::open() == -1) return -1;
    const std::shared_ptr<CSourceMachineBase> p = physical();
    if (!p) return 0;
    // The result of the device's open() is not used; the second isOpen() decides whether its
    // status is refreshed.
    if (!p->isOpen()) p->open();
    if (p->isOpen()) {
        p->refreshStatus();
        p->refresh();
    }
    return 0;
}

// The channel opens at once, as the pool's attach always did, when the
// configuration's answer to the sets has not opened it already.
int32_t CLogicalInternalSrcMachine::setImageStoreMachine(uint32_t type, CSourceMachineBase* machine) {
    if (!machine) return -1;
    // Pointer and type are stored before the notices go out, since the configuration's answer can
    // run configChanged() meanwhile, and newExternalMachine() needs both there.
    mImageStoreMachine.store(machine);
    mMachineType.store(uint16_t(type));
    // The notices are chained: protocol only after the type was accepted, name only after both. A
    // failure here does not keep the machine from being attached below.
    if (notifyMachineType(uint16_t(type)) == kIOCSuccess && notifyProtocolType(kInternalProtocol) == kIOCSuccess)
        updateDeviceName(true);
    // When configChanged() has already put this machine in place, physical() returns it and the
    // block is skipped.
    if (physical().get() != machine && newExternalMachine()) {
        replacePhysical(machine, false);
        if (CLogicalSrcMachine::open() == 0) machine->open();
    }
    return 0;
}

// The still store's machine is not the machine's own: the holder does not
// delete it, and a later message neither closes nor drops the one before.
int32_t CLogicalInternalSrcMachine::configChanged(CFrameMsg& msg) {
    const bool q = takeConfig(msg);
    CSourceMachineBase* machine = newExternalMachine();
    replacePhysical(machine, false);
    if (machine) open();
    // Assignability is raised here and lowered in configRemoved(), in both only when takeConfig()
    // answers false.
    if (!q && machine) setTDAssignable(true);
    return 0;
}

int32_t CLogicalInternalSrcMachine::configRemoved(CFrameMsg& msg) {
    if (!takeConfig(msg)) setTDAssignable(false);
    return 0;
}

int32_t CLogicalInternalSrcMachine::configRefreshed(CFrameMsg& msg) {
    const bool q = takeConfig(msg);
    if (q)
        if (CLogicalChannelControl* active = getActiveChannel()) active->refreshAll(nullptr);
    return 0;
}

namespace {

uint32_t setConfigParam(uint16_t machine, CPISetData& data) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mPID = data.mPID;
    msg.mTargetDID = CDeviceID((uint32_t(kDIDExternalIF) << 24) | (uint32_t(machine) << 4) | 8u);
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

// Device kind in the top byte, machine number from bit 4 up, 8 in the low four bits: machine 33
// gives 0x218 below the kind. setConfigParam() builds its target the same way, and the two must
// agree.
uint32_t configDID(uint16_t machine) { return (uint32_t(kDIDExternalIF) << 24) | (uint32_t(machine) << 4) | 8u; }

}  // namespace

// As with the protocol and name notices, a failure is printed and returned, not tried again;
// setImageStoreMachine() stops its chain on it.
uint32_t CLogicalInternalSrcMachine::notifyMachineType(uint16_t type) {
    CPISetData data(kPIDMachineControl, configDID(getMachineNumber()), kSetCmdAbs, true);
    data.setInt16(int16_t(type));
    const uint32_t result = setConfigParam(getMachineNumber(), data);
    if (result != kIOCSuccess)
        std::cout << "ERROR " << getName() << ":: failed to notify Src Machine type (" << type << ") - " << std::endl;
    return result;
}

uint32_t CLogicalInternalSrcMachine::notifyProtocolType(uint16_t protocol) {
    CPISetData data(kPIDVtrIfProtocol, configDID(getMachineNumber()), kSetCmdAbs, true);
    data.setInt16(int16_t(protocol));
    const uint32_t result = setConfigParam(getMachineNumber(), data);
    if (result != kIOCSuccess)
        std::cout << "ERROR " << getName() << ":: failed to notify protocol type (" << protocol << ") - "
                  << std::endl;
    return result;
}

uint32_t CLogicalInternalSrcMachine::notifyDeviceName(const std::string& name) {
    CPISetData data(kPIDDeviceName, configDID(getMachineNumber()), kSetCmdAbs, true);
    data.setString(name);
    const uint32_t result = setConfigParam(getMachineNumber(), data);
    if (result != kIOCSuccess)
        std::cout << "ERROR CFrFeatureSrcMachinePool:: failed to notify logicalInternalSrcMachine (" << name
                  << ") - " << result << std::endl;
    return result;
}

// For a suite other than 0 or 1 no notice is sent. With force the name goes out even if the
// machine bears it already, as on attaching a still-store machine; otherwise an equal name is not
// sent again.
uint32_t CLogicalInternalSrcMachine::updateDeviceName(bool force) {
    const int16_t suite = getSuite();
    if (suite != 0 && suite != 1) return 0;
    CSourceAliases* aliases = CSourceAliases::forSuite(suite);
    if (!aliases) return kIOCSuccess;
    const std::string name = aliases->getSourceName(uint32_t(getMachineNumber()) + kAliasSourceOffset);
    if (force || name != getDeviceName()) return notifyDeviceName(name);
    return kIOCSuccess;
}
