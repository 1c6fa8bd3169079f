// The system resource manager as the root that the resource manager facade
// reaches: each operation of CResourceRoot carried out on the manager's
// tree. The manager owns one and installs it in the facade.
#pragma once

#include "frame/mainframe/api/SysManage/services/ResourceRoot.h"

// A forward declaration is enough here, since this header only binds a reference to the manager
// and returns its address. Code that calls into the manager needs the full type.
class CSysResourceMgr;

// Keeps no state beyond the reference to the manager, so two callers that reach it see the same
// tree. Each operation is marked override, so a signature changed in CResourceRoot must be changed
// here too or the build stops.
class CSysResourceServices final : public CResourceRoot {
public:
    // Stores the reference and calls nothing on the manager, so it can run while the manager is
    // still being constructed. The manager must outlive this object.
    explicit CSysResourceServices(CSysResourceMgr& owner) : mOwner(owner) {}
    // A copy would be a second root bound to the same manager, so copying and assignment are both
    // ruled out.
    CSysResourceServices(const CSysResourceServices&) = delete;
    CSysResourceServices& operator=(const CSysResourceServices&) = delete;

    // The address of a reference, so the result is not null. The caller gets no ownership with it.
    CSysResourceMgr* getSysResourceMgr() override { return &mOwner; }
    // Returns a reference, so unlike the pointer getters below it has no way to report that
    // nothing is there.
    CFrFeatureBase& getTreeRoot() override;
    bool runFeatureTests(CConsoleIO& console, int suite) override;
    bool isNVDrained() override;
    CParamString* getFrameNameParam() override;
    CVersionInformation* getVersionInfo(int index) override;
    std::string getSoftwareVersion() override;
    int getFrameSize() override;
    void setStatusMessage(int target, std::string text, int16_t seconds, int mode) override;
    CConnectionListenerRegistry* getConnectionListenerRegistry() override;
    uint32_t abortFileKind(uint32_t fileKind, uint32_t suite) override;
    // Gives two results, the return value and machine. The caller must pass a uint16_t variable,
    // because a wider one does not bind to the reference.
    uint16_t getSourceMachineControl(uint16_t source, uint16_t& machine) override;

    bool acquireInternalDPM(int suite) override;
    void releaseInternalDPM(int suite) override;
    bool hasSystemFlag() override;

    CSystemConfig* getSystemConfig() override;
    CSuiteProfile* getSuiteProfile(int suite) override;
    CFrFeatureMasterEMem* getMasterEMem(int suite) override;
    // The index is a signed 16-bit value here but uint32_t in notifyFileOpsME, so a large unsigned
    // index changes value on the way in: 0xFFFF arrives as -1.
    CFrFeatureME* getME(int16_t me) override;
    CMutex* getMEMutex(int16_t me) override;
    CSuiteSourceRemapping* getSuiteSourceRemapping(uint32_t suite) override;
    PermissionPool* getChromaKeyPool() override;
    CacheManager* hcGetCacheManager(uint32_t suite) override;
    bool isIOCReady() override;
    void releaseConnectionSemaphore() override;
    void markRoutingChanged() override;
    void makeInputName(uint16_t input, uint16_t source) override;
    void outputMappingChanged(uint16_t output) override;

    void publishUsedChromaKeyers(int suite) override;
    void setImageStoreOutputSource(uint32_t suite, int output, int source) override;
    bool setBkgdGenSource(uint32_t suite, int generator, int source) override;
    void clearImageStoreOutputSource(int output) override;
    bool clearBkgdGenSource(int generator) override;
    void removeMappingToWBME(int me) override;
    void updateWorkBufferSource(uint32_t suite, int me) override;
    void notifyFileOpsME(uint32_t me) override;
    bool setupAllBusLinks() override;
    CFrFeatureBase* hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) override;
    bool setPBus2DeviceWord(int device, uint16_t word) override;
    void assignPBus2Port(int device, int32_t port, int16_t address, CSerialPortSettings* settings) override;
    void setPBus2Address(int device, int16_t address) override;
    bool assignDevice(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings) override;
    // Takes the bare 32-bit interface value, where assignDevice takes a CDeviceID.
    bool unassignDevice(uint32_t interfaceValue) override;

    CSources* getSource(uint32_t source) override;
    CParamString* getSourceVideo(uint32_t source) override;
    // hi comes before lo and both are float references, so swapped arguments still compile.
    bool getSourceKeyClips(uint32_t source, float& hi, float& lo) override;

    CMEGroup* getEDPMMEGroup() override;
    // The pointer carries no type, so the caller must cast it back to the type the object really
    // has.
    void* getEDPMLinkedObject() override;
    bool isEICLoggedIn(uint16_t cpid) override;

    // The parameter is a reference to an array of exactly four words, so a plain pointer or an
    // array of another length is refused at compile time.
    bool readTimeCode(int reader, uint16_t (&words)[4]) override;

    int mapPBus2DeviceA(int index) override;
    int mapPBus2DeviceB(int index) override;
    void mapPBus2Device(int k, int m, int16_t surface) override;
    bool isMultiSuitesOn() override;
    CPBus2DeviceConfig* getPBus2DeviceConfig(int index) override;
    uint16_t getPBus2DeviceValueA(int index) override;
    uint16_t getPBus2DeviceValueB(int index) override;
    uint32_t getPBus2Value(uint32_t device, uint32_t item) override;
    bool setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode) override;

    bool getSuiteStateValue(int suite) override;
    bool doesBusHoldInhibitLinking(int suite) override;
    void setDveType(uint32_t dve, int16_t type) override;
    void updateDveType(uint32_t dve) override;
    void queueGPIInputCommand(uint32_t command) override;

    bool queueDelayedCplSet(const CPISetData& set) override;
    void syncSetDefPair(int channel) override;
    bool isSwitchingField(uint32_t did, bool invert) override;
    bool queueMachineCtrlEvent(const MachineEvent& event, const CDeviceID& sender) override;
    bool isMachineEnabled(uint16_t machine) override;
    uint32_t getMachineControlDelay(uint16_t machine) override;

    // The result is 64 bits wide, not a bool. Compare it with zero before narrowing it:
    // 0x100000000 cut to 32 bits becomes 0.
    uint64_t isSwitcherFullyOperational() override;
    void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) override;
    void startSuiteFileJobs(uint32_t index) override;
    bool setDiskStatus(uint32_t first, uint32_t second) override;
    bool isFileOpsFlagSet() override;

    int getSuiteIndex(uint16_t cpid) override;
    // Takes the cpid as signed where getSuiteIndex takes it unsigned, so 0xFFFF is 65535 there and
    // -1 here.
    int getSurfaceMapID(int16_t cpid) override;
    int findCUItem(uint32_t did, uint32_t& logical) override;
    uint32_t mapToLogicalDID(uint32_t did) override;
    // Sender comes first and target second, both of the same type, so the compiler does not catch
    // a swap. resolveLogicalDID below puts the DID first and the cpid after it.
    CDeviceID resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target) override;
    CDeviceID resolveLogicalDID(const CDeviceID& did, int16_t cpid) override;
    int getDveSuite(int channel) override;
    int getDveChannelSuite(int channel) override;

    bool requestTE(CConnectCodeRecord& record) override;
    void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) override;
    void queueRelease(CDeviceID controller, uint32_t value) override;
    uint32_t setTELock(bool lock, CDeviceID controller) override;
    void attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) override;
    void detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) override;
    // me, keyer, engine and suite are four uint32_t in a row, so their order has to be checked by
    // eye at each call.
    void notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) override;
    void notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) override;

    bool checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) override;
    bool isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) override;
    uint16_t getDownstreamDepth(uint32_t me) override;
    uint32_t findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite) override;
    bool isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) override;

private:
    // Bound once in the constructor and not reseatable. The manager is not owned and is not
    // destroyed from here.
    CSysResourceMgr& mOwner;
};
