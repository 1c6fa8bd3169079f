// What the operator configures for one P-Bus II peripheral device: its
// name, bus address, serial channel, control delay and the names of its 16
// triggers. Address and channel go to the resource manager as they change;
// before the resource manager is ready a channel change is only remembered,
// and the system start or the end of a load carries it out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "config/NotifyingParams.h"

class CSystemConfig;

class CPBus2DeviceConfig : public CFrFeatureXmlBase {
public:
    static constexpr int kNumTriggers = 16;
    // Custom actions: read name and address from a text stream; leave the
    // channel.
    static constexpr int16_t kActionReadText = 0;
    static constexpr int16_t kActionReleasePort = 2;

    // owner: whose P-Bus II port settings the channel's are.
    CPBus2DeviceConfig(const CDeviceID& did, const CFrameID& fid, uint32_t deviceNumber, ObjMap& registry,
                       CSystemConfig* owner);
    ~CPBus2DeviceConfig() override;
    CPBus2DeviceConfig(const CPBus2DeviceConfig&) = delete;
    CPBus2DeviceConfig& operator=(const CPBus2DeviceConfig&) = delete;

    // Nothing before the resource manager is IOC-ready (the pending flag
    // stays); then the channel, address and that channel's settings.
    void assignPort();
    // The system start: enable, then the remembered assignment.
    void startPBus2Device();
    // Makes the device assignable; a refusal is reported.
    void enable();

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    // Values arrive without reports; the configuration assigns afterwards.
    void readXml(CNVXmlNodeRef element) override;

    uint16_t getAddress() const { return uint16_t(mAddress.get()); }
    int16_t getPort() const { return mPort.get(); }
    bool isPending() const { return mPending.load(std::memory_order_acquire); }
    CNotifyingStringParam& getNameParam() { return mDeviceName; }
    CParamUInt16& getControlDelayParam() { return mControlDelay; }
    CNotifyingInt16Param& getAddressParam() { return mAddress; }
    CNotifyingInt16Param& getPortParam() { return mPort; }
    CParamString& getTriggerNameParam(int trigger) { return *mTriggers[trigger - 1]; }

private:
    class CListener : public CNotifyListener {
    public:
        explicit CListener(CPBus2DeviceConfig& owner) : mOwner(owner) {}
        void paramNotify(uint16_t pid) override;

    private:
        CPBus2DeviceConfig& mOwner;
    };
    uint32_t readFromText(CFrameMsg& msg);

    CListener mListener{*this};
    CNotifyingStringParam mDeviceName;
    CParamUInt16 mControlDelay;
    CNotifyingInt16Param mAddress;
    CNotifyingInt16Param mPort;
    std::unique_ptr<CParamString> mTriggers[kNumTriggers];
    uint32_t mDeviceNumber;
    std::atomic<bool> mPending{true};
    ObjMap& mRegistry;
    CSystemConfig* mOwner;
};
