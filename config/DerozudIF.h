// The settings of a connection to an automation system: one per logical
// source machine (addressed by the machine's identifier) and one for the
// system as a whole. Held, served and stored only.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"

class CDerozudIF : public CFrFeatureXmlBase {
public:
    // did: kDIDMachine (2, n, 0) for machine n, the "none" identifier for
    // the system-wide one (which registers nothing).
    CDerozudIF(const CDeviceID& did, ObjMap* registry);
    ~CDerozudIF() override;

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;

    uint16_t getMachineNumber() const { return mMachine; }
    CParamUInt32& getDeviceIPAddressParam() { return mDeviceIPAddress; }
    CParamString& getChannelNameParam() { return mChannelName; }
    CParamBool& getExtDevEnableParam() { return mExtDevEnable; }
    CParamUInt16& getControlDelayParam() { return mControlDelay; }
    CParamUInt16& getDeviceStatusParam() { return mDeviceStatus; }

    // The address, the channel name and the delay; the enable and the
    // status are not stored.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    uint16_t mMachine;
    ObjMap* mOwnRegistry;
    CMutex mMutex;
    CParamUInt32 mDeviceIPAddress;
    CParamString mChannelName;
    CParamUInt16 mDeviceStatus;
    CParamBool mExtDevEnable;
    CParamUInt16 mControlDelay;
};
