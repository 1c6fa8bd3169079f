// The configuration of one outside DVE on a serial line (DVE 0 and DVE 1):
// its name, type, connection type, timing delays and channel counts, and its
// port through the serial-bus base. It hands its type to the suites and tells
// the resource manager whether the DVE may be assigned: a DVE is enabled
// while it has a name and a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "config/NotifyingParams.h"
#include "config/SerialBusDevice.h"

class CMutex;

class CDveDevice : public CSerialBusDevice {
public:
    static constexpr int16_t kDveTypeNotControlled = 7;

    // did: kDIDExternalIF (1, n); the registry is the configuration's.
    CDveDevice(const CDeviceID& did, ObjMap* registry);
    ~CDveDevice() override;

    // DVE interface on := enable; once started, the state goes to the
    // resource manager (op 21 for kDIDDve (n, 0): 1 enabled, 2 not).
    void setEnable(bool enable);
    void updateEnable() { setEnable(isDeviceDefined()); }
    // An empty name also sets the port to -1.
    bool isDeviceDefined();
    // The started flag, then updateEnable (the port is not assigned here).
    void startDevice() override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    uint32_t getDveNumber() const { return mDveNumber; }
    int16_t getDveType() const { return mType.get(); }
    std::string getDeviceName() const { return mDeviceName.get(); }
    bool isDveIfOn() const { return mDveIfOn.get(); }

    CParamString& getDeviceNameParam() { return mDeviceName; }
    CParamState& getDveTypeParam() { return mType; }
    CParamUInt16& getEffectsSendDelayParam() { return mEffectsSendDelay; }

private:
    class CDveListener : public CNotifyListener {
    public:
        explicit CDveListener(CDveDevice& owner) : mOwner(owner) {}
        void paramNotify(uint16_t pid) override;

    private:
        CDveDevice& mOwner;
    };

    void passTypeToSuites();

    CDveListener mDveListener{*this};
    uint32_t mDveNumber;
    CNotifyingStringParam mDeviceName;
    CNotifyingStateParam mType;
    CNotifyingBoolParam mDveIfOn;
    CParamState mConnectionType;
    CParamUInt16 mControlDelay;
    CParamUInt16 mEffectsSendDelay;
    CParamUInt16 mVideoSelectionDelay;
    CParamUInt16 mCombiners;
    CParamUInt16 mLogicalChannels;
    CParamUInt16 mInputChannels;
    ObjMap* mOwnRegistry;
    // Created for the object; none of its operations takes it.
    std::unique_ptr<CMutex> mMutex;
};
