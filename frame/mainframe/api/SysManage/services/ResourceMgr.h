// The resource manager facade: how every subsystem reaches the system
// resource manager (the root of the object tree) and the objects it owns.
// It reaches the root only through CResourceRoot, which the system resource
// manager installs; without one every operation gives its least answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "frame/mainframe/api/SysManage/services/EfxSendLinks.h"
#include "frame/mainframe/api/SysManage/services/ResourceRoot.h"
#include "frame/mainframe/api/SysManage/services/TEAllocationLinks.h"
#include "api/cpi/MsgDeliveryIface.h"

class CacheManager;
class CConnectCodeRecord;
class CConnectionListenerRegistry;
class CDeviceID;
struct MachineEvent;
class CEMemLevel;
class CMEGroup;
class CPBus2DeviceConfig;
class CPISetData;
class CSerialPortSettings;
class CFrFeatureBase;
class CFrFeatureMasterEMem;
class CFrFeatureME;
class CFrameMsg;
class CMutex;
class CParamString;
class CSources;
class CSuiteProfile;
class CSuiteSourceRemapping;
class CSysResourceMgr;
class CSystemConfig;
class CVersionInformation;
class CConsoleIO;
class PermissionPool;

class ResourceMgr : public CTEAllocationLinks, public CMsgDeliveryIface, public CEfxSendLinks {
public:
    // Makes the one facade for the resource manager: false, and no change,
    // when it exists already. Until publish the root is reached only from
    // the calling thread, which builds the tree (its rows reach the root
    // while they are made); other threads get the least answers.
    static bool create(CResourceRoot* root);
    // The tree of the root that create took is complete: every thread
    // reaches it from here on.
    static void publish(CResourceRoot* root);
    // The facade; null before create (and after the resource manager that
    // made it has gone).
    static ResourceMgr* instance();
    // The resource manager's teardown: the facade goes with the root that
    // made it, so that a late caller finds no application rather than a
    // dead one.
    static void destroy(CResourceRoot* root);
    // Makes the facade front the given root, already built (null: no
    // application).
    static void attach(CResourceRoot* root);

    // Hands the message to the root synchronously on the caller's thread;
    // the message's result code.
    uint32_t deliver(CFrameMsg& msg) override;
    // The feature-tests console page of suite index 0 or 1; true, and
    // nothing shown, without a resource manager.
    bool runFeatureTests(CConsoleIO& console, int suite);
    // 1 once the application has finished the NV drain of event 600.
    int isNVDrained() const;
    // The system configuration's frame name parameter (default "N/A").
    CParamString* getFrameNameParam();
    // The frame's M/E size, 1 to 4: the M/E boards that the chassis has
    // configured; 0 when it has none or there is no resource manager.
    int getFrameSize() const;
    // kPIDVersionNumber of processor 0.
    std::string getSoftwareVersion() const;
    std::string getSoftwareVersionText() const { return getSoftwareVersion(); }
    // The version information of a processor (0 frame, 2 RT panel, 3 menu
    // panel, 4 aux panel, 5 image store); null when absent.
    CVersionInformation* getVersionInfo(int index) const;
    CVersionInformation* getVersionInformation(int index) const { return getVersionInfo(index); }
    // Target 0 suite 1, 1 suite 2, 2 both; mode 1 "! ", 2 "* " before the
    // text.
    void setStatusMessage(int target, std::string text, int16_t seconds, int mode);
    // The resource manager's connection-listener registry; null without a
    // resource manager.
    CConnectionListenerRegistry* getConnectionListenerRegistry() const;
    // Has the file operations manager drop its queued jobs of the file kind
    // for the suite index (0 or 1); 0 without one.
    uint32_t abortFileKind(uint32_t fileKind, uint32_t suite);

    // ---- messages built here (none sent without a resource manager) ----
    // Sources 141 to 146 are the internal machines (kind 5); others take the
    // machine kind and unit of the source's configuration. Kinds 1 to 3 and
    // 5 send machine control custom action 23 with the unit, any other
    // custom action 24.
    void selectMachineForSource(uint16_t source, const CDeviceID& caller);
    // Custom actions 0, 1 and 2 to the first panel profile.
    void setActiveMachineControlBus(uint32_t value, const CDeviceID& caller);
    // 0 unless the profile answers 1 with a value of type code 3.
    uint32_t getActiveMachineControlBus(const CDeviceID& caller);
    // False unless the profile answers 1 with a value of type code 6.
    bool isActiveMachineControlBus(const uint32_t* value, const CDeviceID& caller);

    // ---- decisions of its own ----
    // 1 gives 1; 2 and 3 give 2; 4 to 9 themselves; anything else -1.
    static int32_t mapDesignator(int32_t value);
    // One internal DPM unit for the suite (0 or 1), within its allotment.
    bool acquireInternalDPM(int suite);
    // Gives back one unit when the suite holds one.
    void releaseInternalDPM(int suite);
    // False without a system configuration; else whether its flag word is
    // not 0.
    bool hasSystemFlag() const;
    static bool auxBusCheck(uint32_t) { return false; }

    // ---- forwarding (null or false without a resource manager) ----
    CSystemConfig* getSystemConfig() const;
    CSuiteProfile* getSuiteProfile(int suite) const;
    CFrFeatureMasterEMem* getMasterEMem(int suite) const;
    CFrFeatureME* getME(int16_t me) const;
    // The mutex of that M/E (index 0 to 4, 10 the eDPM); null without one.
    CMutex* getMEMutex(int16_t me) const;
    // Suite 0 or 1; 2 or more is reported and gives suite 1's.
    CSuiteSourceRemapping* getSuiteSourceRemapping(uint32_t suite) const;
    PermissionPool* getChromaKeyPool() const;
    // The resource manager's lookup (null for 2; any other value beyond
    // 1 is reported).
    CacheManager* hcGetCacheManager(uint32_t suite) const;
    bool isIOCReady() const;
    void releaseConnectionSemaphore();
    void markRoutingChanged();
    // The configuration-changed flag the M/E hardware calculation reads and
    // clears: the routing is built again.
    void setConfigChanged() { markRoutingChanged(); }
    // Forwarded to the system configuration's makeInputName and
    // refreshSetDefSourceName.
    void makeInputName(uint16_t input, uint16_t source);
    void outputMappingChanged(uint16_t output);


    // Passes the suite's chroma keyers in use to the system state.
    void publishUsedChromaKeyers(int suite);
    // Source remapping changes of the resource manager (remapping and
    // source aliases together); each marks the routing changed. The image
    // store takes a slot 1 to 6 and an output (11 none), the background
    // generators a slot 0 or 1 and a generator (-1 none).
    void setImageStoreOutputSource(uint32_t suite, int output, int source);
    bool setBkgdGenSource(uint32_t suite, int generator, int source);
    void clearImageStoreOutputSource(int output);
    // Whether suite 2 had the generator in a slot.
    bool clearBkgdGenSource(int generator);
    void removeMappingToWBME(int me);
    // No M/E is known as assigned yet: reported ("ERR:
    // CSysResourceMgr::updateWBSo... called for non-assigned M/E <n>").
    int updateWorkBufferSource(uint32_t suite, int me);
    // The M/E's removal from both suites' work-buffer source mappings.
    void removeWorkBufferME(int me) { removeMappingToWBME(me); }
    // M/E index 0 to 4 whose suite changed: the file-operations manager is
    // told; nothing for larger indexes.
    void notifyFileOpsME(int me);
    // The bus-linking set-up of every aux bus and M/E; false before IOC
    // ready.
    bool setupAllBusLinks();
    // The resource manager's lookup: aux bus 0 to 45 of the suite's group;
    // 46 is the still store's bus (reported); anything else is reported.
    CFrFeatureBase* hcGetAuxVVKBus(uint32_t auxBus, uint32_t suite) const;
    // Device 0 to 7 of the P-Bus II feature; false outside that range.
    bool setPBus2DeviceWord(int device, uint16_t word);
    // The serial channel assignment table's assignInterface (the device's
    // line settings go to the channel's handler with the take message) and
    // its release of an interface given by identifier value; false without
    // the table.
    bool assignDevice(const CDeviceID& interfaceID, int32_t channel, CSerialPortSettings* settings);
    // The P-Bus II feature keeps device 0 to 7's channel (-1 detaches), bus
    // address and line settings (none outside channels 2 to 9) for the bus
    // protocol; other devices do nothing.
    void assignPBus2Port(int device, int32_t port, int16_t address, CSerialPortSettings* settings);
    void setPBus2Address(int device, int16_t address);
    bool unassignDevice(uint32_t interfaceValue);

    // The system configuration's source object (1 to 146; any other
    // number gives source 136); null without a configuration.
    CSources* getSource(uint32_t source) const;
    // The name parameter of source 1 to 146 (another number gives source
    // 1's); null without a configuration.
    CParamString* getSourceVideo(uint32_t source) const;
    // The fixed linear clips of a system source's key configuration into hi
    // and lo; source 0 (or no configuration) answers false and leaves both.
    bool getSourceKeyClips(uint32_t source, float& hi, float& lo) const;

    // ---- the external DPM ----
    CMEGroup* getEDPMMEGroup() const;
    void* getEDPMLinkedObject() const;
    // The root's record of the control point's EIC login.
    bool isEICLoggedIn(uint16_t cpid) const;

    // ---- time code ----
    // Time-code slot 1 or 2, read under "TimeCodeReaderMutex": the four
    // words; true when any is not 0. Another reader gives zeros and false.
    bool getTimeCode(int reader, uint16_t (&words)[4]) const;
    // The same four words packed, the first in the top 16 bits.
    uint64_t getTimeCode(int reader) const;

    // ---- P-Bus II ----
    // Unchanged when the system options say so (or without a
    // configuration), else mapped through the first suite profile.
    int mapPBus2DeviceA(int index) const;
    int mapPBus2DeviceB(int index) const;
    // Suite surface's profile device k stands for configuration device m
    // (-1 none): the P-Bus II feature records it. Nothing without a root.
    void mapPBus2Device(int k, int m, int16_t surface) const;
    // The configuration's kPIDSuiteMultisuitesOn; false without one.
    bool isMultiSuitesOn() const;
    // Configuration 2 to 9; null outside.
    CPBus2DeviceConfig* getPBus2DeviceConfig(int index) const;
    // Configuration 0 to 7's values; outside, 0 and 0xFFFF.
    uint16_t getPBus2DeviceValueA(int index) const;
    uint16_t getPBus2DeviceValueB(int index) const;
    // The P-Bus II feature's values (0 and false without it).
    uint32_t getPBus2Value(uint32_t device, uint32_t item) const;
    bool setPBus2Value(uint32_t device, uint32_t item, uint32_t value, uint32_t mode);

    // ---- suite profiles and suite states ----
    // Custom actions to the suite profile of the caller's suite. The packed
    // source rules of rule list listIndex for a logical source; kNoSourceRule
    // when the profile does not answer.
    static constexpr int16_t kActionSourceRule = 8, kActionKeyDropFlags = 3;
    static constexpr int16_t kActionEMemLevelGroup = 0, kActionEMemAssociation = 7;
    // The E-MEM level that the suite's level groups name for a sublevel,
    // found in that suite's master E-MEM; none for groups 32 and 33 or when
    // nothing answers.
    CEMemLevel* getEMemLevelForDevice(const CDeviceID& device);
    // The sublevel's association state; 0 when nothing answers.
    uint16_t getEMemAssociationState(const CDeviceID& device);
    static constexpr uint16_t kNoSourceRule = 0x0AAA;
    uint16_t getSourceRule(const CDeviceID& caller, uint16_t listIndex, uint16_t source);
    // The key drop flags of an M/E index (flag k keyer k); all false when the
    // profile does not answer.
    void getKeyDropFlags(const CDeviceID& caller, uint16_t meIndex, bool (&flags)[6]);
    // kPIDHoldInputs of the suite's state; another suite reads suite 0's.
    bool getSuiteStateValue(int suite) const;
    // The type of DVE 0 or 1 into each suite's DVE settings, and each suite
    // told to apply it; other numbers are ignored.
    void setDveType(uint32_t dve, int16_t type);
    void updateDveType(uint32_t dve);
    // Queued on each suite profile's GPI inputs (at most 20 wait in each).
    void queueGPIInputCommand(uint32_t command);

    // ---- queues and machine control ----
    // A copy of the panel set for the field task; false when the queue is
    // full or missing.
    bool queueDelayedCplSet(const CPISetData& set);
    // The partner of format-conversion channel i takes its line rate and
    // Enable (nothing without a root).
    void syncSetDefPair(int channel);
    // Custom action 25 with the bus to machine control: its bool answer,
    // false when the delivery fails.
    bool queryMachineControlForBus(uint32_t busDID);
    // Whether switching may happen in the current field (the resource
    // manager's test); false without one.
    bool isSwitchingField(uint32_t did, bool invert = false);
    // While this thread holds a pin (nested pins count), each question gets
    // the answer of its first since the pin: a change made as one step, a
    // linked master and its slaves, must not straddle a field boundary.
    static void pinSwitchingField();
    // A pin whose plain (not inverted) answer is given, unless a pin of this
    // thread already holds one.
    static void pinSwitchingField(bool switching);
    static void unpinSwitchingField();
    // Onto the machine-control event queue of the suite whose work buffer
    // holds the sender's control unit; false when that is no suite (or the
    // queue is full).
    bool queueMachineCtrlEvent(const MachineEvent& event, const CDeviceID& sender);
    // The external-device enable of machine n's source machine
    // configuration; false without one.
    bool isMachineEnabled(uint16_t machine);
    uint32_t getMachineControlDelay(uint16_t machine);

    // ---- file operations ----
    uint64_t isSwitcherFullyOperational() const;
    void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number);
    // Index below 5; others do nothing.
    void startSuiteFileJobs(uint32_t index);
    // The disk status with a third value of 5.
    bool setDiskStatus(uint32_t first, uint32_t second);
    bool isFileOpsFlagSet() const;

    // ---- system directory lookups ----
    int getSuiteIndex(uint16_t cpid) const;
    int getSurfaceMapID(int16_t cpid) const;
    // The owning designator (0 none); the logical identifier (all ones
    // when not found).
    int findCUItem(uint32_t did, uint32_t& logical) const;
    // False (and all ones) when no logical identifier is recorded.
    bool mapToLogicalDID(uint32_t did, uint32_t& logical) const;
    // False (and the default identifier) when it does not resolve.
    bool resolveLogicalDIDForSender(const CDeviceID& sender, const CDeviceID& target, CDeviceID& resolved) const;
    bool resolveLogicalDID(const CDeviceID& did, int16_t cpid, CDeviceID& resolved) const;
    int getDveSuite(int channel) const;

    // ---- transform engines ----
    // A keyer's or partition's connect code, handed to the engine manager;
    // false without one.
    bool requestTE(CConnectCodeRecord& record);
    // An effects send's engine request (20: any) and release, carried out by
    // the engine manager at the end of the next field; nothing without one.
    void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) override;
    void queueRelease(CDeviceID controller, uint32_t value) override;
    // An effects send's lock (true) or unlock of its owner's engine: the
    // allocation table's code (0 done); 2 without a table.
    uint32_t setTELock(bool lock, CDeviceID controller) override;
    // The engine manager attaches the controller's connect code to the
    // engine, or detaches the engine's controller; nothing without one.
    void attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) override;
    void detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) override;
    // Tells keyer 0 to 5 / background 0 to 3 of the M/E (0 to 4, 10 the
    // eDPM) whether its engine is active; another index is reported and
    // stands for 0.
    void notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) override;
    void notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) override;

    // ---- crosspoint buses ----
    // Whether a bus of M/E me (0 to 4, 10) may change from the current to
    // the new physical source: equal sources always, otherwise the M/E
    // feed-count table decides; false without a resource manager.
    bool checkReentrySource(uint32_t me, uint32_t currentSource, uint32_t newSource) const;
    // The same answer without counting the change (a search for a source
    // that may be taken).
    bool isReentrySourceAllowed(uint32_t me, uint32_t currentSource, uint32_t newSource) const;
    // How deep the M/E sits in the re-entry chain (4: it feeds no other),
    // for the register calculation.
    uint16_t getDownstreamDepth(uint32_t me) const;
    // The suite state's kPIDHoldInputs (getSuiteStateValue; a suite outside
    // 0 and 1 reads suite 0's).
    bool isSuiteHoldingInputs(int suite) const { return getSuiteStateValue(suite); }
    // The suite profile's kPIDDoesBusHoldInhibitBusLinking (a suite outside
    // 0 and 1 reads suite 0's); false without a profile.
    bool doesBusHoldInhibitLinking(int suite) const;
    // Whether one of the mapped outputs 1 to 54 shows aux bus auxBus (or
    // the aux bus pair of that number) of the suite on the side (1 side A,
    // any other side B); the first such output is written to output.
    bool isAuxBusOnMappedOutput(uint32_t auxBus, uint32_t side, uint32_t suite, uint32_t* output = nullptr) const;
    // Aux bus 0 to 45 feeds a channel of an external DVE (the system
    // configuration's entry), with the DVE and the channel.
    bool isAuxBusDveControlled(int32_t auxBus, uint32_t& dve, uint32_t& channel) const;
    // The suite that owns external DVE channel 0 or 1 (getDveSuite); 2 for
    // none.
    int getDveChannelSuite(int channel) const;
    // n for 1, 2 and 4 to 9, 2 for 3, -1 otherwise (mapDesignator).
    static int32_t mapSurfaceNumber(int32_t n) { return mapDesignator(n); }

    // The system resource manager behind the installed root; null without
    // one.
    CSysResourceMgr* getRoot() const {
        CResourceRoot* root = reachableRoot();
        return root ? root->getSysResourceMgr() : nullptr;
    }

private:
    ResourceMgr() = default;
    static ResourceMgr& facade();
    // Suite 1 as itself; any other number reads suite 0's.
    static int suiteOrFirst(int suite) { return suite == 1 ? 1 : 0; }
    // The root, or its tree, when the calling thread may reach it: once it
    // is published, or on the thread that builds it.
    CResourceRoot* reachableRoot() const;
    CFrFeatureBase* reachableTree() const;
    bool isReachable() const;
    std::atomic<CResourceRoot*> mRoot{nullptr};
    // The root's tree root, for the delivery on every message path.
    std::atomic<CFrFeatureBase*> mTree{nullptr};
    std::atomic<bool> mBuilt{false};
    std::atomic<std::thread::id> mBuilder{};
};

// The second global pointer to the facade, read by the E-MEM code.
ResourceMgr* getResourceMgr();
