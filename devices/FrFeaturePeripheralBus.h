// The P-Bus II peripheral bus feature (eight devices).
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"

class CSerialPortSettings;

class CFrFeaturePeripheralBus : public CFrFeatureBase {
public:
    CFrFeaturePeripheralBus(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeaturePeripheralBus() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    static constexpr int kNumDevices = 8;
    // Once per field: pulses the event of every active device (none is
    // active until the devices exist).
    void wakeActiveDevices() {}
    // Stores the word of device 0 to 7; false outside that range.
    bool setDeviceWord(int device, uint16_t word);
    uint16_t getDeviceWord(int device) const { return device >= 0 && device < kNumDevices ? mDeviceWords[device] : 0; }

    // Values of a device 0 to 7 by item 0 to 15; no protocol sends them yet,
    // so a value is what was last set. Outside the range: 0, and a set is
    // refused.
    static constexpr int kNumItems = 16;
    uint32_t getValue(uint32_t device, uint32_t item) const;
    bool setValue(uint32_t device, uint32_t item, uint32_t value, uint32_t mode);

    // Where device 0 to 7 hangs for the bus protocol: its serial channel
    // (-1 detached), bus address and the channel's line settings (none
    // outside channels 2 to 9). Out-of-range devices are ignored.
    struct Attachment {
        int32_t channel;
        int16_t address;
        CSerialPortSettings* settings;
    };
    void attachDevice(int device, int32_t channel, int16_t address, CSerialPortSettings* settings);
    void setDeviceAddress(int device, int16_t address);
    Attachment getAttachment(int device) const;

    // The configuration device (-1 none) that suite 0 or 1's profile device
    // 0 to 7 stands for, as its profile last told; k itself until then.
    // Out-of-range suites and devices are ignored (and answer -1).
    void setSuiteMapping(int suite, int k, int m);
    int getSuiteMapping(int suite, int k) const;

private:
    std::atomic<int32_t> mSuiteMapping[2][kNumDevices] = {{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}},
                                                          {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}};
    std::atomic<int32_t> mChannel[kNumDevices] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}};
    std::atomic<int16_t> mAddress[kNumDevices] = {};
    std::atomic<CSerialPortSettings*> mSettings[kNumDevices] = {};
    uint16_t mDeviceWords[kNumDevices] = {};
    uint32_t mValues[kNumDevices][kNumItems] = {};
};
