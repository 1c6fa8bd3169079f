// The settings of the frame's link to an outside router's control system:
// the protocol, the interface switch and the two addresses router control
// connects to (the secondary when the primary cannot be reached). Panels
// reach the addresses through the registry; the rest changes only by
// loading. It takes no messages.
#pragma once

#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "config/HostParams.h"

class CMutex;

class CRouterDevice : public CFrFeatureXmlBase {
public:
    // The protocol values; only the first names a known control system.
    enum eRouterIfProtocol : int16_t {
        kVendric = 0,
        kRouterProtocol1,
        kRouterProtocol2,
        kRouterProtocol3,
        kRouterProtocol4,
        kRouterProtocol5,
    };

    // The registry's entries for the two addresses.
    static CDeviceID primaryAddressID() { return CDeviceID(kDIDExternalIF, 5, 0); }
    static CDeviceID secondaryAddressID() { return CDeviceID(kDIDExternalIF, 5, 1); }

    // did: the set-up passes the "none" identifier.
    CRouterDevice(const CDeviceID& did, ObjMap& registry);
    ~CRouterDevice() override;
    CRouterDevice(const CRouterDevice&) = delete;
    CRouterDevice& operator=(const CRouterDevice&) = delete;

    // Copies taken under the string lock: a reader sees a whole address.
    std::string getPrimaryIPAddress() const { return mPrimary.get(); }
    std::string getSecondaryIPAddress() const { return mSecondary.get(); }

    CParamState& getProtocolParam() { return mProtocol; }
    CParamBool& getRouterIfOnParam() { return mRouterIfOn; }
    CParamString& getPrimaryIPAddressParam() { return mPrimary; }
    CParamString& getSecondaryIPAddressParam() { return mSecondary; }
    CHostParams& getHostParams() { return mHostParams; }

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamState mProtocol;
    CParamBool mRouterIfOn;
    CHostParams mHostParams;
    CParamString mPrimary;
    CParamString mSecondary;
    ObjMap& mRegistry;
    // Created for the object; none of its operations takes it.
    std::unique_ptr<CMutex> mMutex;
};
