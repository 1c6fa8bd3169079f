#include "config/PBus2DeviceConfig.h"

#include <iostream>
#include <istream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVTextFile.h"

namespace {

constexpr uint16_t kEnable = 1;
constexpr uint16_t kOwnPIDs[] = {kPIDPBus2DeviceName, kPIDDveControlDelay, kPIDPBus2DeviceAddress, kPIDSerialPortNum};

void line(const std::string& text) { std::cout << text << std::endl; }

}  // namespace

CPBus2DeviceConfig::CPBus2DeviceConfig(const CDeviceID& did, const CFrameID& fid, uint32_t deviceNumber,
                                       ObjMap& registry, CSystemConfig* owner)
    : CFrFeatureXmlBase(did, fid, "Pbus2DeviceConfig", ""),
      mDeviceName(&mListener, kPIDPBus2DeviceName, ""),
      mControlDelay(kPIDDveControlDelay, false, 0, 0, 300),
      mAddress(&mListener, kPIDPBus2DeviceAddress, int16_t(deviceNumber), 0, 23),
      mPort(&mListener, kPIDSerialPortNum, 2, -1, 13),
      mDeviceNumber(deviceNumber),
      mRegistry(registry),
      mOwner(owner) {
    mName = "CPBus2DeviceConfig";
    for (int n = 1; n <= kNumTriggers; ++n) {
        const std::string name = std::string(getPIDName(kPIDPBus2TriggerName)) + "_" + std::to_string(n);
        mTriggers[n - 1].reset(new CParamString(kPIDPBus2TriggerName, false, "", name.c_str()));
    }
    mRegistry.registerObj(mDID, &mDeviceName, this);
    mRegistry.registerObj(mDID, &mControlDelay, this);
    mRegistry.registerObj(mDID, &mAddress, this);
    mRegistry.registerObj(mDID, &mPort, this);
    for (int n = 1; n <= kNumTriggers; ++n)
        mRegistry.registerObj(CDeviceID::makePBus2ChildID(mDID, uint32_t(n - 1)), mTriggers[n - 1].get(), this);
}

CPBus2DeviceConfig::~CPBus2DeviceConfig() {
    for (uint16_t pid : kOwnPIDs) mRegistry.unregisterObj(pid, mDID);
    for (int n = 1; n <= kNumTriggers; ++n)
        mRegistry.unregisterObj(kPIDPBus2TriggerName, CDeviceID::makePBus2ChildID(mDID, uint32_t(n - 1)));
}

void CPBus2DeviceConfig::CListener::paramNotify(uint16_t pid) {
    switch (pid) {
        case kPIDPBus2DeviceAddress:
            // The bus takes an address at once, even in the middle of a load.
            if (ResourceMgr* rm = ResourceMgr::instance())
                rm->setPBus2Address(int(mOwner.mDeviceNumber), mOwner.mAddress.get());
            return;
        case kPIDSerialPortNum:
            if (isSuppressed())
                mOwner.mPending.store(true, std::memory_order_release);
            else
                mOwner.assignPort();
            return;
        default:
            return;
    }
}

void CPBus2DeviceConfig::assignPort() {
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm || !rm->isIOCReady()) return;
    mPending.store(false, std::memory_order_release);
    const int16_t port = mPort.get();
    CSerialPortParams* settings = mOwner ? mOwner->getPBus2PortParams(port) : nullptr;
    rm->assignPBus2Port(int(mDeviceNumber), port, mAddress.get(), settings);
}

void CPBus2DeviceConfig::startPBus2Device() {
    enable();
    if (isPending()) assignPort();
}

void CPBus2DeviceConfig::enable() {
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm || !rm->isIOCReady()) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetTDAssignability;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = mDID;
    msg.mLogicalSenderDID = CDeviceID();
    // The resource manager answers it itself.
    msg.mRouteLocal = 1;
    msg.mArg[0] = (uint32_t(kDIDPBus2Device) << 24) | (mDeviceNumber & 0xF);
    msg.mArg[1] = kEnable;
    msg.mArgType = 3;
    const uint32_t result = rm->deliver(msg);
    if (result != kIOCSuccess)
        line("ERROR: CPBus2DeviceConfig::enable() device " + std::to_string(mDeviceNumber) +
             " not made assignable, result " + std::to_string(result) + ".");
}

uint32_t CPBus2DeviceConfig::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CPBus2DeviceConfig::readFromText(CFrameMsg& msg) {
    // Both values are read before either is stored: a bad stream changes
    // nothing and is answered as a failure.
    if (!framemsg::hasStream(msg)) {
        line("ERROR: CPBus2DeviceConfig::processMsg() no text stream to read the device from.");
        return kIOCFail;
    }
    std::istream& in = framemsg::streamOf(msg);
    std::string name;
    long number = -1;
    const bool named = static_cast<bool>(readQuotedText(in, name));
    const bool numbered = named && static_cast<bool>(in >> number);
    if (!named || !numbered || number < 0 || number > 65535) {
        line("ERROR: CPBus2DeviceConfig::processMsg() device " + std::to_string(mDeviceNumber) +
             " not read: a quoted name and an address 0 to 65535 expected.");
        return kIOCFail;
    }
    mDeviceName.setValueLocked(name);
    mAddress.set(int16_t(number > 32767 ? 32767 : number));
    return kIOCSuccess;
}

uint32_t CPBus2DeviceConfig::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeOpActionCustom:
            if (msg.mCustomAction == kActionReadText) return readFromText(msg);
            if (msg.mCustomAction == kActionReleasePort) {
                mPort.setValueNotify(-1);
                return kIOCSuccess;
            }
            line("ERROR: CPBus2DeviceConfig::processMsg() Custom action called with un-supported action.");
            return kIOCOpTypeNotSupported;
        default:
            framemsg::reportUnsupportedOpType(getName());
            return kIOCFail;
    }
}

void CPBus2DeviceConfig::writeXml(CNVXmlNodeRef element) {
    saveParamNode(element, mDeviceName);
    writeUInt16ParamXML(element, mControlDelay);
    writeInt16ParamXML(element, mAddress);
    writeInt16ParamXML(element, mPort);
    for (auto& trigger : mTriggers) saveParamNode(element, *trigger);
}

void CPBus2DeviceConfig::readXml(CNVXmlNodeRef element) {
    mListener.setSuppressed(true);
    // A missing name element leaves the name.
    ParamBasicXML record;
    record.tag = "param";
    record.name = mDeviceName.getParamName();
    if (!element.isNull()) xmlReadParamNode(element, record);
    if (!record.node.isNull()) mDeviceName.setValueLocked(record.value);
    readUInt16ParamXML(element, mControlDelay);
    readInt16ParamXML(element, mAddress);
    readInt16ParamXML(element, mPort);
    for (auto& trigger : mTriggers) loadParamNode(element, *trigger);
    mListener.setSuppressed(false);
}
