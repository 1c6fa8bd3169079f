// The network host settings of a device interface that talks to its
// equipment over the network. The owner embeds one, constructs it with its
// own device identifier and saves and loads it with its own state; the
// parameter is not registered, so the owner decides who may set it.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CMutex;

class CHostParams : public CFrFeatureXmlBase {
public:
    // The second argument is not used.
    CHostParams(const CDeviceID& did, ObjMap* unused);
    ~CHostParams() override;
    CHostParams(const CHostParams&) = delete;
    CHostParams& operator=(const CHostParams&) = delete;

    CParamUInt32& getHostIpAddressLocalParam() { return mHostIpAddressLocal; }
    uint32_t getHostIpAddressLocal() const { return mHostIpAddressLocal.get(); }

    // Nothing while the address is the default 1; an absent element loads 1.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamUInt32 mHostIpAddressLocal;
    // Created for the object; none of its operations takes it.
    std::unique_ptr<CMutex> mMutex;
};
