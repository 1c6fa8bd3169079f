/*
 * Holds the state of eight bus devices in fixed arrays: where each hangs, its word, its sixteen
 * values and two suite mapping tables. Each accessor checks its indexes first, so a setter drops a
 * bad index and a getter answers a fallback. Messages take a separate path: deliver hands
 * processMsg to the router as a callback, and only registration is accepted there.
 */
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

void CFrFeaturePeripheralBus::attachDevice(int device, int32_t channel, int16_t address,
                                           CSerialPortSettings* settings) {
    if (device < 0 || device >= kNumDevices) return;
    // Line settings are kept for channels 2 to 9 only: channel 10 stores null even when the caller
    // passes settings.
    const bool uart = channel >= 2 && channel <= 9;
    mSettings[device].store(uart ? settings : nullptr, std::memory_order_release);
    mAddress[device].store(address, std::memory_order_release);
    // The channel is stored last, and getAttachment loads it first, so a reader that sees the new
    // channel also sees the address and settings stored before it. Any negative channel becomes
    // -1.
    mChannel[device].store(channel < 0 ? -1 : channel, std::memory_order_release);
}

void CFrFeaturePeripheralBus::setDeviceAddress(int device, int16_t address) {
    if (device >= 0 && device < kNumDevices) mAddress[device].store(address, std::memory_order_release);
}

CFrFeaturePeripheralBus::Attachment CFrFeaturePeripheralBus::getAttachment(int device) const {
    if (device < 0 || device >= kNumDevices) return {-1, 0, nullptr};
    return {mChannel[device].load(std::memory_order_acquire), mAddress[device].load(std::memory_order_acquire),
            mSettings[device].load(std::memory_order_acquire)};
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

void CFrFeaturePeripheralBus::setSuiteMapping(int suite, int k, int m) {
    if (suite < 0 || suite > 1 || k < 0 || k >= kNumDevices) return;
    // The value is stored unchecked, so -1 for none passes through.
    mSuiteMapping[suite][k].store(m, std::memory_order_relaxed);
}

int CFrFeaturePeripheralBus::getSuiteMapping(int suite, int k) const {
    if (suite < 0 || suite > 1 || k < 0 || k >= kNumDevices) return -1;
    return mSuiteMapping[suite][k].load(std::memory_order_relaxed);
}
