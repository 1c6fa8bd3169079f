// The peripheral bus feature: the eight peripheral-bus devices, which decide
// what to send, and the eight protocol tasks of UART channels 2 to 9, which
// send it. It attaches devices to channels as the device configurations
// say, opens and closes the ports through the serial channel table, wakes
// the open ports' tasks once per field and offers a test page that
// switches the serial traffic trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/cpi/FrFeature.h"

class CFrFeaturePBus2;
class CSerialPortSettings;
class PBus2Protocol;

// What the bus reaches outside itself: the serial channel table, the
// resource manager's device-to-configuration map and its delivery, unless
// a test installs its own.
class CPeripheralBusLinks {
public:
    virtual ~CPeripheralBusLinks() = default;
    // kDIDExternalIF (10, port) onto the channel with the settings; the
    // table answers with an open request.
    virtual bool assignExternalIF(int port, int32_t channel, CSerialPortSettings* settings);
    // Its release, which leads to a close request.
    virtual bool releaseExternalIF(int port);
    // Configuration -> device index, device index -> configuration (-1 none).
    virtual int deviceOfConfig(int config);
    virtual int configOfDevice(int device);
    virtual uint32_t deliver(CFrameMsg& msg);
};

class CFrFeaturePeripheralBus : public CFrFeatureContainer {
public:
    static constexpr int kNumDevices = 8;
    static constexpr int kNumPorts = 8;
    static constexpr int16_t kActionOpen = 0;
    static constexpr int16_t kActionClose = 1;
    static constexpr int16_t kActionPortClosed = 2;

    CFrFeaturePeripheralBus(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeaturePeripheralBus() override;
    CFrFeaturePeripheralBus(const CFrFeaturePeripheralBus&) = delete;
    CFrFeaturePeripheralBus& operator=(const CFrFeaturePeripheralBus&) = delete;

    // Null: the serial channel table and the resource manager again.
    static void setLinks(CPeripheralBusLinks* links);

    // Tier values 1 to 8 are devices 0 to 7.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3 to 7 as any container; custom action 0 opens and 1 closes a port
    // as the channel table asks; other actions answer 1; anything else is
    // refused (0).
    uint32_t processMsg(CFrameMsg& msg) override;
    // The serial traffic trace's page.
    bool runFeatureTests(CConsoleIO& console) override;

    // Device d (0 to 7) onto the channel (2 to 9; -1 leaves it unattached)
    // with the address and the channel's line settings; configuration -1
    // unassigns it. A port left without devices is released. False for a
    // device or channel out of range.
    bool assignPBus2Device(int device, int config, int32_t channel, int16_t address,
                           CSerialPortSettings* settings);
    // The device mapped to the configuration, as assignPBus2Device.
    bool updateDeviceConfig(int config, int32_t channel, int16_t address, CSerialPortSettings* settings);
    // The device mapped to the configuration takes the address; false when
    // none is mapped or the address is above 23.
    bool setDeviceAddress(int config, int16_t address);
    // The open request's and the close request's work.
    bool openPort(CSerialPortSettings* settings, int32_t channel, int port);
    bool closePort(int port);
    // Once per field: wakes every task whose port is open.
    void pulseRunEvents();
    // The teardown: every task stopped, every port let go (the line
    // settings they read go with the configuration), no device attached.
    void closeAllPorts();

    CFrFeaturePBus2* getDevice(int device) const;
    PBus2Protocol* getProtocol(int port) const;

    // Stores the word of device 0 to 7; false outside that range.
    bool setDeviceWord(int device, uint16_t word);
    uint16_t getDeviceWord(int device) const { return device >= 0 && device < kNumDevices ? mDeviceWords[device] : 0; }

    // Values of a device 0 to 7 by item 0 to 15: what was last set.
    // Outside the range: 0, and a set is refused.
    static constexpr int kNumItems = 16;
    uint32_t getValue(uint32_t device, uint32_t item) const;
    bool setValue(uint32_t device, uint32_t item, uint32_t value, uint32_t mode);

    // Where device 0 to 7 hangs: the channel of its task (-1 none), its
    // bus address and the line settings it was assigned with.
    struct Attachment {
        int32_t channel;
        int16_t address;
        CSerialPortSettings* settings;
    };
    Attachment getAttachment(int device) const;

    // The configuration device (-1 none) that suite 0 or 1's profile device
    // 0 to 7 stands for, as its profile last told; k itself until then.
    // Out-of-range suites and devices are ignored (and answer -1).
    void setSuiteMapping(int suite, int k, int m);
    int getSuiteMapping(int suite, int k) const;

private:
    // The port index left without devices, or -1.
    int detachDevice(int device);

    std::recursive_mutex mLock;
    std::unique_ptr<CFrFeaturePBus2> mDevices[kNumDevices];
    std::unique_ptr<PBus2Protocol> mTasks[kNumPorts];
    CIOCMailBox* mChildren[kNumDevices + 1] = {};
    std::atomic<CSerialPortSettings*> mSettings[kNumDevices] = {};
    std::atomic<int32_t> mSuiteMapping[2][kNumDevices] = {{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}},
                                                          {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}};
    uint16_t mDeviceWords[kNumDevices] = {};
    uint32_t mValues[kNumDevices][kNumItems] = {};
};
