/*
 * Binds eight bus devices to eight protocol tasks and routes frame messages to the devices. An
 * assignment asks for a serial channel through links(); the open request comes back as a custom
 * message, and processMsg hands it to the port's task. A release leads the same way to closePort,
 * which detaches the port's devices and tells their configurations. mLock covers changes of
 * attachment, but is let go around the calls that assign or release a channel. The device words,
 * values and suite mappings are range-checked stores that play no part in this.
 */
#include "devices/pbus/FrFeaturePeripheralBus.h"

#include <cstdio>
#include <iostream>

#include "devices/pbus/FrFeaturePBus2.h"
#include "devices/pbus/PBus2Protocol.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"

namespace {

// The external interface type of a bus port in the serial channel table.
constexpr uint32_t kExternalIFType = 10;
// An open request must carry this data type before processMsg casts its data pointer to line
// settings.
constexpr uint32_t kObjectPointerData = 11;

// Kind in the top byte, port in bits 4 to 11, type in the low bits: port 3 gives 0x3A below the
// kind. processMsg takes the same type and port out of a sender's ID.
CDeviceID portInterface(int port) {
    return CDeviceID((uint32_t(kDIDExternalIF) << 24) | kExternalIFType | ((uint32_t(port) & 0xFFu) << 4));
}

CPeripheralBusLinks gDefaultLinks;
// Not owned: an installed replacement must stay alive until setLinks puts another in its place.
std::atomic<CPeripheralBusLinks*> gLinks{&gDefaultLinks};

CPeripheralBusLinks& links() { return *gLinks.load(std::memory_order_acquire); }

}  // namespace

bool CPeripheralBusLinks::assignExternalIF(int port, int32_t channel, CSerialPortSettings* settings) {
    ResourceMgr* rm = ResourceMgr::instance();
    return rm && rm->assignDevice(portInterface(port), channel, settings);
}

bool CPeripheralBusLinks::releaseExternalIF(int port) {
    ResourceMgr* rm = ResourceMgr::instance();
    return rm && rm->unassignDevice(portInterface(port).getIDValue());
}

int CPeripheralBusLinks::deviceOfConfig(int config) {
    ResourceMgr* rm = ResourceMgr::instance();
    // Without a resource manager the map is the identity, so configuration 3 is device 3;
    // configOfDevice falls back the same way.
    return rm ? rm->mapPBus2DeviceA(config) : config;
}

int CPeripheralBusLinks::configOfDevice(int device) {
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->mapPBus2DeviceB(device) : device;
}

uint32_t CPeripheralBusLinks::deliver(CFrameMsg& msg) {
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->deliver(msg) : kIOCTargetPointerNULL;
}

void CFrFeaturePeripheralBus::setLinks(CPeripheralBusLinks* replacement) {
    gLinks.store(replacement ? replacement : &gDefaultLinks, std::memory_order_release);
}

CFrFeaturePeripheralBus::CFrFeaturePeripheralBus(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid) {
    mName = "CFrFeaturePeripheralBus";
    for (int d = 0; d < kNumDevices; ++d) {
        mDevices[d].reset(new CFrFeaturePBus2(CDeviceID(kDIDPBus2Device, uint32_t(d), 0),
                                              CFrameID(fid, uint16_t(d + 1)),
                                              CDeviceID(kDIDPBus2DeviceConfig, uint32_t(d), 0, 0)));
        // Slot 0 stays null because tier values start at 1: device 0 sits in slot 1, device 7 in
        // slot 8. The slots only borrow what mDevices owns.
        mChildren[d + 1] = mDevices[d].get();
    }
    for (int p = 0; p < kNumPorts; ++p) mTasks[p].reset(new PBus2Protocol(p));
}

// The tasks stop (and let go of their ports) before the devices that feed
// them go.
CFrFeaturePeripheralBus::~CFrFeaturePeripheralBus() {
    closeAllPorts();
    for (auto& task : mTasks) task.reset();
}

CFrFeaturePBus2* CFrFeaturePeripheralBus::getDevice(int device) const {
    return device >= 0 && device < kNumDevices ? mDevices[device].get() : nullptr;
}

PBus2Protocol* CFrFeaturePeripheralBus::getProtocol(int port) const {
    return port >= 0 && port < kNumPorts ? mTasks[port].get() : nullptr;
}

// ---- messages ----

uint32_t CFrFeaturePeripheralBus::deliver(CFrameMsg& msg) {
    // The count includes the empty slot 0, so that tier value 8 still reaches device 7.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumDevices + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeaturePeripheralBus::processMsg(CFrameMsg& msg) {
    uint32_t result = 0;
    // Operations common to the containers are answered here; the switch sees only what is left
    // over.
    if (pbusContainerOp(*this, msg, result)) return result;
    switch (msg.mOpType) {
    case kIOCOpTypeOpActionCustom: {
        uint32_t type = 0;
        uint32_t port = 0;
        // The port to open or close is read from the sender's ID, not from the arguments, so a
        // request from any other kind of sender changes nothing.
        const bool fromPort = msg.mSenderDID.getKind() == kDIDExternalIF;
        if (fromPort) msg.mSenderDID.decodeExternalIF(type, port);
        const bool busPort = fromPort && type == kExternalIFType;
        if (msg.mCustomAction == kActionOpen) {
            // The data type is checked before the cast, as nothing else tells what the pointer
            // refers to. The channel is the argument's low 16 bits read as signed: 0xFFFF becomes
            // -1.
            if (busPort && msg.mCustomData != nullptr && msg.mCustomDataType == kObjectPointerData)
                openPort(static_cast<CSerialPortSettings*>(msg.mCustomData), int32_t(int16_t(msg.mArg[1])),
                         int(port & 0xFFu));
        } else if (msg.mCustomAction == kActionClose) {
            if (busPort) closePort(int(port & 0xFFu));
        }
        // Custom actions get this answer whether a port changed state or the request was passed
        // over.
        return kIOCSuccess;
    }
    case kIOCOpTypeIOCReadySet:
        return framemsg::kIOCReadyIgnored;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCFail;
    }
}

// ---- assignments ----

int CFrFeaturePeripheralBus::detachDevice(int device) {
    // The caller holds mLock and has checked the range. A port index comes back only when its last
    // device leaves: with two devices on port 3, the first detach gives -1 and the second gives 3.
    CFrFeaturePBus2& d = *mDevices[device];
    PBus2Protocol* task = d.getProtocol();
    if (!task) return -1;
    d.attachProtocol(nullptr);
    mSettings[device].store(nullptr);
    return task->getAttachedCount() == 0 ? task->getPortIndex() : -1;
}

// The channel table is asked with the bus's lock let go: the table sends
// its open and close requests here while it holds its own lock.
bool CFrFeaturePeripheralBus::assignPBus2Device(int device, int config, int32_t channel, int16_t address,
                                               CSerialPortSettings* settings) {
    if (device < 0 || device >= kNumDevices) return false;
    int release = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        release = detachDevice(device);
    }
    if (release != -1) links().releaseExternalIF(release);
    // Unassigning ends here as a success, since the detach above was the whole job.
    if (config == -1 || channel == -1) return true;
    // Channels 2 to 9 are ports 0 to 7; channel 1 would give -1 and is refused. The old attachment
    // is already gone, so a false from here on leaves the device unattached.
    const int port = channel - 2;
    if (port < 0 || port >= kNumPorts) return false;
    bool open = false;
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        CFrFeaturePBus2& d = *mDevices[device];
        // The sign is tested before the cast, which would turn -1 into 65535.
        if (address < 0 || !d.setDeviceAddress(uint16_t(address))) return false;
        // Only a closed port needs the channel table; a further device on an open port just joins
        // its task.
        open = !mTasks[port]->isPortOpen();
    }
    if (open) links().assignExternalIF(port, channel, settings);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mDevices[device]->attachProtocol(mTasks[port].get());
    mSettings[device].store(settings);
    return true;
}

bool CFrFeaturePeripheralBus::updateDeviceConfig(int config, int32_t channel, int16_t address,
                                                CSerialPortSettings* settings) {
    // An unmapped configuration gives device -1, which the range check refuses.
    return assignPBus2Device(links().deviceOfConfig(config), config, channel, address, settings);
}

bool CFrFeaturePeripheralBus::setDeviceAddress(int config, int16_t address) {
    CFrFeaturePBus2* device = getDevice(links().deviceOfConfig(config));
    return device && address >= 0 && device->setDeviceAddress(uint16_t(address));
}

bool CFrFeaturePeripheralBus::openPort(CSerialPortSettings* settings, int32_t channel, int port) {
    PBus2Protocol* task = getProtocol(port);
    // An already open port counts as false here too, because the task answers -1 for it.
    return task && task->open(settings, channel) == 0;
}

bool CFrFeaturePeripheralBus::closePort(int port) {
    PBus2Protocol* task = getProtocol(port);
    if (!task) return false;
    // Held across the deliveries below. The lock is recursive, so a receiver that calls back into
    // this object on the same thread does not block itself.
    std::lock_guard<std::recursive_mutex> hold(mLock);
    for (int d = 0; d < kNumDevices; ++d) {
        // Several devices can share one port, so the loop goes on after the first match.
        if (mDevices[d]->getProtocol() != task) continue;
        mDevices[d]->attachProtocol(nullptr);
        mSettings[d].store(nullptr);
        const int config = links().configOfDevice(d);
        // No configuration stands for this device, so there is nobody to tell; it is detached all
        // the same.
        if (config == -1) continue;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = kActionPortClosed;
        msg.mTargetDID = CDeviceID(kDIDPBus2DeviceConfig, uint32_t(config), 0, 0);
        msg.mSenderDID = getDID();
        msg.mResolveTarget = 1;
        links().deliver(msg);
    }
    // The task stops last, when no device is attached to it any more.
    return task->close() == 0;
}

void CFrFeaturePeripheralBus::pulseRunEvents() {
    // Tasks with a closed port are passed over; one still running wakes by its own idle timeout.
    for (auto& task : mTasks)
        if (task->isPortOpen()) task->pulseRunEvent();
}

void CFrFeaturePeripheralBus::closeAllPorts() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // Unlike closePort, this sends no port-closed messages and leaves the channel table unasked.
    // Devices are detached first, so none still points at a task being stopped.
    for (auto& device : mDevices) device->attachProtocol(nullptr);
    for (auto& settings : mSettings) settings.store(nullptr);
    for (auto& task : mTasks) task->close();
}

CFrFeaturePeripheralBus::Attachment CFrFeaturePeripheralBus::getAttachment(int device) const {
    if (device < 0 || device >= kNumDevices) return {-1, 0, nullptr};
    const CFrFeaturePBus2& d = *mDevices[device];
    PBus2Protocol* task = d.getProtocol();
    // A device on port 3 reports channel 5; an unattached one reports -1 but still its address.
    return {task ? task->getChannel() : -1, int16_t(d.getDeviceAddress()), mSettings[device].load()};
}

// ---- the test page ----

bool CFrFeaturePeripheralBus::runFeatureTests(CConsoleIO& console) {
    printIdentity(console);
    const auto state = [&] {
        return console.print(gPBus2DataTrapOn.load() ? "gPBus2DataTrapOn : On\n" : "gPBus2DataTrapOn : Off\n");
    };
    for (;;) {
        state();
        console.print("\nPBus Tests   \n");
        if (!console.print(" [1] Toggle Serial Traffic Monitor   [ x] Exit \n")) return true;
        // Room for two characters and the NUL, so that an answer of 12 is not taken for 1.
        char answer[3] = {};
        // A console that is gone can never answer: leave the page.
        if (!console.getString("Select Test", answer, sizeof answer)) return true;
        if (answer[0] == '1' && answer[1] == '\0') {
            // One flag serves all ports, so this switches the trace for every task at once.
            gPBus2DataTrapOn = !gPBus2DataTrapOn.load();
            state();
        } else if ((answer[0] == 'x' || answer[0] == 'X') && answer[1] == '\0') {
            return true;
        }
    }
}

// ---- the landed values ----

bool CFrFeaturePeripheralBus::setDeviceWord(int device, uint16_t word) {
    if (device < 0 || device >= kNumDevices) return false;
    mDeviceWords[device] = word;
    return true;
}

uint32_t CFrFeaturePeripheralBus::getValue(uint32_t device, uint32_t item) const {
    // Both indexes are unsigned, so the upper bound is enough: a negative number converted by the
    // caller arrives huge and reads as 0.
    return device < kNumDevices && item < kNumItems ? mValues[device][item] : 0;
}

// The last parameter is ignored; the value is stored the same way for any mode.
bool CFrFeaturePeripheralBus::setValue(uint32_t device, uint32_t item, uint32_t value, uint32_t) {
    if (device >= kNumDevices || item >= kNumItems) return false;
    mValues[device][item] = value;
    return true;
}

void CFrFeaturePeripheralBus::setSuiteMapping(int suite, int k, int m) {
    if (suite < 0 || suite > 1 || k < 0 || k >= kNumDevices) return;
    // m is stored unchecked, so -1 for no device passes through. Relaxed order is enough because
    // each cell stands alone and publishes no other data.
    mSuiteMapping[suite][k].store(m, std::memory_order_relaxed);
}

int CFrFeaturePeripheralBus::getSuiteMapping(int suite, int k) const {
    // The same -1 also means a mapping to no device, so a caller cannot tell the two apart.
    if (suite < 0 || suite > 1 || k < 0 || k >= kNumDevices) return -1;
    return mSuiteMapping[suite][k].load(std::memory_order_relaxed);
}
