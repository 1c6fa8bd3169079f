/*
 * Ties a device's port number to the channel assignment in the resource manager. A changed port
 * reaches assignPort through the listener, and startDevice calls it directly; muting the listener
 * holds the assignment back. Messages come in through deliver, which routes them to processMsg.
 */
#include "config/SerialBusDevice.h"

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

CSerialBusDevice::CSerialBusDevice(const CDeviceID& did, const CFrameID& fid, const char* objectName,
                                   int32_t sendTimeout, int32_t recvTimeout, int32_t txRxCtrlMode,
                                   int32_t duplexMode, ObjMap* registry, int16_t defaultPort,
                                   int16_t defaultBaudrate, int16_t defaultParity, bool loopback,
                                   bool serialReadOnly)
    : CFrFeatureXmlBase(did, fid, objectName, ""),
      mPortNum(&mListener, kPIDSerialPortNum, defaultPort, -1, 13),
      mSerialPortParams(did, fid, sendTimeout, recvTimeout, txRxCtrlMode, duplexMode, registry, defaultBaudrate,
                        defaultParity, loopback, serialReadOnly),
      mRegistry(registry) {
    mName = "CSerialBusDevice";
    // Just the port is registered here; mSerialPortParams enters its own settings under the same
    // identifier.
    if (mRegistry) mRegistry->registerObj(mDID, &mPortNum, this);
}

CSerialBusDevice::~CSerialBusDevice() {
    if (mRegistry) mRegistry->unregisterObj(kPIDSerialPortNum, mDID);
}

// The call is virtual, so a derived assignPort runs. The started flag is not consulted: a port
// changed before startDevice is passed on too.
void CSerialBusDevice::CPortListener::paramNotify(uint16_t) {
    if (!isSuppressed()) mOwner.assignPort();
}

void CSerialBusDevice::startDevice() {
    // Set before the assignment, so code reached from assignPort already finds isStarted true.
    mStarted.store(true, std::memory_order_release);
    assignPort();
}

void CSerialBusDevice::resetSerialSettings() {
    // Muted because resetToDefaultNotify would otherwise reach assignPort and move the channel.
    // The line settings have a listener of their own, which resetToDefaults mutes itself.
    mListener.setSuppressed(true);
    mPortNum.resetToDefaultNotify();
    mListener.setSuppressed(false);
    mSerialPortParams.resetToDefaults();
}

void CSerialBusDevice::assignPort() {
    if (ResourceMgr* rm = ResourceMgr::instance())
        rm->assignDevice(mDID, int32_t(mPortNum.get()), &getSerialPortParams());
}

uint32_t CSerialBusDevice::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSerialBusDevice::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeOpActionCustom:
            if (msg.mCustomAction != kActionReleasePort) return kIOCOpTypeNotSupported;
            // The release runs through the listener, which calls assignPort with -1. The sender
            // gets success whatever the resource manager answers.
            mPortNum.setValueNotify(-1);
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}
