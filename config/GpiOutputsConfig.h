// The frame-wide settings of one GPI output (trigger name, pulse length, DVE
// control delay), stored with the system directory's entry for the output,
// which an operator's file puts back into the directory.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CGpiOutputsConfig : public CFrFeatureXmlBase {
public:
    static constexpr int kNumOutputs = 32;
    // The output's configuration identifier (kDIDSystemConfigForDevice of
    // kDIDGPIOut (output, 0)).
    static CDeviceID configID(uint32_t output);

    CGpiOutputsConfig(const CDeviceID& did, ObjMap& registry);

    uint32_t getDuration() const { return mDuration.get(); }
    void setDuration(uint32_t duration) { mDuration.set(duration); }
    CParamString& getTriggerNameParam() { return mTriggerName; }
    CParamUInt32& getDurationParam() { return mDuration; }
    CParamUInt16& getDveControlDelayParam() { return mDveControlDelay; }
    // The output's own identifier (kDIDGPIOut (output, 0)).
    CDeviceID getOutputID() const;

    // The three parameters when not default, then always the directory's
    // entry for the output.
    void writeXml(CNVXmlNodeRef element) override;
    // An operator's file (NV load mode 1) with an access map puts the entry
    // back; only access maps 1 to 9 are sent.
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamString mTriggerName;
    CParamUInt32 mDuration;
    CParamUInt16 mDveControlDelay;
};
