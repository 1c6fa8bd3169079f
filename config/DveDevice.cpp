/*
 * Keeps the settings of one outside DVE and turns changes of them into two results: the type
 * handed to the suites, and the enable state reported to the resource manager. A changed name or
 * type arrives at the listener, which calls updateEnable or passTypeToSuites. updateEnable asks
 * isDeviceDefined and passes the answer to setEnable, which sends its message only after
 * startDevice has run and the resource manager is ready. Loading silences the listeners and then
 * carries out the same steps itself, once, with all values in place.
 */
#include "config/DveDevice.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVParamXml.h"

namespace {

uint32_t dveNumberOf(const CDeviceID& did) {
    const uint32_t value = did.getIDValue();
    // The number is the sixteen bits above the lowest four: low bits 0x00010 give DVE 1. An
    // identifier of another kind gives 2, which is neither of the two DVEs.
    return (value >> 24) == kDIDExternalIF ? (value >> 4) & 0xFFFFu : 2u;
}

// The destructor unregisters by this list, so it has to name the same ten parameters that the
// constructor registers. The port number is not among them, as it belongs to the base.
constexpr uint16_t kOwnPIDs[] = {kPIDDeviceName,           kPIDDveType,          kPIDPeripheralSetupDveIfOn,
                                 kPIDDeviceConnectionType, kPIDDveControlDelay,  kPIDDveEffectsSendDelay,
                                 kPIDDveVideoSelectionDelay, kPIDDveCombiners,   kPIDDveLogicalChannels,
                                 kPIDDveInputChannels};

}  // namespace

CDveDevice::CDveDevice(const CDeviceID& did, ObjMap* registry)
    : CSerialBusDevice(did, CFrameID(), "DveIF", -1, -1, 1, 1, registry, -1, 4, 0, false, true),
      mDveNumber(dveNumberOf(did)),
      mDeviceName(&mDveListener, kPIDDeviceName, ""),
      mType(&mDveListener, kPIDDveType, 2, 0, 7),
      mDveIfOn(&mDveListener, kPIDPeripheralSetupDveIfOn, false),
      mConnectionType(kPIDDeviceConnectionType, false, 0, 0, 2),
      mControlDelay(kPIDDveControlDelay, false, 6, 0, 300),
      mEffectsSendDelay(kPIDDveEffectsSendDelay, false, 7, 1, 10),
      mVideoSelectionDelay(kPIDDveVideoSelectionDelay, false, 5, 1, 10),
      mCombiners(kPIDDveCombiners, false, 1, 0, 2),
      mLogicalChannels(kPIDDveLogicalChannels, false, 2, 0, 5),
      mInputChannels(kPIDDveInputChannels, false, 3, 0, 8),
      mOwnRegistry(registry) {
    mName = "CDveDevice";
    if (mOwnRegistry)
        for (CParam* param : std::initializer_list<CParam*>{&mDeviceName, &mType, &mDveIfOn, &mConnectionType,
                                                            &mControlDelay, &mEffectsSendDelay, &mVideoSelectionDelay,
                                                            &mCombiners, &mLogicalChannels, &mInputChannels})
            mOwnRegistry->registerObj(mDID, param, this);
    // If the allocation fails the pointer stays null and the object is still built, so code that
    // comes to use the mutex has to test it first.
    mMutex.reset(new (std::nothrow) CMutex(false, frfeature::mutexName("DveDevice", mDID).c_str()));
}

CDveDevice::~CDveDevice() {
    if (mOwnRegistry)
        for (uint16_t pid : kOwnPIDs) mOwnRegistry->unregisterObj(pid, mDID);
}

void CDveDevice::CDveListener::paramNotify(uint16_t pid) {
    if (isSuppressed()) return;
    // The interface-on flag shares this listener but falls to the default case. That matters
    // because setEnable changes the flag with a notification; acting on it here would lead back
    // into updateEnable.
    switch (pid) {
        case kPIDDeviceName: mOwner.updateEnable(); return;
        case kPIDDveType: mOwner.passTypeToSuites(); return;
        default: return;
    }
}

void CDveDevice::passTypeToSuites() {
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm) return;
    rm->setDveType(mDveNumber, mType.get());
    rm->updateDveType(mDveNumber);
}

bool CDveDevice::isDeviceDefined() {
    if (mDeviceName.get().empty()) {
        // Through the port's listener: the channel is released.
        mPortNum.setValueNotify(-1);
        return false;
    }
    // A name alone is not enough: with a name and port -1 the device counts as undefined, with a
    // name and port 3 as defined.
    return getSerialPortNum() != -1;
}

void CDveDevice::setEnable(bool enable) {
    // The flag follows at once, even before the start; only the message below waits for it.
    mDveIfOn.setValueNotify(enable);
    if (!isStarted()) return;
    // A multi-suite start tells the devices before the IOC-ready notices,
    // when the resource manager refuses the report with an error line; the
    // start-up tells them again once it is ready.
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm || !rm->isIOCReady()) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetTDAssignability;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = mDID;
    msg.mLogicalSenderDID = CDeviceID();
    msg.mArg[0] = CDeviceID(kDIDDve, mDveNumber, 0).getIDValue();
    msg.mArg[1] = enable ? 1u : 2u;
    msg.mArgType = 3;
    msg.mResolveTarget = 1;
    // A refused message is only printed. The flag keeps its new value and nothing here sends the
    // message again.
    if (rm->deliver(msg) != kIOCSuccess) std::cout << "ERROR CDveDevice::setEnable() deliver unsuccessfull" << std::endl;
}

void CDveDevice::startDevice() {
    // The flag has to be up before updateEnable, since setEnable returns early while the device is
    // not started and the first report would not go out.
    mStarted.store(true, std::memory_order_release);
    updateEnable();
}

uint32_t CDveDevice::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister: return processRegister(msg);
        case kIOCOpTypeOpActionCustom:
            // Another custom action is turned down without a printed line.
            if (msg.mCustomAction != kActionReleasePort) return kIOCOpTypeNotSupported;
            // With the port at -1 updateEnable finds the device undefined and switches it off,
            // though its name is kept.
            mPortNum.setValueNotify(-1);
            updateEnable();
            return kIOCSuccess;
        case kIOCOpTypeIOCReadySet:
            // The notice is only logged; it changes no state here and is answered as not
            // supported.
            std::cout << "CDveDevice::processMsg() kIOCOptypeIOCReadySet" << std::endl;
            return kIOCOpTypeNotSupported;
        default: return framemsg::reportUnsupportedOpType(getName());
    }
}

void CDveDevice::writeXml(CNVXmlNodeRef element) {
    saveParamNode(element, mDeviceName);
    writeInt16ParamXML(element, mType);
    writeInt16ParamXML(element, mConnectionType);
    writeUInt16ParamXML(element, mControlDelay);
    writeUInt16ParamXML(element, mEffectsSendDelay);
    writeUInt16ParamXML(element, mVideoSelectionDelay);
    writeUInt16ParamXML(element, mCombiners);
    writeUInt16ParamXML(element, mLogicalChannels);
    writeUInt16ParamXML(element, mInputChannels);
    writeBoolParamXML(element, mDveIfOn);
    writeInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void CDveDevice::readXml(CNVXmlNodeRef element) {
    // Two listeners are silenced because the name and type report to one and the port to the
    // other. Otherwise a new name would be judged against the old port, and an empty one would
    // release the port in the middle of the load.
    mDveListener.setSuppressed(true);
    mListener.setSuppressed(true);
    loadParamNode(element, mDeviceName);
    // Only the first line of a stored name.
    const std::string name = mDeviceName.get();
    const size_t end = name.find('\n');
    // "DVE A\nrack" becomes "DVE A". A name that starts with the line break becomes empty, and the
    // updateEnable at the end then sets the port to -1.
    if (end != std::string::npos) mDeviceName.setValueLocked(name.substr(0, end));
    readInt16ParamXML(element, mType);
    readInt16ParamXML(element, mConnectionType);
    readUInt16ParamXML(element, mControlDelay);
    readUInt16ParamXML(element, mEffectsSendDelay);
    readUInt16ParamXML(element, mVideoSelectionDelay);
    readUInt16ParamXML(element, mCombiners);
    readUInt16ParamXML(element, mLogicalChannels);
    readUInt16ParamXML(element, mInputChannels);
    readBoolParamXML(element, mDveIfOn);
    readInt16ParamXML(element, mPortNum);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    // Both listeners are back before the closing steps, because updateEnable may set the port to
    // -1 and relies on the port's listener to release the channel.
    mListener.setSuppressed(false);
    mDveListener.setSuppressed(false);
    passTypeToSuites();
    assignPort();
    // Last, because the enable state depends on the port that assignPort has just dealt with.
    updateEnable();
}
