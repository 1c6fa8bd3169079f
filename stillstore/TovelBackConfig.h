// The still store's cache-back settings as the system configuration keeps
// them ("TovelBack", two of them, instance n under kDIDSystemConfig with
// bit 0 = n). Panels set and read the six; the frame itself does not
// consult them. They are stored in SysConfg.nv in their fixed order.
#pragma once

#include <memory>

#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"

class CTovelBackConfig : public CCacheBackConfigBase {
public:
    // Registers the six in the system configuration's registry under did.
    CTovelBackConfig(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CTovelBackConfig() override;
    CTovelBackConfig(const CTovelBackConfig&) = delete;
    CTovelBackConfig& operator=(const CTovelBackConfig&) = delete;

    // What the system configuration installs to make its two.
    static std::unique_ptr<CCacheBackConfigBase> make(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);

    // The six in order, each a "param" element where it differs from its
    // default; the cycles as a signed 16-bit value.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamUInt32& getRecorder() { return mRecorder; }
    CParamUInt32& getOutput() { return mOutput; }
    CParamUInt32& getAuxBus() { return mAuxBus; }
    // -1 to 999.
    CParamInt16& getCycles() { return mCycles; }
    CParamUInt32& getPlayer() { return mPlayer; }
    CParamUInt32& getInput() { return mInput; }

private:
    ObjMap& mRegistry;
    CParamUInt32 mRecorder;
    CParamUInt32 mOutput;
    CParamUInt32 mAuxBus;
    CParamInt16 mCycles;
    CParamUInt32 mPlayer;
    CParamUInt32 mInput;
};
