// The system configuration: the frame-wide parameters (system, frame,
// panel and still-store names, the multi-suite switch), the suite
// definitions that tell which suite and surface a panel's address belongs
// to, the configured members the rest of the program reads, and the
// routing of messages to them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/KeyedListObj.h"
#include "config/EmergencyBypass.h"
#include "config/GpiOutputsConfig.h"
#include "config/ChangeNotifier.h"
#include "config/ReferenceOffsets.h"
#include "frame/runtime/SyncObjects.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/AuxBus.h"
#include "config/MappedOutput.h"
#include "config/MatchDefSrc.h"
#include "config/PBus2DeviceConfig.h"
#include "config/PeripheralSetup.h"
#include "config/SerialPortParams.h"
#include "config/SetDefScaler.h"
#include "config/Sources.h"

class CFrFeatureMatchDef;
class CMsgDeliveryIface;
class CFrFeatureSetDef;

// kPIDDefinition: a change tells the listener (the configuration changed)
// and refreshes the video standard, after any set and after a load.
class CParamDefinition : public CParamState {
public:
    CParamDefinition(CChangeListener* listener, uint16_t pid, int16_t def, int16_t minimum, int16_t maximum)
        : CParamState(pid, false, def, minimum, maximum), mListener(listener) {}
    uint16_t setAbs(CPISetData* setData) override { return after(CParamState::setAbs(setData)); }
    uint16_t setRel(CPISetData* setData) override { return after(CParamState::setRel(setData)); }
    uint16_t setDetent(CPISetData* setData) override { return after(CParamState::setDetent(setData)); }
    uint16_t setToFactoryDefault(CPISetData* setData) override {
        return after(CParamState::setToFactoryDefault(setData));
    }
    uint16_t setToggle(CPISetData* setData) override { return after(CParamState::setToggle(setData)); }
    // A load's value: limited, stored and counted, then as a set.
    void setFromLoad(int16_t value) {
        set(value);
        after(0);
    }

private:
    uint16_t after(uint16_t result);
    CChangeListener* mListener;
};

// kPIDReferenceInput: after any set and after a load its value goes to the
// genlock's input select.
class CParamReferenceInput : public CParamState {
public:
    CParamReferenceInput(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum)
        : CParamState(pid, false, def, minimum, maximum) {}
    uint16_t setAbs(CPISetData* setData) override { return after(CParamState::setAbs(setData)); }
    uint16_t setRel(CPISetData* setData) override { return after(CParamState::setRel(setData)); }
    uint16_t setDetent(CPISetData* setData) override { return after(CParamState::setDetent(setData)); }
    uint16_t setToFactoryDefault(CPISetData* setData) override {
        return after(CParamState::setToFactoryDefault(setData));
    }
    uint16_t setToggle(CPISetData* setData) override { return after(CParamState::setToggle(setData)); }
    void applyToGenlock();

private:
    uint16_t after(uint16_t result) {
        applyToGenlock();
        return result;
    }
};

// An input number, 1 to 96: a plain unsigned parameter.
class CParamInputNumber : public CParamUInt16 {
public:
    CParamInputNumber(uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum)
        : CParamUInt16(pid, false, def, minimum, maximum) {}
};

// The system options: the frame-wide video settings (aspect ratio,
// definition, matte limiter, field dominance, test patterns, the genlock
// reference with its offsets, the reference and analyzer inputs, the forced
// scan) and the eight production crops that the keyers' transforms use in
// 4:3 and in 16:9. Stored as "SysOptions" in the system configuration's
// element; its parameters are reached through the configuration's
// registry only.
class CSystemOptions : public CFrFeatureXmlBase {
public:
    static constexpr int kNumProductionCrops = 8;
    // The crop PIDs in table order: 4:3 left, right, top, bottom, then the
    // same in 16:9.
    static const uint16_t kProductionCropPIDs[kNumProductionCrops];
    // The raster extents (0-7) and the crop defaults (8-15).
    static const float kProductionCropLimits[16];
    // What a load skips after the test patterns.
    static constexpr uint16_t kLoadTestPatternsOnly = 0x0200;

    // The parameters are entered in the registry under did when one is
    // given; loadOptions: the configuration's load options word (none: 0).
    CSystemOptions(CChangeListener* listener, const CDeviceID& did, ObjMap* registry, const uint16_t* loadOptions);
    // Alone: in no registry, with no listener.
    CSystemOptions();
    ~CSystemOptions() override;
    CSystemOptions(const CSystemOptions&) = delete;
    CSystemOptions& operator=(const CSystemOptions&) = delete;

    // The system has no flag word: 0.
    uint16_t getFlags() const { return 0; }
    // True: P-Bus II device indexes are used unchanged.
    bool isPBus2Unmapped() const { return true; }

    // kPIDVideoAspect: 0 the 4:3 picture, 1 the 16:9 picture.
    CParamState& getVideoAspectParam() { return mVideoAspect; }
    int16_t getVideoAspect() const { return mVideoAspect.get(); }
    // Op 23 (the 4:3 flag, the change type: 1 a change, 2 the start) to M/E
    // 0 to 4 and 10 and to both suite profiles, each failed delivery
    // reported; an aspect outside 0 and 1 is reported and sends nothing.
    void notifyAspectRatioChange(uint16_t changeType);

    // kPIDVideoFieldDominance: 1 or 2 for the field that switching waits
    // for in interlaced formats; 3 switches on every field. Set from the
    // panels' thread, read by the field task (a relaxed load).
    uint16_t getFieldDominance() const { return uint16_t(mFieldDominance.get()); }
    // Through the range rule (wraps over 1 to 3).
    void setFieldDominance(uint16_t dominance) { mFieldDominance.set(int16_t(dominance)); }
    CParamState& getFieldDominanceParam() { return mFieldDominance; }

    // kPIDReferenceInputNumber and kPIDAnalyzerSourceInputNumber: the
    // sources of the crosspoint's reference and analyzer outputs, 1 to 96.
    uint16_t getReferenceInputNumber() const { return mReferenceInputNumber.get(); }
    uint16_t getAnalyzerSourceInputNumber() const { return mAnalyzerInputNumber.get(); }
    // Outside 1 to 96: refused, false.
    bool setReferenceInputNumber(uint16_t input) { return storeInput(mReferenceInputNumber, input); }
    bool setAnalyzerSourceInputNumber(uint16_t input) { return storeInput(mAnalyzerInputNumber, input); }

    // kPIDTestPatternTopSignal and kPIDTestPatternBottomSignal (0 to 7, 0
    // the colour bars) and kPIDVideoMatteGenLimiter (the matte limit
    // mode): read by the HAL each field.
    uint16_t getTestPatternTopSignal() const { return uint16_t(mTestPatternTop.get()); }
    uint16_t getTestPatternBottomSignal() const { return uint16_t(mTestPatternBottom.get()); }
    // Both sign-extended.
    void getTestPatternSignals(int32_t& top, int32_t& bottom) const {
        top = mTestPatternTop.get();
        bottom = mTestPatternBottom.get();
    }
    uint32_t getVideoMatteGenLimiter() const { return uint32_t(mMatteGenLimiter.get()); }
    // kPIDVideoSettingsSelectAncDataOn: the outputs' ancillary-data word.
    bool getSelectAncDataOn() const { return mAncDataOn.get(); }
    // Through the range rules.
    void setTestPatternSignals(uint16_t top, uint16_t bottom) {
        mTestPatternTop.set(int16_t(top));
        mTestPatternBottom.set(int16_t(bottom));
    }
    void setVideoMatteGenLimiter(uint32_t mode) { mMatteGenLimiter.set(int16_t(mode)); }

    CParamDefinition& getDefinitionParam() { return mDefinition; }
    CParamReferenceInput& getReferenceInputParam() { return mReferenceInput; }
    CParamRefHOffset& getReferenceHorizontalOffsetParam() { return mRefHOffset; }
    CParamRefVOffset& getReferenceVerticalOffsetParam() { return mRefVOffset; }
    CParamClock& getSystemClockParam() { return mSystemClock; }

    // ---- production crops ----
    // What the sends go through; the application gives its message router.
    // None: every send is reported as not delivered.
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router, std::memory_order_relaxed); }
    // The crop parameter of a crop PID; null for any other PID.
    CParamFloat* getProductionCropParam(uint16_t pid);
    // The routed PIDs: the aspect ratio (a change is told to the M/Es and
    // suites), the definition (1 forces the 16:9 aspect) and the crops (the
    // value then held goes to every keyer, changed or not). Relative and
    // default sets take the crops only. Each answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Taken by no routed PID.
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    // Op 24 with the PID and the value to M/E 0 to 4, each failed delivery
    // reported; the keyers hand crop PIDs on to their transforms.
    void sendFloatToAllKeyers(uint16_t pid, float value);
    // All eight current crops in table order.
    void sendProductionCrops();

    // Every parameter but the system clock that differs from its default.
    void writeXml(CNVXmlNodeRef element) override;
    // A missing element or parameter gives the default; the load applies
    // the reference to the genlock and ends by sending the crops.
    void readXml(CNVXmlNodeRef element) override;

private:
    uint16_t applyCrop(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*));
    static bool storeInput(CParamInputNumber& option, uint16_t input) {
        if (input < 1 || input > 96) return false;
        option.set(input);
        return true;
    }

    CParamState mVideoAspect;
    CParamBool mAncDataOn;
    CParamState mMatteGenLimiter;
    std::unique_ptr<CParamFloat> mProductionCrops[kNumProductionCrops];
    CParamState mFieldDominance;
    CParamClock mSystemClock;
    CParamState mTestPatternTop;
    CParamState mTestPatternBottom;
    CParamDefinition mDefinition;
    CParamReferenceInput mReferenceInput;
    CParamRefVOffset mRefVOffset;
    CParamRefHOffset mRefHOffset;
    CParamInputNumber mReferenceInputNumber;
    CParamInputNumber mAnalyzerInputNumber;
    CParamState mForcedVideoScan;
    CChangeListener* mListener;
    const uint16_t* mLoadOptions;
    ObjMap* mRegistry;
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};
};

class CSystemConfig;

// A still-store cache-back configuration as the system configuration holds
// it. The still store makes them; the application installs how (see
// CSystemConfig::installCacheBackFactory).
class CCacheBackConfigBase : public CFrFeatureXmlBase {
public:
    using CFrFeatureXmlBase::CFrFeatureXmlBase;
    void setIDText(const std::string& text) { mIDText = text; }
};

// One network node of the control system: the address of a panel, the
// suite it belongs to and its control surface there. Reached only through
// the system configuration's registry; its sets mark the nodes file as
// changed.
class CSuiteDefinition : public CFrFeatureXmlBase {
public:
    static constexpr int kNumNodes = 16;

    CSuiteDefinition(const CDeviceID& did, ObjMap& registry, CSystemConfig* owner);
    ~CSuiteDefinition() override;

    // By PID to the parameter's own operation, then the owner's
    // nodes-changed flag; 0. Another PID: 3, nothing changed.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Not taken by a node: 3.
    uint16_t setDetent(CPISetData*) override { return 3; }
    uint16_t setToggle(CPISetData*) override { return 3; }

    // The stored four: address, name, suite, surface.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    void setIDText(const std::string& text) { mIDText = text; }
    // As stored: network byte order.
    CParamUInt32& getIPAddressParam() { return mIPAddress; }
    CParamString& getNameParam() { return mNodeName; }
    CParamUInt16& getSuiteNumberParam() { return mSuiteNumber; }
    CParamUInt16& getCtrlSurfaceNumberParam() { return mCtrlSurface; }

private:
    uint16_t apply(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*));

    ObjMap& mRegistry;
    CSystemConfig* mOwner;
    CParamUInt32 mIPAddress;
    CParamString mNodeName;
    CParamUInt16 mSuiteNumber;
    CParamUInt16 mCtrlSurface;
    CParamUInt16 mStartPort;
    CParamUInt16 mEndPort;
};

// The frame-wide configuration: the system parameters, the suite
// definitions and the lists, the registry every member registers in, the
// routing of messages to its children and the getters the rest of the
// program reads them through.
class CSystemConfig : public CFrFeatureXmlContainer {
public:
    // Tier identifiers the configuration serves (entry 0 is itself).
    static constexpr uint16_t kNumTiers = 237;
    static constexpr uint16_t kTierPeripheralSetup = 196;
    static constexpr uint16_t kTierPBus2Device0 = 197;
    static constexpr uint16_t kTierPBus2PortParams0 = 205;
    // getSuiteConnectInfo's designators.
    enum eConnectInfo : uint32_t {
        kNotDefinedCP = 0,
        kSuite1SurfaceA = 2,
        kSuite1SurfaceB = 3,
        kSuite2SurfaceA = 4,
        kSuite2SurfaceB = 5,
    };
    static constexpr uint32_t kDefaultConnectInfo = kSuite1SurfaceA;
    // The node that a fresh frame knows: 127.0.0.1, suite 1, surface A.
    static constexpr uint32_t kDefaultNodeAddress = 0x0100007Fu;  // network byte order

    CSystemConfig(const CDeviceID& did, const CFrameID& fid);
    ~CSystemConfig() override;

    // ---- persistence ----
    // The load options that select the nodes file.
    static constexpr uint16_t kNodesFileOptions = 0x8000;
    // The load options bits: what a load skips.
    enum eLoadSkip : uint16_t {
        kSkipSources = 0x0001,
        kSkipScalers = 0x0002,
        kSkipMappedOutputs = 0x0004,
        kSkipRemoteAux = 0x0008,
        kSkipPeripherals = 0x0010,
        kSkipTally = 0x0080,
        kSkipRouterSourceList = 0x0100,
        kSkipSystemOptionsTail = 0x0200,
        kSkipCacheBack = 0x0400,
        kSkipResources = 0x0800,
    };
    // How the two cache-back configurations are made; installed by the
    // application before the configuration is built. None installed: the
    // configuration holds none and stores none.
    using CacheBackFactory = std::unique_ptr<CCacheBackConfigBase> (*)(const CDeviceID&, const CFrameID&, ObjMap&);
    static void installCacheBackFactory(CacheBackFactory factory);
    static constexpr int kNumCacheBacks = 2;
    CCacheBackConfigBase* getCacheBackConfig(int index) const;
    // The configuration element's contents, by the load options of the
    // message that asked (the nodes file for 0x8000). A null element (a
    // full load without one) returns what it covers to its defaults.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;
    // Tells the resource manager the multi-suite switch, as the switch's set
    // does; at start-up, before the stored configuration is loaded, so that
    // the directory runs as the switch says. Not a change of the
    // configuration.
    void announceMultiSuites();

    // The tiered routing; a register message that passes is recorded under
    // the device identifier the child wrote and answered 5.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // A message for a child known only by its device identifier; 7 when no
    // child registered it.
    uint32_t deliverByDid(CFrameMsg& msg);
    // As the container's, but a command that is no set command is only
    // reported: the target was found, 1.
    uint32_t setParamValue(CFrameMsg& msg) override;
    // The multi-suite switch and the frame name; 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    // A member that takes tier entry 1 to 236; the others stay empty.
    void setTierChild(uint16_t tier, CIOCMailBox* child);
    // What the messages to the resource manager go through; the
    // application gives its router. None: each is not delivered.
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router, std::memory_order_relaxed); }

    // The designator of a panel address (host byte order); lock-free.
    uint32_t getSuiteConnectInfo(uint32_t ipAddress) const;
    // Tells the configured devices their settings (start-up and multi-suite
    // start).
    void notifyDevicesOfConfig();
    uint32_t getDeviceNotices() const { return mDeviceNotices.load(std::memory_order_relaxed); }
    // The router source name of source n in the engineering-source list,
    // and its device looked up in the router-source list.
    void setRouterSourceName(uint16_t source, const char* name);
    bool findRouterSourceDevice(const char* name, uint16_t& deviceID, uint16_t& deviceType);

    // ---- names ----
    // The long (25 bytes) and short (20 bytes) names of a source number.
    static void makeSourceNames(uint32_t source, char (&longName)[25], char (&shortName)[20]);
    static void makeDefaultSourceName(uint32_t source, char (&name)[25]);
    static uint16_t getDefaultInputNumber(uint16_t source) { return CSources::getDefaultInputNumber(source); }
    // Names match-definition scaler input X after source s (the sixteen
    // match-definition inputs only).
    void makeInputName(uint16_t input, uint16_t source);
    void renameMatchDefInput(uint16_t input);
    // The SetDef scaler fed by mapped output k (11, 12, 23, 24, 35, 36, 47,
    // 48) takes that output's origin as its source name.
    void refreshSetDefSourceName(uint16_t output);
    void refreshSetDefScalerSource(int index);
    // The mapped outputs refresh their names from their sources' aliases:
    // at start and after a suite's alias change.
    void refreshMappedOutputs();

    // ---- change tracking ----
    // What the options' definition parameter tells: the configuration
    // changed (raised under the mutex).
    CChangeListener& getChangeListener() { return mChangeListener; }
    bool isConfigChanged() const { return mConfigChanged.load(std::memory_order_relaxed); }
    bool isNodesChanged() const { return mNodesChanged.load(std::memory_order_relaxed); }
    void markNodesChanged();
    uint16_t getLoadOptions() const { return mLoadOptions; }

    // ---- parameters ----
    CParamString& getFrameNameParam() { return mFrameName; }
    CParamString& getSystemNameParam() { return mSystemName; }
    CParamString& getPanelNameParam() { return mPanelName; }
    CParamString& getStillStoreNameParam() { return mStillStoreName; }
    CParamString& getSuiteNameParam(int suite) { return *mSuiteNames[suite == 1 ? 1 : 0]; }
    CParamBool& getMultiSuitesParam() { return mMultiSuites; }
    CParamBool& getEICLoginRestrictedParam() { return mEICLoginRestricted; }
    CParamUInt16& getSuiteDefinitionChangeCountParam() { return mSuiteDefinitionChangeCount; }
    // kPIDSuiteDefinitionChangeCount: raised (wrapping) whenever the panels
    // are to reload the suite definitions.
    uint16_t getSuiteDefinitionChangeCount() const { return mSuiteDefinitionChangeCount.get(); }
    void raiseSuiteDefinitionChangeCount();
    // Node 0 to 15; null outside.
    CSuiteDefinition* getSuiteDefinition(int index);
    CKeyedListObj& getEngSourceList() { return mEngSources; }
    CKeyedListObj& getRouterSourceList() { return mRouterSources; }
    CMutex& getMutex() { return mMutex; }

    static constexpr int kNumMatchDefs = 16;
    static constexpr int kNumSetDefs = 8;
    // Null outside 0 to 15 and 0 to 7.
    CMatchDefSrc* getMatchDefSrc(int index);
    CSetDefScaler* getSetDefScaler(int index);
    // The features bound to them, by index; out of range is ignored. Each
    // scaler drives its feature's override (the feature's type is known
    // where they are linked).
    template <class Feature>
    void setMatchDefFeature(int index, Feature* matchDef) {
        linkMatchDef(index, matchDef, matchDef ? &matchDef->getOverride() : nullptr);
    }
    template <class Feature>
    void setSetDefFeature(int index, Feature* setDef) {
        linkSetDef(index, setDef, setDef ? &setDef->getOverride() : nullptr);
    }
    void linkMatchDef(int index, CFrFeatureMatchDef* matchDef, CParamBaseTemplate<bool>* override);
    void linkSetDef(int index, CFrFeatureSetDef* setDef, CParamBaseTemplate<bool>* override);
    CFrFeatureMatchDef* getMatchDef(int index) const;
    CFrFeatureSetDef* getSetDef(int index) const;
    // The source name each scaler was last given.
    std::string getMatchDefSourceName(int index) const;
    std::string getSetDefSourceName(int index) const;
    // Scaler i's pair partner takes its line rate (when they differ) and
    // its enable; 0 to 7 only.
    void syncSetDefPair(int index);
    // 1, 0, 3, 2, 5, 4, 7, 6 for 0 to 7; -1 otherwise.
    static int getSetDefPartner(int index) { return CSetDefScaler::partnerOf(index); }
    // ---- sources ----
    // A machine-controlled source: input type 1, or 0 while its router
    // source is an external device. Its kPIDMachineControl; 0 otherwise.
    uint16_t getSourceMachineControl(uint16_t source);
    // Its machine number (1 to 38 while the mode is 1 to 3); 0 otherwise.
    uint16_t getSourceMachineNumber(uint16_t source);
    // The first source served by machine 1 to 38; 0 none (and for any other
    // number: a source without a machine is no match).
    uint16_t findSourceOfMachine(uint16_t machine);
    // kPIDSourceInputType of source 1 to 146; -1 otherwise.
    int16_t getSourceInputType(uint32_t source);
    bool isInputType6(uint32_t source) { return getSourceInputType(source) == 6; }
    bool isInputType2(uint32_t source) { return getSourceInputType(source) == 2; }
    bool isSourceShaped(uint32_t source) { return getSource(source)->getShapedParam().get(); }
    int16_t getSourceKeyType(uint32_t source) { return getSource(source)->getKeyType(); }
    // False for source 0; otherwise the key's two clips and true.
    bool getFixedLinearClip(uint32_t source, float* hi, float* lo);
    bool isSourceOnAir(uint32_t source);
    // The operations on one source below take sources 1 to 146 only.
    void setSourceOnAir(uint32_t source, bool onAir);
    void setSourceMachineDeviceStatus(uint32_t source, const std::string& text);
    uint16_t toggleSourceGangSelect(uint32_t source);
    void setSourceNotInGang(uint32_t source);
    void clearSourceGangSelect(uint32_t source);
    void releaseSourceMachineControl(uint32_t source);
    void setSourceKeyInputAndType(uint32_t source, uint16_t keyInput, uint8_t flag);
    // Source 1 to 146's name parameter; source 1's for any other number.
    CParamString& getSourceNameParam(uint32_t source);
    // kPIDRMemSourcePreview of source 1 to 146, set only when the text
    // differs (an equal text counts no change).
    void setSourceRMemPreviewName(uint32_t source, const std::string& text);
    // kPIDRouterDestinationError of source 1 to 146, counting the change.
    void setSourceDestinationError(uint32_t source, bool error);
    // The first router source (input type 0) of 1 to 96 whose destination
    // name is exactly the text; 0 none. Compared in place under the string
    // lock: router control asks per status answer.
    uint16_t findRouterSourceByDestination(const std::string& name);
    // The same search; the error flag of the source found, if any.
    void setDestinationErrorByName(const std::string& name, bool error);
    // A router source's destination name; "" for any other source or number.
    std::string getSourceNameString(uint32_t source);
    // The router interface's two addresses, copied under the string lock.
    std::string getRouterPrimaryIPAddress() const;
    std::string getRouterSecondaryIPAddress() const;
    // Whether the system is IOC-ready, as the resource manager says; a
    // query installed here answers instead (a configuration without a
    // tree).
    using IOCReadyQuery = bool (*)();
    void setIOCReadyQuery(IOCReadyQuery query) { mIOCReadyQuery.store(query); }
    bool isIOCReady() const;
    // The source whose object cannot be made (tests of the constructor's
    // failure); 0 none.
    static std::atomic<uint16_t> sFailSourceNew;
    // Whether aux bus 0 to 45 feeds a DVE that the frame controls: the bus's
    // output type is 1 (its DVE and channel written out), and that DVE has
    // a port and a type other than 7.
    bool isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel);
    // Source 1 to 146; any other number gives source 136.
    CSources* getSource(uint32_t source);
    // The external device enable of source machine 1 to 38; false for any
    // other number.
    bool isExtDevEnabled(uint16_t machine);
    // The control delay (fields) of the machine's source configuration.
    uint32_t getMachineControlDelay(uint16_t machine);
    // Mapped output 1 to 54; any other number gives output 1.
    CMappedOutput* getMappedOutput(uint32_t output);
    // Aux bus 0 to 48; null outside or when it could not be made.
    CAuxBus* getAuxBus(int auxBus);
    // The first mapped output (in output order) that shows aux bus auxBus
    // (or the aux bus pair) of the suite on side A or on side B; 0 none.
    // Answered from an index that is built again after any mapped output
    // changed; the answer costs no walk and takes no lock otherwise.
    uint32_t findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite);
    // The same question as the resource manager asks it: side 1 means side
    // A, any other side B; the output in out (unchanged when none).
    bool findMappedOutputOfAuxBus(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t& out);

    // The system-wide flag word.
    uint16_t getSystemFlags() const { return mSystemOptions.getFlags(); }
    CSystemOptions& getSystemOptions() { return mSystemOptions; }
    CEmergencyBypass& getEmergencyBypass() { return mEmergencyBypass; }
    // Output 0 to 31; null outside.
    CGpiOutputsConfig* getGpiOutputsConfig(int output) {
        return output >= 0 && output < CGpiOutputsConfig::kNumOutputs ? mGpiOutputs[output].get() : nullptr;
    }
    // The eight P-Bus II device configurations, numbered 2 to 9 (the UART
    // channels) here; null outside.
    static constexpr int kNumPBus2Devices = 8;
    CPBus2DeviceConfig* getPBus2DeviceConfig(int index);
    // The address and serial port of configuration 0 to 7; outside, 0 and
    // 0xFFFF.
    uint16_t getPBus2DeviceAddress(int index) const;
    uint16_t getPBus2SerialPort(int index) const;
    // The line settings of P-Bus II serial channel 2 to 9; null outside.
    CSerialPortParams* getPBus2PortParams(int channel);
    // The device-interface objects; shares this configuration's device
    // identifier and takes its panel events.
    CPeripheralSetup& getPeripheralSetup() { return mPeripheralSetup; }

    // The identifier the configuration answers to.
    static CDeviceID deviceID();

private:
    class CConfigSourceLinks : public CSourceLinks {
    public:
        explicit CConfigSourceLinks(CSystemConfig& owner) : mOwner(owner) {}
        uint32_t deliverToTree(CFrameMsg& msg) override;
        bool isIOCReady() override { return mOwner.isIOCReady(); }
        void makeInputName(uint16_t input, uint16_t source) override { mOwner.makeInputName(input, source); }
        CKeyedListObj* getEngSourceList() override { return &mOwner.mEngSources; }

    private:
        CSystemConfig& mOwner;
    };
    class CConfigChangeListener : public CChangeListener {
    public:
        explicit CConfigChangeListener(CSystemConfig& owner) : mOwner(owner) {}
        void changed() override { mOwner.raiseConfigChanged(); }

    private:
        CSystemConfig& mOwner;
    };

    void raiseConfigChanged();
    // The frame name through the chassis identity store and back.
    uint32_t changeFrameName(const std::string& name);
    // Tells the resource manager of the multi-suite switch's value; a
    // change it reports raises the configuration-changed flag when asked.
    bool notifyMultiSuites(bool countChange = true);
    void saveNodes(CNVXmlNodeRef element);
    void loadNodes(CNVXmlNodeRef element);
    void saveRouterSourceList(CNVXmlNodeRef element);
    void loadRouterSourceList(CNVXmlNodeRef element);
    // A file message (save or load, as the current one) with the element
    // to the tally manager or the resource manager; the result is theirs.
    uint32_t sendFileMessage(const CDeviceID& target, bool save, CNVXmlNodeRef element);
    uint32_t nvDirtyQuery(CFrameMsg& msg);
    uint32_t getParamValue(CFrameMsg& msg);
    uint32_t setParamMsg(CFrameMsg& msg);
    uint32_t frameNameMsg(CFrameMsg& msg);
    uint32_t saveMsg(CFrameMsg& msg);
    uint32_t loadMsg(CFrameMsg& msg);
    uint32_t getParamObject(CFrameMsg& msg);
    uint32_t getListObject(CFrameMsg& msg);
    uint32_t getEventObject(CFrameMsg& msg);
    // Source n for 1 to 146, else null.
    CSources* sourceOrNull(uint32_t source);
    // Type 3 (other than the frame name) and the flags.
    CMutex mMutex;
    CConfigChangeListener mChangeListener{*this};
    CConfigSourceLinks mSourceLinks{*this};
    std::atomic<IOCReadyQuery> mIOCReadyQuery{nullptr};
    CParamString mSystemName;
    CParamString mFrameName;
    CParamString mPanelName;
    CParamString mStillStoreName;
    CParamBool mMultiSuites;
    CParamBool mEICLoginRestricted;
    // Device-identifier value to the frame identifier its register came
    // through; grows only.
    std::map<uint32_t, CFrameID> mRegisteredChildren;
    std::mutex mRegisteredMutex;
    CParamUInt16 mSuiteDefinitionChangeCount;
    std::atomic<bool> mConfigChanged{false};
    // Raised at start: the default node is written at the first save.
    std::atomic<bool> mNodesChanged{true};
    CKeyedListObj mEngSources;
    CKeyedListObj mRouterSources;
    uint16_t mLoadOptions = 0;
    CPeripheralSetup mPeripheralSetup;
    CEmergencyBypass mEmergencyBypass;
    std::unique_ptr<CGpiOutputsConfig> mGpiOutputs[CGpiOutputsConfig::kNumOutputs];
    CIOCMailBox* mTiers[kNumTiers] = {};
    std::unique_ptr<CParamString> mSuiteNames[2];
    std::unique_ptr<CSuiteDefinition> mNodes[CSuiteDefinition::kNumNodes];
    std::unique_ptr<CCacheBackConfigBase> mCacheBacks[kNumCacheBacks];
    std::atomic<uint32_t> mDeviceNotices{0};
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};
    CSystemOptions mSystemOptions{&mChangeListener, mDID, &mObjMap, &mLoadOptions};
    std::unique_ptr<CPBus2DeviceConfig> mPBus2Devices[kNumPBus2Devices];
    std::unique_ptr<CSerialPortParams> mPBus2PortParams[kNumPBus2Devices];
    std::unique_ptr<CSetDefScaler> mSetDefScalers[kNumSetDefs];
    std::unique_ptr<CMatchDefSrc> mMatchDefScalers[kNumMatchDefs];
    CFrFeatureMatchDef* mMatchDefs[kNumMatchDefs] = {};
    // Made once at construction; never null afterwards.
    std::unique_ptr<CSources> mSources[CSources::kNumSources];
    // Aux buses above 45 never feed a DVE; router sources are 1 to 96.
    static constexpr int32_t kLastDveAuxBus = 45;
    static constexpr uint32_t kLastRouterSource = 96;
    CSources* findRouterSource(const std::string& name);
    std::unique_ptr<CMappedOutput> mMappedOutputs[CMappedOutput::kNumOutputs];
    std::unique_ptr<CAuxBus> mAuxBuses[CAuxBus::kNumAuxBuses];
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
