// The outside device behind one logical source machine (1 to 38): its name,
// protocol, interface, network address, timecode mode, control delay,
// machine-control mode and external-device enable, kept consistent with the
// serial port of the base. Every change to the machine's definition ends in
// a notice to the logical source machine, which reads the settings back
// through the pointer the notice carries, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "config/PeripheralSetup.h"
#include "frame/runtime/SyncObjects.h"

class CSrcMachineConfig : public CSrcMachineConfigBase {
public:
    enum ePhysicalIfType : int16_t { kPhysicalIfSerial = 0, kPhysicalIfNetwork = 1 };
    enum eSrcMachineProtocolType : int16_t {
        kSMProtocolOstrela = 0,
        kSMProtocolDeroZud = 1,
        kSMProtocolBVW = 2,
        kSMProtocolLouth = 3,
        kSMProtocolOdetics = 4,
        kSMProtocolAmpSerial = 5,
        kSMProtocolAmpEthernet = 6,
        kSMProtocolInternal = 7,
    };
    // Custom actions sent to the logical source machine.
    static constexpr int16_t kActionUndefined = 0;
    static constexpr int16_t kActionDefined = 1;
    static constexpr int16_t kActionExtDevEnable = 2;
    // Asked of machine control: is the machine held by its panel manager.
    static constexpr int16_t kActionIsMachineHeld = 26;
    // mCustomDataType of the configuration handed to the logical machine.
    static constexpr uint32_t kCustomDataConfig = 11;
    static constexpr int16_t kDefaultTimecode = 4;
    static constexpr int16_t kModeDefinedInternally = 5;

    // did: kDIDExternalIF (8, n); the registry may be null.
    CSrcMachineConfig(const CDeviceID& did, const CFrameID& fid, ObjMap* registry);
    ~CSrcMachineConfig() override;

    uint16_t setAbs(CPISetData* setData) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void assignPort() override;
    void setExtDevEnable(bool enable, uint16_t surface) override;

    // Action 1 when defined, else 0 (the port released first).
    void notifyMachineControl(bool partialLoad);
    // Action 0 whatever the settings.
    void notifyMachineControlClosePort(bool partialLoad);
    bool isMachineDefined() const;
    // Own parameters to their defaults (not the port or the line settings),
    // then assignPort.
    void resetToDefaults();

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // True only while a partial load of any machine is between its reads
    // and its notice.
    static bool isPartialLoadInProgress() { return sPartialLoad.load(std::memory_order_acquire); }

    // What machine control reads.
    uint16_t getMachineNumber() const { return mMachine; }
    std::string getDeviceName() const { return mDeviceName.get(); }
    int16_t getPhysicalIf() const { return mPhysicalIf.get(); }
    uint16_t getControlDelay() const { return mControlDelay.get(); }
    int16_t getProtocol() const { return mProtocol.get(); }
    uint32_t getNetworkAddress() const { return mNetworkAddress.get(); }
    int16_t getMachineControlMode() const { return mMachineControl.get(); }
    bool isExtDevEnabled() const { return mExtDevEnable.get(); }
    int16_t getTimecodeMode() const { return mTimecode.get(); }
    bool isDerozudSetUp() const { return mDerozudSetUp.load(std::memory_order_acquire); }

private:
    void send(int16_t action, bool value, const char* failure);
    void resetOwnParams();

    static std::atomic<bool> sPartialLoad;

    uint16_t mMachine;
    ObjMap* mOwnRegistry;
    CMutex mMutex;
    CParamString mDeviceName;
    CParamState mPhysicalIf;
    CParamUInt16 mControlDelay;
    CParamState mProtocol;
    CParamUInt32 mNetworkAddress;
    CParamState mMachineControl;
    CParamBool2 mExtDevEnable;
    CParamState mTimecode;
    std::atomic<bool> mDerozudSetUp{false};
};
