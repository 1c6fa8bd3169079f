// The system configuration, as far as the frame runtime uses it: the frame
// name parameter kPIDFrameName, set by a set-parameter message, and the
// system options.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/MappedOutput.h"
#include "config/Sources.h"

class CFrFeatureMatchDef;
class CMsgDeliveryIface;
class CFrFeatureSetDef;

// The configured scaler of one format-conversion channel: the partner
// channel it pairs with, the input code its hardware detects (written by the
// HAL's field routine, 0 until then) and the conversion table.
class CSetDefConfig {
public:
    // The channel index of the partner; -1 while none is configured.
    int getPairedSetDef() const { return mPartner.load(std::memory_order_relaxed); }
    void setPairedSetDef(int index) { mPartner.store(index, std::memory_order_relaxed); }
    uint16_t getDetectedInput() const { return mDetectedInput.load(std::memory_order_relaxed); }
    void setDetectedInput(uint16_t code) { mDetectedInput.store(code, std::memory_order_relaxed); }

    // The conversion mode of a line rate and format at a frame rate (50 or
    // other); may change the format, sets centerCut and input16x9.
    uint32_t computeConversionMode(int16_t lineRate, int16_t& format, uint32_t& centerCut, bool& input16x9,
                                   uint32_t frameRate) const;
    // At the frame rate the HAL keeps from the video standard.
    uint32_t computeConversionMode(int16_t lineRate, int16_t& format, uint32_t& centerCut, bool& input16x9) const;

private:
    std::atomic<int> mPartner{-1};
    std::atomic<uint16_t> mDetectedInput{0};
};

// The system options: the flag word, the P-Bus II option, the aspect
// ratio that the keyers are told, and the eight production crops that the
// keyers' transforms use in 4:3 and in 16:9.
class CSystemOptions : public CAppObj {
public:
    static constexpr int kNumProductionCrops = 8;
    // The crop PIDs in table order: 4:3 left, right, top, bottom, then the
    // same in 16:9.
    static const uint16_t kProductionCropPIDs[kNumProductionCrops];
    // The raster extents (0-7) and the crop defaults (8-15).
    static const float kProductionCropLimits[16];

    CSystemOptions();
    ~CSystemOptions() override;
    CSystemOptions(const CSystemOptions&) = delete;
    CSystemOptions& operator=(const CSystemOptions&) = delete;

    uint16_t getFlags() const { return mFlags; }
    // True: P-Bus II device indexes are used unchanged; false: they are
    // mapped through the first suite profile.
    bool isPBus2Unmapped() const { return mPBus2Unmapped; }
    // Tells every keyer of a suite the aspect ratio value; no keyer is
    // built yet, so only the value is kept.
    void notifyAspectRatioChange(int value) { mAspectRatio = value; }
    int getAspectRatio() const { return mAspectRatio; }
    // kPIDVideoFieldDominance: 1 or 2 for the field that switching waits
    // for in interlaced formats; anything else switches on every field.
    // Set from the panels' thread, read by the transform calculation.
    uint16_t getFieldDominance() const { return mFieldDominance.load(std::memory_order_relaxed); }
    void setFieldDominance(uint16_t dominance) { mFieldDominance.store(dominance, std::memory_order_relaxed); }
    // kPIDReferenceInputNumber and kPIDAnalyzerSourceInputNumber: the
    // sources of the crosspoint's reference and analyzer outputs, 1 to 96
    // (others refused). Only the values are kept so far.
    uint16_t getReferenceInputNumber() const { return mReferenceInput.load(std::memory_order_relaxed); }
    uint16_t getAnalyzerSourceInputNumber() const { return mAnalyzerInput.load(std::memory_order_relaxed); }
    bool setReferenceInputNumber(uint16_t input) { return storeInput(mReferenceInput, input); }
    bool setAnalyzerSourceInputNumber(uint16_t input) { return storeInput(mAnalyzerInput, input); }
    // kPIDVideoAspect (1): the system aspect that source aspects are
    // compared with.
    CParamState& getVideoAspectParam() { return mVideoAspect; }
    int16_t getVideoAspect() const { return mVideoAspect.get(); }

    // ---- production crops ----
    // Enters the eight crops in the registry under did, their sets coming
    // to this object; the destructor takes them out again.
    void registerParams(ObjMap& registry, const CDeviceID& did);
    // What the sends go through; the application gives its message router.
    // None: every send is reported as not delivered.
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router, std::memory_order_relaxed); }
    // The crop parameter of a crop PID; null for any other PID.
    CParamFloat* getProductionCropParam(uint16_t pid);
    // A crop's set applies to its parameter, and the value it then holds
    // goes to every keyer, changed or not. Other PIDs: nothing. Each
    // answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Neither is taken by a crop.
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    // Op 24 with the PID and the value to M/E 0 to 4, each failed delivery
    // reported; the keyers hand crop PIDs on to their transforms.
    void sendFloatToAllKeyers(uint16_t pid, float value);
    // All eight current crops in table order (after the options are loaded).
    void sendProductionCrops();

private:
    uint16_t applyCrop(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*));

    uint16_t mFlags = 0;
    std::atomic<uint16_t> mFieldDominance{0};
    static bool storeInput(std::atomic<uint16_t>& option, uint16_t input) {
        if (input < 1 || input > 96) return false;
        option.store(input, std::memory_order_relaxed);
        return true;
    }
    std::atomic<uint16_t> mReferenceInput{1};
    std::atomic<uint16_t> mAnalyzerInput{1};
    bool mPBus2Unmapped = true;
    int mAspectRatio = 0;
    CParamState mVideoAspect{kPIDVideoAspect, false, 1, 0, 2};
    std::unique_ptr<CParamFloat> mProductionCrops[kNumProductionCrops];
    ObjMap* mRegistry = nullptr;
    CDeviceID mRegisteredDID;
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};
};

// The configured match definition of one index: the scaler settings the
// hardware layer uses while the live match definition does not override
// them, the input mode it detected (1 to 6) and the scaler mode that a
// line rate and input format give on this system. Only what the live match
// definition asks of it is kept so far.
class CMatchDefSource {
public:
    // The input mode before the hardware layer reports one.
    static constexpr uint16_t kNoInputMode = 0;

    // The system options say whether the system is wide (kPIDVideoAspect 1);
    // none: not wide.
    void bindOptions(const CSystemOptions* options) { mOptions = options; }

    // Set by the hardware layer's field routine, read by the panel threads.
    void setInputMode(uint16_t mode) { mInputMode.store(mode, std::memory_order_relaxed); }
    uint16_t getInputMode() const { return mInputMode.load(std::memory_order_relaxed); }
    // kPIDMatchDefAutoEnable of the configured definition: the line rate
    // follows the detected input.
    void setAutoEnable(bool on) { mAutoEnable.store(on, std::memory_order_relaxed); }
    bool isAutoEnabled() const { return mAutoEnable.load(std::memory_order_relaxed); }

    // The scaler mode (0 to 6) for the line rate and input format; the input
    // format may be replaced and the centre-cut code (0, 1 or 2) is set.
    // frameRate: the current video standard's, as an integer.
    uint32_t getScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut, uint32_t frameRate) const;
    // The same with the frame rate the hardware layer last reported (60
    // before it reports one).
    uint32_t getScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut) const;

private:
    const CSystemOptions* mOptions = nullptr;
    std::atomic<uint16_t> mInputMode{kNoInputMode};
    std::atomic<bool> mAutoEnable{true};
};

// A P-Bus II device configuration and its two parameter values.
class CPBus2DeviceConfig {
public:
    uint16_t getValueA() const { return mValueA; }
    uint16_t getValueB() const { return mValueB; }
    void setValues(uint16_t a, uint16_t b) {
        mValueA = a;
        mValueB = b;
    }

private:
    uint16_t mValueA = 0;
    uint16_t mValueB = 0;
};

class CSystemConfig : public CFrFeatureContainer {
public:
    explicit CSystemConfig(const CFrameID& fid);
    ~CSystemConfig() override;

    // Registration (op type 1), set-parameter messages (op type 3) and
    // parameter-object queries (op type 5) through the registry; any other
    // op type is reported and refused.
    uint32_t processMsg(CFrameMsg& msg) override;
    // No children yet: a target below it is out of bounds.
    uint32_t deliver(CFrameMsg& msg) override {
        return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                          [this](CFrameMsg& m) { return processMsg(m); });
    }

    CParamString& getFrameNameParam() { return mFrameName; }

    static constexpr int kNumMatchDefs = 16;
    static constexpr int kNumSetDefs = 8;
    // Null outside 0 to 15 and 0 to 7.
    CMatchDefSource* getMatchDefSource(int index);
    CSetDefConfig* getSetDefConfig(int index);
    // The features bound to them, by index; out of range is ignored.
    void registerMatchDef(int index, CFrFeatureMatchDef* matchDef);
    void registerSetDef(int index, CFrFeatureSetDef* setDef);
    CFrFeatureMatchDef* getMatchDef(int index) const;
    CFrFeatureSetDef* getSetDef(int index) const;
    // The machine kind and unit of a source's configuration; no source has
    // a machine yet (0).
    uint16_t getSourceMachineKind(uint16_t) const { return 0; }
    uint16_t getSourceMachineUnit(uint16_t) const { return 0; }
    // Whether an aux bus (0 to 45) may take a source; no restriction is
    // configured yet.
    bool isAuxBusSourceAllowed(int32_t, uint32_t, uint32_t) const { return true; }
    // Whether aux bus 0 to 45 feeds a channel (0 or 1) of an external DVE,
    // with the DVE and the channel; none is configured to by default.
    bool isAuxBusFeedingDve(int32_t auxBus, uint32_t& dve, uint32_t& channel) const;
    // Aux bus 0 to 45 feeds DVE channel 0 or 1 of the first DVE; -1 none.
    void setAuxBusFeedingDve(int32_t auxBus, int channel);
    // Source 1 to 146; any other number gives source 136.
    CSources* getSource(uint32_t source);
    // Mapped output 1 to 54; any other number gives output 1.
    CMappedOutput* getMappedOutput(uint32_t output);
    // The first mapped output (in output order) that shows aux bus auxBus
    // (or the aux bus pair) of the suite on side A or on side B; 0 none.
    // Answered from an index that is built again after any mapped output
    // changed; the answer costs no walk and takes no lock otherwise.
    uint32_t findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite);

    // The connect information of a panel address: the work-buffer
    // designator its connection works under; an address without an entry
    // works under 1A.
    static constexpr uint32_t kDefaultConnectInfo = 2;
    uint32_t getConnectInfo(uint32_t ipAddress) const;
    void setConnectInfo(uint32_t ipAddress, uint32_t designator) { mConnectInfo[ipAddress] = designator; }
    // kPIDSuiteDefinitionChangeCount: raised whenever the panels are to
    // reload the suite definitions.
    uint16_t getSuiteDefinitionChangeCount() const { return mSuiteDefinitionChangeCount; }
    void bumpSuiteDefinitionChangeCount() { mSuiteDefinitionChangeCount = uint16_t(mSuiteDefinitionChangeCount + 1); }
    // The system-wide flag word.
    uint16_t getSystemFlags() const { return mSystemOptions.getFlags(); }
    CSystemOptions& getSystemOptions() { return mSystemOptions; }
    // The eight P-Bus II device configurations, numbered 2 to 9 (the UART
    // channels) here; null outside.
    static constexpr int kNumPBus2Devices = 8;
    CPBus2DeviceConfig* getPBus2DeviceConfig(int index);
    // The values of configuration 0 to 7; outside, the first is 0 and the
    // second 0xFFFF.
    uint16_t getPBus2DeviceValueA(int index) const;
    uint16_t getPBus2DeviceValueB(int index) const;

    // ---- start phase ----
    // The start step over the sources and the other members; no source
    // object is built yet, so the configuration only records it ran.
    void start() { mStarted = true; }
    bool isStarted() const { return mStarted; }
    // Refreshes the entries 0 to 7 (their names and assignments).
    void refreshEntries() { ++mEntryRefreshes; }
    uint32_t getEntryRefreshes() const { return mEntryRefreshes; }
    // The sources and the eight outputs are told that multi-suite mode was
    // switched on.
    void notifyMultiSuitesChange() { ++mMultiSuiteNotices; }
    uint32_t getMultiSuiteNotices() const { return mMultiSuiteNotices; }
    // Completes the set-up of the mapped outputs once the suite profiles
    // exist; there are none to complete yet.
    void completeMappedOutputs() {}

    // The identifier the configuration answers to.
    static CDeviceID deviceID();

private:
    CParamString mFrameName;
    uint16_t mSystemFlags = 0;
    std::map<uint32_t, uint32_t> mConnectInfo;
    uint16_t mSuiteDefinitionChangeCount = 0;
    CSystemOptions mSystemOptions;
    CPBus2DeviceConfig mPBus2Devices[kNumPBus2Devices];
    bool mStarted = false;
    uint32_t mEntryRefreshes = 0;
    uint32_t mMultiSuiteNotices = 0;
    CMatchDefSource mMatchDefSources[kNumMatchDefs];
    CSetDefConfig mSetDefConfigs[kNumSetDefs];
    CFrFeatureMatchDef* mMatchDefs[kNumMatchDefs] = {};
    // Made once at construction; never null afterwards.
    std::unique_ptr<CSources> mSources[CSources::kNumSources];
    static constexpr int kNumAuxBuses = 46;
    int8_t mAuxBusDveChannel[kNumAuxBuses];
    CMappedOutput mMappedOutputs[CMappedOutput::kNumOutputs];
    // The aux-bus output index: [suite][aux bus][side A] the output, 0 none.
    static constexpr uint32_t kIndexedSuites = 2, kIndexedAuxBuses = 64;
    static constexpr uint64_t kNoIndex = ~uint64_t(0);
    uint32_t walkAuxBusOutputs(uint32_t auxBus, bool sideA, uint32_t suite) const;
    void buildAuxBusOutputIndex(uint32_t generation);
    std::atomic<uint8_t> mAuxBusOutputs[kIndexedSuites][kIndexedAuxBuses][2];
    std::atomic<uint64_t> mAuxBusOutputsGeneration{kNoIndex};
    std::mutex mAuxBusOutputsMutex;
    CFrFeatureSetDef* mSetDefs[kNumSetDefs] = {};
};
