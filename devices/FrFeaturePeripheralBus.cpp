#include "devices/FrFeaturePeripheralBus.h"

CFrFeaturePeripheralBus::CFrFeaturePeripheralBus(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeaturePeripheralBus";
}

CFrFeaturePeripheralBus::~CFrFeaturePeripheralBus() = default;

uint32_t CFrFeaturePeripheralBus::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeaturePeripheralBus::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

bool CFrFeaturePeripheralBus::setDeviceWord(int device, uint16_t word) {
    if (device < 0 || device >= kNumDevices) return false;
    mDeviceWords[device] = word;
    return true;
}

uint32_t CFrFeaturePeripheralBus::getValue(uint32_t device, uint32_t item) const {
    return device < kNumDevices && item < kNumItems ? mValues[device][item] : 0;
}

bool CFrFeaturePeripheralBus::setValue(uint32_t device, uint32_t item, uint32_t value, uint32_t) {
    if (device >= kNumDevices || item >= kNumItems) return false;
    mValues[device][item] = value;
    return true;
}
