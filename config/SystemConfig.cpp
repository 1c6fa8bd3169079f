#include "config/SystemConfig.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"

CDeviceID CSystemConfig::deviceID() { return CDeviceID(kDIDSystemConfig, 0, 0); }

CSystemConfig::CSystemConfig(const CFrameID& fid)
    : CFrFeatureContainer(deviceID(), fid), mFrameName(kPIDFrameName, false, "N/A") {
    mName = "CSystemConfig";
    mObjMap.registerObj(mDID, &mFrameName, this);
    for (uint16_t n = 1; n <= CSources::kNumSources; ++n) mSources[n - 1].reset(new CSources(n));
    for (uint16_t n = 1; n <= CMappedOutput::kNumOutputs; ++n) mMappedOutputs[n - 1] = CMappedOutput(n);
    for (int8_t& channel : mAuxBusDveChannel) channel = -1;
    for (CMatchDefSource& source : mMatchDefSources) source.bindOptions(&mSystemOptions);
    mSystemOptions.registerParams(mObjMap, mDID);
}

CSystemConfig::~CSystemConfig() { mObjMap.unregisterObj(kPIDFrameName, mDID); }

uint32_t CSystemConfig::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeSetParam) return setParamValue(msg);
    if (msg.mOpType == kIOCOpTypeGetParamObject) {
        // No source has machine control yet, so no gang status asks its
        // machine first.
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    }
    return framemsg::reportUnsupportedOpType("CSystemConfig");
}

CMatchDefSource* CSystemConfig::getMatchDefSource(int index) {
    return index >= 0 && index < kNumMatchDefs ? &mMatchDefSources[index] : nullptr;
}

CSetDefConfig* CSystemConfig::getSetDefConfig(int index) {
    return index >= 0 && index < kNumSetDefs ? &mSetDefConfigs[index] : nullptr;
}

void CSystemConfig::registerMatchDef(int index, CFrFeatureMatchDef* matchDef) {
    if (index >= 0 && index < kNumMatchDefs) mMatchDefs[index] = matchDef;
}

void CSystemConfig::registerSetDef(int index, CFrFeatureSetDef* setDef) {
    if (index >= 0 && index < kNumSetDefs) mSetDefs[index] = setDef;
}

CFrFeatureMatchDef* CSystemConfig::getMatchDef(int index) const {
    return index >= 0 && index < kNumMatchDefs ? mMatchDefs[index] : nullptr;
}

CFrFeatureSetDef* CSystemConfig::getSetDef(int index) const {
    return index >= 0 && index < kNumSetDefs ? mSetDefs[index] : nullptr;
}

CSources* CSystemConfig::getSource(uint32_t source) {
    if (source < 1 || source > CSources::kNumSources) source = xptbus::kNoSource;
    return mSources[source - 1].get();
}

CMappedOutput* CSystemConfig::getMappedOutput(uint32_t output) {
    if (output < 1 || output > CMappedOutput::kNumOutputs) output = 1;
    return &mMappedOutputs[output - 1];
}

uint32_t CSystemConfig::walkAuxBusOutputs(uint32_t auxBus, bool sideA, uint32_t suite) const {
    for (const CMappedOutput& mapped : mMappedOutputs) {
        const int16_t origin = mapped.getOutputOrigin();
        if (origin != CMappedOutput::kOutputAuxBus && origin != CMappedOutput::kOutputAuxBusPair) continue;
        if (mapped.getOriginSuite() != suite || uint32_t(mapped.getOriginValue()) != auxBus) continue;
        if (mapped.isSideA() == sideA) return mapped.getOutputNumber();
    }
    return 0;
}

// Rare (after a change of the mapping); the mutex keeps two builders from
// interleaving their stores.
void CSystemConfig::buildAuxBusOutputIndex(uint32_t generation) {
    std::lock_guard<std::mutex> lock(mAuxBusOutputsMutex);
    if (mAuxBusOutputsGeneration.load(std::memory_order_acquire) == generation) return;
    uint8_t index[kIndexedSuites][kIndexedAuxBuses][2] = {};
    for (const CMappedOutput& mapped : mMappedOutputs) {
        const int16_t origin = mapped.getOutputOrigin();
        if (origin != CMappedOutput::kOutputAuxBus && origin != CMappedOutput::kOutputAuxBusPair) continue;
        const uint32_t suite = mapped.getOriginSuite();
        const uint32_t bus = uint32_t(mapped.getOriginValue());
        if (suite >= kIndexedSuites || bus >= kIndexedAuxBuses) continue;
        uint8_t& entry = index[suite][bus][mapped.isSideA() ? 1 : 0];
        if (entry == 0) entry = uint8_t(mapped.getOutputNumber());
    }
    for (uint32_t suite = 0; suite < kIndexedSuites; ++suite)
        for (uint32_t bus = 0; bus < kIndexedAuxBuses; ++bus)
            for (int side = 0; side < 2; ++side)
                mAuxBusOutputs[suite][bus][side].store(index[suite][bus][side], std::memory_order_relaxed);
    mAuxBusOutputsGeneration.store(generation, std::memory_order_release);
}

uint32_t CSystemConfig::findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite) {
    if (suite >= kIndexedSuites || auxBus >= kIndexedAuxBuses) return walkAuxBusOutputs(auxBus, sideA, suite);
    const uint32_t generation = CMappedOutput::getGeneration();
    if (mAuxBusOutputsGeneration.load(std::memory_order_acquire) != generation) buildAuxBusOutputIndex(generation);
    return mAuxBusOutputs[suite][auxBus][sideA ? 1 : 0].load(std::memory_order_relaxed);
}

bool CSystemConfig::isAuxBusFeedingDve(int32_t auxBus, uint32_t& dve, uint32_t& channel) const {
    if (auxBus < 0 || auxBus >= kNumAuxBuses || mAuxBusDveChannel[auxBus] < 0) return false;
    dve = 0;
    channel = uint32_t(mAuxBusDveChannel[auxBus]);
    return true;
}

void CSystemConfig::setAuxBusFeedingDve(int32_t auxBus, int channel) {
    if (auxBus < 0 || auxBus >= kNumAuxBuses) return;
    mAuxBusDveChannel[auxBus] = channel == 0 || channel == 1 ? int8_t(channel) : int8_t(-1);
}

uint32_t CSystemConfig::getConnectInfo(uint32_t ipAddress) const {
    const auto entry = mConnectInfo.find(ipAddress);
    return entry == mConnectInfo.end() ? kDefaultConnectInfo : entry->second;
}

CPBus2DeviceConfig* CSystemConfig::getPBus2DeviceConfig(int index) {
    return index >= 2 && index < 2 + kNumPBus2Devices ? &mPBus2Devices[index - 2] : nullptr;
}

uint16_t CSystemConfig::getPBus2DeviceValueA(int index) const {
    return index >= 0 && index < kNumPBus2Devices ? mPBus2Devices[index].getValueA() : 0;
}

uint16_t CSystemConfig::getPBus2DeviceValueB(int index) const {
    return index >= 0 && index < kNumPBus2Devices ? mPBus2Devices[index].getValueB() : 0xFFFF;
}
