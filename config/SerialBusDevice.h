// The base of the device interfaces that talk over one of the frame's serial
// channels: the device's port number, its line settings and the started
// flag. A new port number goes to the resource manager at once, which moves
// the channel to the device (-1 releases it).
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "config/NotifyingParams.h"
#include "config/SerialPortParams.h"

class CSerialBusDevice : public CFrFeatureXmlBase {
public:
    // The custom action that takes the device off its channel.
    static constexpr int16_t kActionReleasePort = 2;

    // Time-outs in milliseconds (-1 without limit); the registry (may be
    // null) gets the port number and the line settings under did.
    CSerialBusDevice(const CDeviceID& did, const CFrameID& fid, const char* objectName, int32_t sendTimeout,
                     int32_t recvTimeout, int32_t txRxCtrlMode, int32_t duplexMode, ObjMap* registry,
                     int16_t defaultPort, int16_t defaultBaudrate, int16_t defaultParity, bool loopback,
                     bool serialReadOnly);
    ~CSerialBusDevice() override;
    CSerialBusDevice(const CSerialBusDevice&) = delete;
    CSerialBusDevice& operator=(const CSerialBusDevice&) = delete;

    // Marks the device started and assigns its port.
    virtual void startDevice();
    // The port number and the line settings back to their defaults, with no
    // assignment: the channel the device holds stays.
    virtual void resetSerialSettings();
    // Hands the port number and the line settings to the resource manager;
    // its answer is not used.
    virtual void assignPort();
    virtual CSerialPortParams& getSerialPortParams() { return mSerialPortParams; }

    uint32_t deliver(CFrameMsg& msg) override;
    // Register; custom action 2 releases the port (1), other actions 7
    // quietly; any other type reported, 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    CNotifyingInt16Param& getSerialPortNumParam() { return mPortNum; }
    int16_t getSerialPortNum() const { return mPortNum.get(); }
    bool isStarted() const { return mStarted.load(std::memory_order_acquire); }

protected:
    // Only the port number reports here.
    class CPortListener : public CNotifyListener {
    public:
        explicit CPortListener(CSerialBusDevice& owner) : mOwner(owner) {}
        void paramNotify(uint16_t pid) override;

    private:
        CSerialBusDevice& mOwner;
    };

    CPortListener mListener{*this};
    CNotifyingInt16Param mPortNum;
    CSerialPortParams mSerialPortParams;
    std::atomic<bool> mStarted{false};
    ObjMap* mRegistry;
};
