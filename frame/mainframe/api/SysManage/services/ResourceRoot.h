// What the resource manager facade needs of the root of the object tree.
// The facade lives below the subsystems it fronts, so it reaches them only
// through this interface; the system resource manager installs the
// implementation when it builds the tree. The upper classes pass through
// as pointers only.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"

class CacheManager;
class CConnectCodeRecord;
class CConnectionListenerRegistry;
class CConsoleIO;
class CFrameMsg;
struct MachineEvent;
class CFrFeatureBase;
class CFrFeatureMasterEMem;
class CFrFeatureME;
class CMEGroup;
class CSerialPortSettings;
class CMutex;
class CParamString;
class CPBus2DeviceConfig;
class CPISetData;
class CSources;
class CSuiteProfile;
class CSuiteSourceRemapping;
class CSysResourceMgr;
class CSystemConfig;
class CVersionInformation;
class PermissionPool;

// Each operation answers as the facade documents it for a present root;
// the facade keeps the argument checks and the answers without a root.
class CResourceRoot {
public:
    virtual ~CResourceRoot() = default;

    // The system resource manager behind this root (null for a root that
    // is not one).
    virtual CSysResourceMgr* getSysResourceMgr() = 0;
    // The root object of the tree: the facade delivers straight to it, one
    // call as before the facade had an interface.
    virtual CFrFeatureBase& getTreeRoot() = 0;
    virtual bool runFeatureTests(CConsoleIO& console, int suite) = 0;
    virtual bool isNVDrained() = 0;
    virtual CParamString* getFrameNameParam() = 0;
    virtual CVersionInformation* getVersionInfo(int index) = 0;
    virtual std::string getSoftwareVersion() = 0;
    virtual int getFrameSize() = 0;
    virtual void setStatusMessage(int target, std::string text, int16_t seconds, int mode) = 0;
    virtual CConnectionListenerRegistry* getConnectionListenerRegistry() = 0;
    virtual uint32_t abortFileKind(uint32_t fileKind, uint32_t suite) = 0;
    // The machine control of a machine-controlled source (0 none) and, when
    // there is one, its machine number; both 0 without a configuration.
    virtual uint16_t getSourceMachineControl(uint16_t source, uint16_t& machine) = 0;

    virtual bool acquireInternalDPM(int suite) = 0;
    virtual void releaseInternalDPM(int suite) = 0;
    virtual bool hasSystemFlag() = 0;

    virtual CSystemConfig* getSystemConfig() = 0;
    virtual CSuiteProfile* getSuiteProfile(int suite) = 0;
    virtual CFrFeatureMasterEMem* getMasterEMem(int suite) = 0;
    virtual CFrFeatureME* getME(int16_t me) = 0;
    virtual CMutex* getMEMutex(int16_t me) = 0;
    virtual CSuiteSourceRemapping* getSuiteSourceRemapping(uint32_t suite) = 0;
    virtual PermissionPool* getChromaKeyPool() = 0;
    virtual CacheManager* hcGetCacheManager(uint32_t suite) = 0;
    virtual bool isIOCReady() = 0;
    virtual void releaseConnectionSemaphore() = 0;
    virtual void markRoutingChanged() = 0;
    virtual void makeInputName(uint16_t input, uint16_t source) = 0;
    virtual void outputMappingChanged(uint16_t output) = 0;

    virtual void publishUsedChromaKeyers(int suite) = 0;
    virtual void setImageStoreOutputSource(uint32_t suite, int output, int source) = 0;
    virtual bool setBkgdGenSource(uint32_t suite, int generator, int source) = 0;
    virtual void clearImageStoreOutputSource(int output) = 0;
    virtual bool clearBkgdGenSource(int generator) = 0;
    virtual void removeMappingToWBME(int me) = 0;
    virtual void updateWorkBufferSource(uint32_t suite, int me) = 0;
    virtual void notifyFileOpsME(uint32_t me) = 0;
    virtual bool setupAllBusLinks() = 0;
    virtual CFrFeatureBase* hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) = 0;
    virtual bool setPBus2DeviceWord(int device, uint16_t word) = 0;
    virtual void assignPBus2Port(int device, int32_t port, int16_t address, CSerialPortSettings* settings) = 0;
    virtual void setPBus2Address(int device, int16_t address) = 0;
    virtual bool assignDevice(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings) = 0;
    virtual bool unassignDevice(uint32_t interfaceValue) = 0;

    virtual CSources* getSource(uint32_t source) = 0;
    // The name parameter of source 1 to 146 (another number: source 1's).
    virtual CParamString* getSourceVideo(uint32_t source) = 0;
    // Leaves hi and lo when the source has no configuration.
    virtual bool getSourceKeyClips(uint32_t source, float& hi, float& lo) = 0;

    virtual CMEGroup* getEDPMMEGroup() = 0;
    virtual void* getEDPMLinkedObject() = 0;
    virtual bool isEICLoggedIn(uint16_t cpid) = 0;

    // The words arrive zeroed.
    virtual bool readTimeCode(int reader, uint16_t (&words)[4]) = 0;

    virtual int mapPBus2DeviceA(int index) = 0;
    virtual int mapPBus2DeviceB(int index) = 0;
    virtual void mapPBus2Device(int k, int m, int16_t surface) = 0;
    virtual bool isMultiSuitesOn() = 0;
    virtual CPBus2DeviceConfig* getPBus2DeviceConfig(int index) = 0;
    virtual uint16_t getPBus2DeviceValueA(int index) = 0;
    virtual uint16_t getPBus2DeviceValueB(int index) = 0;
    virtual uint32_t getPBus2Value(uint32_t device, uint32_t item) = 0;
    virtual bool setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode) = 0;

    // Suite 0 or 1 (the facade maps any other).
    virtual bool getSuiteStateValue(int suite) = 0;
    virtual bool doesBusHoldInhibitLinking(int suite) = 0;
    // DVE 0 or 1 (the facade drops other numbers).
    virtual void setDveType(uint32_t dve, int16_t type) = 0;
    virtual void updateDveType(uint32_t dve) = 0;
    virtual void queueGPIInputCommand(uint32_t command) = 0;

    virtual bool queueDelayedCplSet(const CPISetData& set) = 0;
    virtual void syncSetDefPair(int channel) = 0;
    virtual bool isSwitchingField(uint32_t did, bool invert) = 0;
    virtual bool queueMachineCtrlEvent(const MachineEvent& event, const CDeviceID& sender) = 0;
    virtual bool isMachineEnabled(uint16_t machine) = 0;
    // The control delay (fields) of a machine's source configuration; 0
    // without one.
    virtual uint32_t getMachineControlDelay(uint16_t) { return 0; }

    virtual uint64_t isSwitcherFullyOperational() = 0;
    virtual void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) = 0;
    virtual void startSuiteFileJobs(uint32_t index) = 0;
    virtual bool setDiskStatus(uint32_t first, uint32_t second) = 0;
    virtual bool isFileOpsFlagSet() = 0;

    // The system directory's answers (findCUItem leaves logical as it came
    // when the identifier is not found).
    virtual int getSuiteIndex(uint16_t cpid) = 0;
    virtual int getSurfaceMapID(int16_t cpid) = 0;
    virtual int findCUItem(uint32_t did, uint32_t& logical) = 0;
    virtual uint32_t mapToLogicalDID(uint32_t did) = 0;
    virtual CDeviceID resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target) = 0;
    virtual CDeviceID resolveLogicalDID(const CDeviceID& did, int16_t cpid) = 0;
    virtual int getDveSuite(int channel) = 0;
    virtual int getDveChannelSuite(int channel) = 0;

    virtual bool requestTE(CConnectCodeRecord& record) = 0;
    virtual void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) = 0;
    virtual void queueRelease(CDeviceID controller, uint32_t value) = 0;
    virtual uint32_t setTELock(bool lock, CDeviceID controller) = 0;
    virtual void attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) = 0;
    virtual void detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) = 0;
    virtual void notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) = 0;
    virtual void notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) = 0;

    // The re-entry checks for a change of source (the facade passes equal
    // sources itself).
    virtual bool checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) = 0;
    virtual bool isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) = 0;
    virtual uint16_t getDownstreamDepth(uint32_t me) = 0;
    // The first mapped output that shows the aux bus on the side; 0 none.
    virtual uint32_t findAuxBusOutput(uint32_t auxBus, bool sideA, uint32_t suite) = 0;
    virtual bool isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) = 0;
};
