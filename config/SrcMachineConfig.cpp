#include "config/SrcMachineConfig.h"

#include <iostream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

uint16_t machineOf(const CDeviceID& did) {
    const uint32_t value = did.getIDValue();
    return (value >> 24) == kDIDExternalIF ? uint16_t((value >> 4) & 0xFFFFu) : 0;
}

bool impliesNetwork(int16_t protocol) {
    return protocol == CSrcMachineConfig::kSMProtocolDeroZud || protocol == CSrcMachineConfig::kSMProtocolAmpEthernet ||
           protocol == CSrcMachineConfig::kSMProtocolInternal;
}

bool impliesSerial(int16_t protocol) {
    return protocol == CSrcMachineConfig::kSMProtocolBVW || protocol == CSrcMachineConfig::kSMProtocolOdetics ||
           protocol == CSrcMachineConfig::kSMProtocolAmpSerial;
}

// A value the object sets itself: straight in, counted.
template <class P, typename T>
void store(P& param, T value) {
    param.set(value);
    param.countChange();
}

const uint16_t kOwnPIDs[] = {kPIDVtrIfType,    kPIDDveControlDelay,        kPIDDeviceName,
                             kPIDVtrIfProtocol, kPIDDerozudDeviceIPAddress, kPIDExtDevEnable,
                             kPIDMachineControl, kPIDSerialPortTimecodeMode};

}  // namespace

std::atomic<bool> CSrcMachineConfig::sPartialLoad{false};

CSrcMachineConfig::CSrcMachineConfig(const CDeviceID& did, const CFrameID& fid, ObjMap* registry)
    : CSrcMachineConfigBase(did, fid, "SrcMachineIF", -1, 0, 1, 1, registry, -1, 4, 0, false, true),
      mMachine(machineOf(did)),
      mOwnRegistry(registry),
      mMutex(false, frfeature::mutexName("SrcMachine", did).c_str()),
      mDeviceName(kPIDDeviceName, false, ""),
      mPhysicalIf(kPIDVtrIfType, false, kPhysicalIfSerial, 0, 1),
      mControlDelay(kPIDDveControlDelay, false, 0, 0, 300),
      mProtocol(kPIDVtrIfProtocol, false, kSMProtocolOstrela, 0, 7),
      mNetworkAddress(kPIDDerozudDeviceIPAddress, false, 0u, 0u, 0xFFFFFFFFu),
      mMachineControl(kPIDMachineControl, false, 0, 0, 6),
      mExtDevEnable(kPIDExtDevEnable, false, true),
      mTimecode(kPIDSerialPortTimecodeMode, false, kDefaultTimecode, 1, 7) {
    mName = "CSrcMachineConfig";
    if (!mOwnRegistry) return;
    // Plain entries change only the parameter; feature entries reach setAbs.
    mOwnRegistry->registerObj(mDID, &mPhysicalIf, this);
    mOwnRegistry->registerObj(mDID, &mControlDelay, this);
    for (CParam* param : std::initializer_list<CParam*>{&mDeviceName, &mProtocol, &mNetworkAddress, &mExtDevEnable,
                                                        &mMachineControl, &mTimecode})
        mOwnRegistry->registerFeatureObj(mDID, param, this);
}

CSrcMachineConfig::~CSrcMachineConfig() {
    if (mOwnRegistry)
        for (uint16_t pid : kOwnPIDs) mOwnRegistry->unregisterObj(pid, mDID);
}

bool CSrcMachineConfig::isMachineDefined() const {
    if (mDeviceName.get().empty()) return false;
    const int16_t protocol = mProtocol.get();
    if (protocol == kSMProtocolDeroZud || protocol == kSMProtocolAmpEthernet) return mNetworkAddress.get() != 0;
    if (impliesSerial(protocol)) return getSerialPortNum() != -1;
    return mMachineControl.get() == kModeDefinedInternally;
}

void CSrcMachineConfig::resetOwnParams() {
    mDeviceName.setValueLocked(mDeviceName.getFactoryDefault());
    for (CParamState* param : {&mPhysicalIf, &mProtocol, &mMachineControl, &mTimecode})
        store(*param, param->getFactoryDefault());
    store(mControlDelay, mControlDelay.getFactoryDefault());
    store(mNetworkAddress, mNetworkAddress.getFactoryDefault());
    store(mExtDevEnable, true);
}

void CSrcMachineConfig::resetToDefaults() {
    resetOwnParams();
    assignPort();
}

void CSrcMachineConfig::assignPort() {
    if (mPhysicalIf.get() != kPhysicalIfSerial) return;
    if (isMachineDefined()) {
        CSerialBusDevice::assignPort();
    } else if (getSerialPortNum() != -1) {
        // The listener comes back here with -1 and releases the channel.
        mPortNum.setValueNotify(-1);
    } else {
        CSerialBusDevice::assignPort();
    }
}

void CSrcMachineConfig::send(int16_t action, bool value, const char* failure) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, mMachine, 0);
    msg.mCustomData = this;
    msg.mCustomDataType = kCustomDataConfig;
    msg.mArg[1] = value ? 1u : 0u;
    msg.mArgType = kMsgArgTypeBool;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    ResourceMgr* rm = ResourceMgr::instance();
    const uint32_t result = rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (failure && result != kIOCSuccess) std::cout << failure << mMachine << std::endl;
}

void CSrcMachineConfig::notifyMachineControl(bool partialLoad) {
    int16_t action = kActionDefined;
    if (!isMachineDefined()) {
        action = kActionUndefined;
        if (getSerialPortNum() != -1) mPortNum.setValueNotify(-1);
    }
    send(action, partialLoad, "ERROR CSrcMachineConfig::notifyMachineControl failed to notify logicalSrcMachine ");
}

void CSrcMachineConfig::notifyMachineControlClosePort(bool partialLoad) {
    send(kActionUndefined, partialLoad,
         "ERROR CSrcMachineConfig::notifyMachineControlClosePort failed to notify logicalSrcMachine ");
}

void CSrcMachineConfig::setExtDevEnable(bool enable, uint16_t surface) {
    CFrameMsg ask;
    ask.mOpType = kIOCOpTypeOpActionCustom;
    ask.mCustomAction = kActionIsMachineHeld;
    ask.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
    ask.mArg[0] = mMachine;
    ask.mArgType = kMsgArgTypeRequest;
    ask.mCPID = int16_t(surface);
    ask.mLogicalSenderDID = CDeviceID();
    ask.mSenderDID = mDID;
    ask.mResolveTarget = 1;
    ResourceMgr* rm = ResourceMgr::instance();
    // Only a machine that machine control confirms may change its enable.
    if (!rm || rm->deliver(ask) != kIOCSuccess || ask.mArgType != kMsgArgTypeBool || (ask.mArg[1] & 0xFFu) == 0)
        return;
    store(mExtDevEnable, enable);
    send(kActionExtDevEnable, enable, nullptr);
}

uint16_t CSrcMachineConfig::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->mPID) {
        case kPIDDeviceName: {
            uint16_t result = 0;
            {
                CSyncGuard guard(mMutex, INFINITE);
                result = mDeviceName.setAbs(setData);
                if (mDeviceName.get().empty()) resetOwnParams();
            }
            // The reset's port assignment and the notice run unlocked: they
            // deliver, and the answers may come back here.
            if (mDeviceName.get().empty()) assignPort();
            notifyMachineControl(false);
            return result;
        }
        case kPIDVtrIfProtocol: {
            const uint16_t result = mProtocol.setAbs(setData);
            const int16_t protocol = mProtocol.get();
            if (impliesNetwork(protocol)) {
                store(mPhysicalIf, int16_t(kPhysicalIfNetwork));
                if (getSerialPortNum() != -1) {
                    // Past the listener: the override would see a network
                    // machine and keep the channel.
                    mListener.setSuppressed(true);
                    mPortNum.setValueNotify(-1);
                    mListener.setSuppressed(false);
                    CSerialBusDevice::assignPort();
                    notifyMachineControl(false);
                }
            } else if (impliesSerial(protocol)) {
                store(mPhysicalIf, int16_t(kPhysicalIfSerial));
                if (mNetworkAddress.get() != 0) {
                    store(mNetworkAddress, 0u);
                    notifyMachineControl(false);
                }
            }
            return result;
        }
        case kPIDDerozudDeviceIPAddress: {
            const uint16_t result = mNetworkAddress.setAbs(setData);
            notifyMachineControl(false);
            return result;
        }
        case kPIDSerialPortTimecodeMode: {
            const uint16_t result = mTimecode.setAbs(setData);
            notifyMachineControl(false);
            return result;
        }
        case kPIDMachineControl: return mMachineControl.setAbs(setData);
        case kPIDDveControlDelay: return mControlDelay.setAbs(setData);
        case kPIDExtDevEnable: setExtDevEnable(setData->getBool(), setData->mControlPoint); return 0;
        default: return 0;
    }
}

uint32_t CSrcMachineConfig::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister: return processRegister(msg);
        case kIOCOpTypeGetParamValue:
            if (msg.mPID != kPIDMachineControl) {
                msg.mHandlerStatus = 1;
                return kIOCSuccess;
            }
            // Only a machine set up by the automation takes a proposed mode.
            if (isDerozudSetUp() && msg.mArgType == kMsgArgTypeQuery) store(mMachineControl, int16_t(msg.mArg[1]));
            msg.mArg[0] = uint32_t(mMachineControl.get());
            msg.mArgType = kMsgArgTypeRequest;
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        case kIOCOpTypeOpActionCustom:
            switch (msg.mCustomAction) {
                case 0: notifyMachineControl(isPartialLoadInProgress()); return kIOCSuccess;
                case 1: notifyMachineControlClosePort(isPartialLoadInProgress()); return kIOCSuccess;
                case 2: mPortNum.setValueNotify(-1); return kIOCSuccess;
                case 3:
                    mDeviceName.setValueLocked(msg.mText);
                    store(mControlDelay, uint16_t(msg.mArg[3]));
                    store(mNetworkAddress, msg.mArg[1]);
                    store(mPhysicalIf, int16_t(kPhysicalIfNetwork));
                    store(mMachineControl, int16_t(3));
                    store(mProtocol, int16_t(kSMProtocolDeroZud));
                    mDerozudSetUp.store(true, std::memory_order_release);
                    notifyMachineControl(false);
                    return kIOCSuccess;
                default: return kIOCOpTypeNotSupported;
            }
        default: return framemsg::reportUnsupportedOpType(getName());
    }
}

void CSrcMachineConfig::writeXml(CNVXmlNodeRef element) {
    saveParamNode(element, mDeviceName);
    writeInt16ParamXML(element, mPhysicalIf);
    writeInt16ParamXML(element, mMachineControl);
    writeUInt16ParamXML(element, mControlDelay);
    writeInt16ParamXML(element, mProtocol);
    writeUInt32ParamXML(element, mNetworkAddress);
    writeBoolParamXML(element, mExtDevEnable);
    writeInt16ParamXML(element, mPortNum);
    writeInt16ParamXML(element, mTimecode);
    mSerialPortParams.setIDText("1");
    xmlBeginObject(element, mSerialPortParams);
}

void CSrcMachineConfig::readXml(CNVXmlNodeRef element) {
    mListener.setSuppressed(true);
    if (getSerialPortNum() != -1) {
        mPortNum.setValueNotify(-1);
        CSerialBusDevice::assignPort();
    }
    loadParamNode(element, mDeviceName);
    readInt16ParamXML(element, mPhysicalIf);
    readInt16ParamXML(element, mMachineControl);
    readUInt16ParamXML(element, mControlDelay);
    readInt16ParamXML(element, mProtocol);
    readUInt32ParamXML(element, mNetworkAddress);
    readBoolParamXML(element, mExtDevEnable);
    readInt16ParamXML(element, mPortNum);
    readInt16ParamXML(element, mTimecode);
    mSerialPortParams.setIDText("1");
    xmlFindObject(element, mSerialPortParams);
    const bool partial = gNVLoadMode != 1;
    sPartialLoad.store(partial, std::memory_order_release);
    if (!isMachineDefined()) resetToDefaults();
    if (mPhysicalIf.get() == kPhysicalIfSerial) assignPort();
    notifyMachineControl(partial);
    sPartialLoad.store(false, std::memory_order_release);
    mListener.setSuppressed(false);
}
