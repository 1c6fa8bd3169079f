// The emergency-bypass settings: held, served to the panels through the
// configuration's registry and stored; nothing in the frame acts on them.
#pragma once

#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CMutex;

class CEmergencyBypass : public CFrFeatureXmlBase {
public:
    // The identifier its parameters answer under (kDIDEbsRouterSrcName 0).
    static CDeviceID registryID() { return CDeviceID((uint32_t(kDIDEbsRouterSrcName) << 24)); }

    CEmergencyBypass(const CDeviceID& did, ObjMap& registry);
    ~CEmergencyBypass() override;

    CParamBool& getEnabledParam() { return mEnabled; }
    CParamClock& getKey1MixRateParam() { return mKey1MixRate; }
    CParamString& getBkgdDestNameParam() { return mBkgdDestName; }
    CParamState& getVideoFrameRateParam() { return mVideoFrameRate; }

    // Eight parameters when not default; the frame rate is never stored.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamBool mKey1Direct;
    CParamBool mKey2Direct;
    CParamString mBkgdDestName;
    CParamString mKey1DestName;
    CParamString mKey2DestName;
    CParamClock mKey1MixRate;
    CParamClock mKey2MixRate;
    CParamBool mEnabled;
    // Created for the object; none of its operations takes it.
    std::unique_ptr<CMutex> mMutex;
    CParamState mVideoFrameRate;
};
