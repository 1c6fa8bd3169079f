// The aux buses of the system configuration: for each bus, whether and
// through which DVE device and input channel it is routed, and per suite
// its name and whether it is used as a pair. The parameters are registered
// in the configuration's registry, where panels set and subscribe them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"

class ObjMap;

// One suite's view of an aux bus: its pair flag and its name.
class CAuxBusPerSuite : public CFrFeatureXmlBase {
public:
    CAuxBusPerSuite(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CAuxBusPerSuite() override;

    std::string getBusName() const { return mBusName.get(); }
    CParamString& getNameParam() { return mBusName; }
    CParamBool& getIsPairParam() { return mIsPair; }

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamBool mIsPair;
    CParamString mBusName;
    ObjMap& mRegistry;
};

class CAuxBus : public CFrFeatureXmlBase {
public:
    static constexpr int kNumAuxBuses = 49;
    static constexpr uint16_t kFirstTier = 147;

    CAuxBus(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CAuxBus() override;

    // Suite 0 or 1's name; another suite is reported and answers "".
    std::string getAuxBusName(int suite) const;
    // While the output type is 1: the DVE device and its input channel.
    bool getDveChannel(int32_t& dveIndex, int32_t& channel) const;
    CAuxBusPerSuite* getPerSuite(int suite) { return suite == 0 || suite == 1 ? mPerSuite[suite].get() : nullptr; }
    CParamState& getOutputTypeParam() { return mOutputType; }
    CParamState& getDveIndexParam() { return mDveIndex; }
    CParamState& getChannelParam() { return mChannel; }

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    CParamState mOutputType;
    CParamState mDveIndex;
    CParamState mChannel;
    CMutex mMutex;
    ObjMap& mRegistry;
    std::unique_ptr<CAuxBusPerSuite> mPerSuite[2];
};
