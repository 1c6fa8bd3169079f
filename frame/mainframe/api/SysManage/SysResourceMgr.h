// The system resource manager: the root of the switcher's object tree and
// the owner of every long-lived switcher object. Its constructor builds the
// tree in one fixed order; an object that cannot be made leaves its pointer
// empty, and every walk skips empty pointers.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "features/me/MEFeedCountTable.h"
#include "features/transform/TEManager.h"
#include "hal/ReferenceStatus.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "frame/mainframe/api/SysManage/FrameListener.h"
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"
#include "frame/mainframe/api/SysManage/SysResourceServices.h"
#include "suite/SuiteSourceRemapping.h"
#include "hal/CrosspointInputs.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "stillstore/FileOpsManager.h"

class BackgroundGen;
class CAuxBusSuiteGroup;
class CCommsMgrTask;
class CDelayedCplQueue;
class CEditorInterpreter;
class CFileOpsManager;
class CFrameTallyMgr;
class CSysTallyHost;
class CCopySwapMgr;
class CFrFeatureGpiOutput;
class CFrFeatureImageStoreChannelPair;
class CFrFeatureLogicalRouter;
class CSystemRouterLinks;
class CFrFeatureBkgd;
class CFrFeatureKeyer;
class CFrFeatureMasterEMem;
class CFrFeatureMatchDef;
class CFrFeatureME;
class CFrFeaturePeripheralBus;
class CFrFeatureSetDef;
class CFrFeatureSrcMachinePool;
class CFrFeatureSuiteState;
class CFrFeatureSysState;
class CHalStatusWatcher;
class COstrelaAvailabilityTask;
class COstrelaClient;
class CPanelProfile;
class CRemAuxMappingPool;
class CRemoteAux32;
class CRemoteAuxCtrl;
class CSerialChannelAssignments;
class CSuiteComm;
class CSuiteProfile;
class CSysDirectory;
class CSystemConfig;
class CVersionInformation;
class CXptBus;

class CSysResourceMgr : public CFrFeatureBase,
                        public ICrosspointDestinations,
                        public CPanelCPIDSource,
                        public CFileOpsOwner,
                        public CMachineCtrlQueues {
public:
    static constexpr int kNumMEs = 6;  // M/E 1 to 5, then the external DPM
    static constexpr int kNumMatchDefs = 16;
    static constexpr int kNumSetDefs = 8;
    static constexpr int kNumGpiOutputs = 32;
    static constexpr int kNumPanelProfiles = 4;
    static constexpr int kNumChannelPairs = 3;
    // Tier numbers below the root: 1 to 96.
    static constexpr uint16_t kNumTiers = 97;
    // Rows of the creation table.
    static constexpr int kNumCreationRows = 32;

    // readyHandshake: the start-up object's, signalled when the system may
    // run (not owned; may be null).
    explicit CSysResourceMgr(CTaskHandshake* readyHandshake = nullptr);
    ~CSysResourceMgr() override;

    // Test hook: bit n makes creation row n (1 to 32) fail.
    static uint64_t sFailRows;

    // This manager as the root that the resource manager facade reaches
    // (what ResourceMgr::create, attach and destroy take).
    CResourceRoot* getResourceRoot() { return &mResourceServices; }

    // Every message passes the system directory's access check first: it
    // is forwarded (attemptRecovery), refused ("ACCESS DENIED", 9) or
    // routed by tier 1 of its (rewritten) target (0 the root itself). A
    // child's answer other than success is forwarded too (registration
    // excepted).
    uint32_t deliver(CFrameMsg& msg) override;
    // Re-addresses a message that the tree could not place by the fixed
    // forwarding table and delivers it once more; what no rule places goes
    // to the frame listener. The first ten successful forwards are traced.
    uint32_t attemptRecovery(CFrameMsg& msg);
    static constexpr int kForwardTraceBudget = 10;
    // Where forwarding delivers a re-addressed message: the root again, or
    // straight to the system configuration's or the system state's mailbox
    // (tiers 49 and 52).
    enum class ForwardVia { Root, SystemConfig, SystemState, SenderSuiteProfile };
    // Test hook: the trace budget and the one-time text start again.
    static void resetForwardTrace();
    // Target 0 or 1 shows the text on that suite state for the one control
    // point, 2 on both, anything else nowhere.
    void setStatusMessageForCPID(int16_t cpid, int target, const std::string& text, int64_t seconds);
    // The root's own operations: registration and custom action 125 (the
    // stored configuration is loaded: release the start-up object). Anything
    // else is not resolved yet.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The root's panel events; failures are reported as text only.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureBase::enjoyEvent;

    // EIC login of a control point 0 to 99 (events 1206 and 1210): the
    // system state's kPIDEICLoginOn of the control point.
    bool isEICLoggedIn(uint16_t cpid) const;
    // Whether the EIC password (kPIDEICPassword) is the given text; the
    // password itself is never handed out.
    bool isEICPassword(const std::string& text) const;
    static constexpr uint16_t kNumCPIDs = 100;

    // The second start phase, once the stored configuration is loaded: the
    // IOC-ready notifications, the task-based services, the connection gate
    // and the connection servers.
    void startSystem();
    // The IOC-ready message to every control unit (cue objects excepted),
    // both macro managers and both cue objects; runs under
    // "SuiteAssignMutex".
    void initNotifyIOCReadyAndSetSuiteAssignments();
    // Registers every object of the tree in the system directory.
    void registerTree();
    // The registration walk over the tiers below root, recording in
    // directory what answers.
    static void walkRegistration(CIOCMailBox& root, CSysDirectory& directory);

    // The suites after a system configuration load (custom action 126), and
    // each suite's editor source mapping handed to its edit controller
    // interpreter (second start phase).
    void reconfigureAfterConfigLoad();
    void copyEditorSettings();
    // The stored suite resources (operation types 12 to 15): the
    // chroma-key, transform-engine and iDPM pools ("1", "2", "3") and the
    // directory ("1") as elements under the node; a load republishes the
    // chroma and iDPM figures of both suites.
    void saveResourcesXml(CNVXmlNodeRef node);
    void loadResourcesXml(CNVXmlNodeRef node);

    // Custom action 1 in multi-suite mode: the file goes to the hub that
    // the toggle names (0 hub 2, 1 hub 1), and the toggle turns.
    uint32_t offerFileToHub(CFrameMsg& msg);

    // Time-code slot 1 or 2, copied under "TimeCodeReaderMutex"; true when
    // any of its words is not 0.
    bool readTimeCode(int slot, uint16_t (&words)[4]);
    // The field task's reference reading, both slots: the field count as
    // hours, minutes, seconds and frames (bit 7 25-frame at 50 fields a
    // second, else 30 frames without drop-frame), from midnight, wrapping
    // at 24 hours. Timed disk-recorder play starts against it.
    void writeReferenceTimeCode(uint32_t fieldCount, uint32_t fieldsPerSecond);
    // Suite index 0 or 1; null otherwise.
    CMachineCtrlEventQueue* getMachineCtrlEventQueue(int suite) override {
        return suite == 0 || suite == 1 ? &mMachineCtrlEventQueue[suite] : nullptr;
    }

    // How long startSystem waits on the "Connection Semaphore" (ms).
    static DWORD sConnectionWaitMs;
    bool isIOCReady() const override { return mIOCReady.load(); }

    // The file operations manager's NV-drain flag.
    bool isNVDrained() const;

    // ---- the tree (null where a row failed) ----
    // The child at a tier 1 to 96.
    CFrFeatureBase* getChild(uint16_t tier) const { return tier < kNumTiers ? mChildren[tier] : nullptr; }
    CSystemConfig* getSystemConfig() { return mSystemConfig; }
    // Format-conversion channel i's partner takes
    // i's line rate when they differ (without pairing back), then i's
    // Enable as a counted set. The partner is the configured scaler's; a
    // channel outside 0-7 or a missing channel or scaler: no pairing, one
    // line naming the channel.
    void syncSetDefPair(int channel);
    CFrFeatureSysState* getSysState() { return mSysState; }
    // Suite index 0 or 1; null otherwise.
    CFrFeatureSuiteState* getSuiteState(int suite) const { return bySuite(mSuiteState, suite); }
    CSuiteProfile* getSuiteProfile(int suite) const { return bySuite(mSuiteProfile, suite); }
    CFrFeatureMasterEMem* getMasterEMem(int suite) const { return bySuite(mMasterEMem, suite); }
    CSuiteComm* getSuiteComm(int suite) const { return bySuite(mSuiteComm, suite); }
    CEditorInterpreter* getEditorInterpreter(int suite) const { return bySuite(mEditor, suite); }
    CAuxBusSuiteGroup* getAuxBusSuiteGroup(int suite) const { return bySuite(mAuxBusGroup, suite); }
    CCopySwapMgr* getCopySwap(int suite) const { return bySuite(mCopySwap, suite); }
    // 0 to 4 for M/E 1 to 5, 10 the external DPM; null otherwise.
    CFrFeatureME* getME(int16_t me) const;
    CPanelProfile* getPanelProfile(int index) const;
    CFrFeatureImageStoreChannelPair* getChannelPair(int index) const;
    CFileOpsManager* getFileOpsManager() const { return mFileOps; }
    CDelayedCplQueue* getDelayedCplQueue() const { return mDelayedCplQueue; }
    CRemAuxMappingPool* getRemAuxMappingPool() const { return mRemAuxPool; }
    CSerialChannelAssignments* getSerialChannelAssignments() const { return mSerialChannels; }
    CFrFeaturePeripheralBus* getPeripheralBus() const { return mPeripheralBus; }
    CFrFeatureGpiOutput* getGpiOutput(int output) const {
        return output >= 0 && output < kNumGpiOutputs ? mGpiOutput[output] : nullptr;
    }
    CRemoteAuxCtrl* getRemoteAuxCtrl() const { return mRemoteAuxCtrl; }
    CRemoteAux32* getRemoteAux32() const { return mRemoteAux32; }
    CFrameTallyMgr* getTallyMgr() const { return mTallyMgr; }
    CFrFeatureSrcMachinePool* getSrcMachinePool() const { return mSrcMachinePool; }
    COstrelaClient* getOstrelaClient() const { return mOstrelaClient; }
    COstrelaAvailabilityTask* getAvailabilityTask() const { return mAvailabilityTask; }
    CFrFeatureLogicalRouter* getRouter() const { return mRouter; }
    CMachineCtrlEventTask* getMachineCtrlEventTask() const { return mMachineCtrlEvents; }
    // The field task's signal to machine control, once per field.
    void signalMachineControl() {
        if (mMachineCtrlEvents) mMachineCtrlEvents->signalField();
    }
    CResourceAllocator* getTEAllocator() const { return mTEAllocator; }
    TEManager* getTEManager() const { return mTEManager; }
    CCommsMgrTask* getCommsMgr() const { return mCommsMgr; }
    CHalStatusWatcher* getHalStatusWatcher() const { return mHalStatusWatcher; }
    CSysDirectory* getSysDirectory() const { return mSysDirectory; }

    // ---- embedded members ----
    PermissionPool& getIDPMPool() { return mIDPMPool; }
    PermissionPool& getChromaKeyPool() { return mChromaKeyPool; }
    CTEPool& getTEPool() { return mTEPool; }
    // Suite 0 or 1; a suite of 2 or more prints "ERR:
    // CSysResourceMgr::getSuiteSourceRemapping called with bad arg <n>" and
    // gives suite 1's.
    CSuiteSourceRemapping* getSuiteSourceRemapping(uint32_t suite);

    // ---- source remapping (SysResourceMgrServices.cpp) ----
    // Each change is made in the suite's remapping and in its profile's
    // source aliases; all but forceWBSource mark the routing changed.
    // The same lookup as getSuiteSourceRemapping, with its own text.
    CSuiteSourceRemapping* hcSuiteSourceRemapping(uint32_t suite);
    uint32_t getRemappedSource(uint32_t logical, uint32_t suite);
    // The logical group of M/E me (0 to 4, 10 none) takes the six sources
    // of wbME (-1 none).
    void forceWBSource(uint32_t suite, int me, int wbME);
    // The M/E's group is taken from the work buffer that owns its control
    // unit; none owns it: reported, and the M/E's own group.
    void updateWBSource(uint32_t suite, int me);
    bool setImageStoreOutputSource(uint32_t suite, int slot, int output);
    bool setBkgdGenSource(uint32_t suite, int slot, int generator);
    // In both suites; the answers are suite 2's.
    bool clearImageStoreOutputSource(int output);
    bool clearBkgdGenSource(int generator);
    void removeMappingToWBME(int me);

    // ---- lookups and services (SysResourceMgrServices.cpp) ----
    // An assignment value's suite mask: 1 gives 1, 2 and 3 give 2, 4 to 9
    // themselves, anything else -1.
    static int suiteMaskOf(int value);
    // Generator 0 or 1; null otherwise.
    BackgroundGen* getBackgroundGen(int generator) const;
    // Aux bus 0 to 45 of suite index 0 or 1; 46 is reported and gives the
    // still-store bus of pair 1; anything else is reported, none.
    CFrFeatureBase* hcGetAuxVVKBus(int32_t auxBus, uint32_t suite) const;
    // Whether aux bus 0 to 45 takes an external-DPM channel by its DVE
    // routing in the configuration (output type 1, input channel 0 to 3),
    // and which.
    bool isAuxFedByExternalDpm(int32_t auxBus, int32_t& channel) const;
    // The still-store bus of channel pair 1 to 3; none otherwise.
    CFrFeatureBase* hcGetStillStoreBus(int pair) const;
    // The still-store cache manager of suite index 0 or 1's hub; 2 gives
    // none silently, anything else is reported.
    CacheManager* hcGetCacheManager(uint32_t suite) const;
    // The tally manager's on-air report of a source for suite index 0 or
    // 1: the source's machine (custom action 17 with the flag and the
    // suite mask; 0 for a suite out of range, which is reported).
    void setSourceOnAir(uint16_t source, bool onAir, int suite);
    // One internal DPM unit for the suite, within its limit; both report
    // the suite's units in use to the system state.
    bool acquireIDPM(int suite);
    void releaseIDPM(int suite);
    // The allocation table's word to keyer 0 to 5 / background 0 to 3 of
    // an M/E (0 to 4, 10): another index is reported and 0 used; another
    // M/E does nothing. The keyer takes active as its kPIDTEAssigned; the
    // backgrounds have no effects send to tell yet. Engine and suite are
    // not used.
    void notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite);
    void notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite);
    // An effects send's lock (true) or unlock of the controller's engine:
    // the allocation table's code; 2 without a table.
    uint32_t setTELock(bool lock, CDeviceID controller, uint32_t unused);
    // Whether a switch may happen in this field: always in a progressive
    // format; in an interlaced or segmented-frame one by the system
    // options' field dominance (1 the field parity, 2 its negation, each
    // negated once more with invert; any other value always).
    bool isSwitchingField(uint32_t did, bool invert = false);
    // The field-parity test of the video standard.
    bool getFieldParity();
    // A start-up phase (1 to 5) to the file operations manager: 2 to
    // phases 3 and 4 once NV saves are enabled, else 1.
    uint32_t notifyStartupPhase(uint32_t phase);
    bool noFeatureTests(CConsoleIO& console, uint32_t value);

    // ---- suite resources and control points (SuiteResources.cpp) ----
    // A control point for a panel connection (10 to 99; 0xFFFF when none
    // is free, and nobody is told); suiteIndex takes its suite.
    uint16_t getCPID(uint32_t ipAddress, uint32_t& suiteIndex, const char* designation) override;
    // Whether the directory freed it; everybody is told.
    bool connectionClosed(uint16_t cpid) override;
    // The requests: each publishes the assignments and writes its status
    // code into the reporting suite's kPIDSuiteAssignStatus.
    bool eventSuiteAcquireResource(CpiEventData& event);          // 1200, 1208
    bool acquireResource(uint32_t selector, const CDeviceID& device, const CDeviceID& second);  // action 16
    bool eventSuiteReleaseResource(CpiEventData& event);          // 1201, 1209
    bool releaseResource(uint32_t selector, uint32_t did);
    bool releaseAllGpiOutputs();                                  // custom action 15
    bool eventSuiteAcquireDesired(CpiEventData& event);           // 1204
    bool eventSuiteReleaseUndesired(CpiEventData& event);         // 1211
    bool releaseAll(uint16_t cpid);                               // 1203
    // The designator of an event's code (-1 1, 0 and 1 2, 2 to 7 the code
    // + 2) and of custom action 16's selector (1 to 9); -1 for others.
    static int designatorOfCode(int16_t code);
    static int designatorOfSelector(uint32_t selector);
    void assignNotify(const CDeviceID& device, int16_t holder, int suiteIndex);
    void notifySuiteRelease(const CFrameMsg& resolved);
    void assignmentChangeNotify(const CDeviceID& device, int16_t holder, bool assigned);
    void refreshAfterAssignment();
    // The acquisition items of the directory's changed-unit walk: every
    // unit's with updateAll, else only those marked acquired or released.
    void publishAssignments(bool updateAll = true);
    void addAllAcquisitionItems();
    void publishChromaFigures(int suite);
    void publishIDPMFigures(int suite);
    void bumpSuiteDefinitionCount();
    void resendSuiteAssignments();

    // ---- per-field steps (the field task) ----
    void runMEModes();
    void runImageStore();
    void runCacheManagers();
    // Only when "ResourceAssign Mutex" is free at once: both master
    // E-MEMs; answers whether they ran.
    bool runMasterEMem();
    void runTally();
    void runCopySwap();
    void runDelayedCplQueue();

    // ---- bus linking (SysResourceMgrBusLinking.cpp) ----
    // Numbers every bus and fetches its link, then resolves the slaves;
    // false, and nothing done, before IOC ready.
    bool initBusLinking();
    // Each bus's configured slave resolved to the slave's crosspoint (both
    // suites in multi-suite operation); true.
    bool resolveBusLinkSlaves();
    // The crosspoint of bus number n of the suite: 0 to 45 aux buses, 46 +
    // 10p + j keyer j + 1 (j < 6) or background j - 5 of logical position p;
    // 1000 and anything else none. out is 1000, or a background's number in
    // physical terms.
    CXptBus* busLinkDetermineSlaveBusPtr(int32_t busNumber, uint32_t& out, uint32_t suite);
    // Logical M/E position 0 to 4 through the suite's remapping: M/E 0 to 4,
    // or -1.
    int physicalMEOf(int position, uint32_t suite);
    // The field task's fence: true waits up to 50 ms for "BusLinkingMutex"
    // (while bus linking is on), false releases it only when that wait got it.
    void lockBusLinking(bool lock);
    // Whether the field task's fence holds the mutex now.
    bool isBusLinkingLocked() const { return mBusLinkingLocked.load(); }

    // From the HAL field routine: each suite's aux bus group services its
    // next bus, suite 1 first (AuxBusSuiteGroup.cpp).
    void serviceAuxBuses() override;
    // Once per field: counts that drifted (sets that bypass the re-entry
    // check) are repaired from the buses.
    void verifyFeedCounts() override;
    // The field routine's transform-engine calls: each pass polls the
    // engines' presence (the M/Es' own TE field pass is not built yet);
    // the update runs the TE manager's field.
    void fieldPass(int pass) override;
    void teFieldUpdate() override;
    // The M/Es' per-field loops (M/E 1-5, then the eDPM): one part refresh
    // each, and the transform calculation with the action.
    void stepAllMEParts() override;
    void allMEFieldCalc(int action);
    // A connect code, an effects send's engine request and release, handed
    // to the TE manager; false and nothing without one.
    bool requestTE(CConnectCodeRecord& record);
    void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value);
    void queueRelease(CDeviceID controller, uint32_t value);
    // The hardware model's effects-send request (kind 1: a background's
    // send of the M/E on internal bus engine + 1, active): each background
    // whose send is on that bus without holding its engine asks for it,
    // once until it holds it (a refusal is not asked again each field).
    // Field task, under the M/E mutexes.
    void efxSendRequest(uint32_t kind, uint32_t engine, uint32_t meId, bool active);

    // ---- crosspoint destinations (CrosspointDestinations.cpp) ----
    // What decides destination 1 to 144 (source 136 for any other).
    CXptBus* getDestinationObject(uint16_t destination);
    // Whether destination 1 to 144 takes side B (the key).
    bool isSideB(uint16_t destination);
    // Keyer 0 to 5 / background 0 to 3 of the M/E; another index is
    // reported and gives the first.
    CFrFeatureKeyer* getKeyer(CFrFeatureME* me, int keyer) const;
    CFrFeatureBkgd* getBkgd(CFrFeatureME* me, int bkgd) const;
    // The crosspoint input, or 99 when it belongs to an M/E that is absent.
    uint16_t checkMESource(uint16_t input) const;
    // The HAL calculation's view (ICrosspointDestinations): the table built
    // from this manager and its system configuration, emptied when this
    // built it, and the inputs of one whole table through checkMESource.
    void buildCrosspointTable() override;
    void releaseCrosspointTable() override;
    void readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) override;
    uint16_t referenceInputNumber() override;
    uint16_t analyzerSourceInputNumber() override;
    // What the register calculation reads each field (HalCalcInputs.cpp):
    // the suites' background generators, the system options' test pattern
    // signals and matte limiter, and each M/E's downstream depth.
    bool readBackgroundGenerator(int generator, SBackgroundGenValues& values) override;
    uint16_t testPatternTopSignal() override;
    uint16_t testPatternBottomSignal() override;
    uint32_t matteGenLimiter() override;
    uint16_t cascadeDepth(uint32_t me) override;
    void cascadeDepths(const uint32_t* mes, int count, uint16_t* depths) override;
    CSuiteProfile* suiteProfile(int suite) override { return getSuiteProfile(suite); }
    CFrFeatureAuxVVKBus* auxBus(int suite, int16_t bus) override;
    uint16_t videoAspect() override;
    CSystemConfig* systemConfig() override { return getSystemConfig(); }
    TEManager* teManager() override { return getTEManager(); }
    bool selectAncDataOn() override;
    // The hardware model's M/Es and their boards: the presence reports go to
    // the system state and mark the routing changed.
    CFrFeatureME* meFeature(uint32_t me) override { return getME(int16_t(me)); }
    bool reportMEPresence(int16_t me, bool present) override;
    void reportEDPMPresence(bool present) override;
    void setSlotBoardStatus(uint16_t slot, bool present) override;

    CMEFeedCountTable& getFeedCountTable() { return mFeedCounts; }
    CFrameListener& getFrameListener() { return mFrameListener; }
    CChassisInfoServices& getChassisInfo() { return mChassisInfo; }
    CMutex& getSuiteAssignMutex() { return mSuiteAssignMutex; }
    CMutex& getCPIDMutex() { return mCPIDMutex; }
    // Who is told about connections; guarded by "CPIDMutex".
    CConnectionListenerRegistry& getConnectionListenerRegistry() { return mConnectionListeners; }
    // Has the file operations manager drop its queued jobs of the file kind
    // for the suite index; 0 without one.
    uint32_t abortFileKind(uint32_t fileKind, uint32_t suite);
    CMutex& getTimeCodeReaderMutex() { return mTimeCodeReaderMutex; }
    CMutex& getResourceAssignMutex() { return mResourceAssignMutex; }
    CSemaphore& getConnectionSemaphore() { return mConnectionSemaphore; }
    void releaseConnectionSemaphore() override { mConnectionSemaphore.release(1, nullptr); }
    void postStatusMessage(int target, const std::string& text, int16_t seconds, int mode) override;
    void markRoutingChanged() { mRoutingChanged = true; }
    // The routing-changed flag, cleared by the reading.
    bool takeRoutingChanged() override { return mRoutingChanged.exchange(false); }

    // The feature-tests console page of suite index 0 or 1 (anything but 0
    // is suite 2): repeated until x (120) is chosen or the console has
    // gone; always true.
    bool runFeatureTests(CConsoleIO& console, int suite);
    using CFrFeatureBase::runFeatureTests;

    // ---- more per-field steps of the field task (SysResourceMgrFieldSteps.cpp) ----
    // Each skips the objects that were not made; none allocates or prints
    // except where said.
    // While the key-drop switch is on, "KeyDropMutex" with a 50 ms wait:
    // whether it was taken; unlockKeyDrop releases it (only after a lock
    // that answered true).
    bool lockKeyDrop();
    void unlockKeyDrop();
    void setKeyDropEnabled(bool on) { mKeyDropEnabled.store(on); }
    bool isKeyDropEnabled() const { return mKeyDropEnabled.load(); }
    // The P-Bus II feature pulses its active devices.
    void wakePBusDevices();
    // Each suite's macro manager counts its delay down.
    void runMacroTiming();
    // Whether either suite's issue manager saw panel activity since the
    // last call.
    bool hasPanelActivity();

    // Entry index of the system state's version table; null when absent.
    CVersionInformation* getVersionInformation(int index);

    // ---- from the frame's status monitor ----
    // One record per chassis slot.
    void setSlotTable(const CSlotStatus* slots);
    // The power-supply bits with the all-fans-working and temperature-normal
    // flags (0 or 1): the frame's health on the panel-connections list.
    void setPowerSupplyStatus(uint16_t status, uint8_t allFansWorking, uint8_t temperatureNormal);
    void setEnvironmentWords(uint16_t first, uint16_t second);
    void setReferenceStatus(CReferenceStatus status);
    // Mode 1 puts "! " and mode 2 "* " before the text (the caller's text
    // changes); target 0 or 1 shows it on that suite's status line, 2 on
    // both, anything else nowhere. Answers the target.
    int setStatusMessage(int target, std::string& text, int64_t seconds, int mode);
    // Panel message timing of both suites' hubs.
    void showMessageTiming();
    void showCplTiming() { showMessageTiming(); }

protected:
    // Forwarding's delivery of a re-addressed message.
    virtual uint32_t deliverVia(ForwardVia via, CFrameMsg& msg);

private:
    template <class T>
    static T* bySuite(T* const (&objects)[2], int suite) {
        return suite == 0 || suite == 1 ? objects[suite] : nullptr;
    }
    template <class T, class... Args>
    static T* makeRow(int row, Args&&... args);

    // The release of one device from its holder (a CPID or a designator):
    // the directory's answer (0 not done, 1 released, 2 bad CPID, 3 not
    // acquired), or 4 when the device was not resolved, which is reported
    // naming the request.
    uint32_t releaseCore(const CDeviceID& device, int16_t holder, const char* where);
    bool acquireFor(const CDeviceID& device, int16_t holder, const CDeviceID& second);
    int suiteIndexOf(int16_t cpid) const;
    void setAssignStatus(int suite, uint16_t status);
    void createTree();
    void setPoolCapacities();
    void clearSuite2Remapping();
    // The table of child mailboxes by tier.
    void buildIOCList();
    void addChild(CFrFeatureBase* child);
    uint32_t processCustomAction(CFrameMsg& msg);
    uint32_t setMultiSuitesAction(CFrameMsg& msg);
    uint32_t nvChangedQuery(CFrameMsg& msg);
    uint32_t saveResourcesMsg(CFrameMsg& msg);
    uint32_t loadResourcesMsg(CFrameMsg& msg);
    void setResourceXmlIDs();
    uint32_t refuseAccess(CFrameMsg& msg);
    bool eicLoginEvent(CpiEventData& event, bool on);
    bool eicPasswordEvent(CpiEventData& event);
    uint32_t passEvent(CFrameMsg& msg);
    // Event 2: the first data byte picks GPI output 0 to 31.
    bool gpiOutputEvent(CpiEventData& event);
    uint32_t offerToStateObjects(CFrameMsg& msg);

    CTaskHandshake* mReadyHandshake;
    CSysDirectory* mSysDirectory = nullptr;
    CChassisInfoServices mChassisInfo;
    PermissionPool mIDPMPool;
    PermissionPool mChromaKeyPool;
    CTEPool mTEPool;
    // The TE manager's effects-send handler.
    struct EfxSendRequests : CTEEfxSendHandler {
        explicit EfxSendRequests(CSysResourceMgr& owner) : mOwner(owner) {}
        void efxSendRequest(uint32_t kind, uint32_t engine, uint32_t meId, bool active) override
        {
            mOwner.efxSendRequest(kind, engine, meId, active);
        }
        CSysResourceMgr& mOwner;
        // Per M/E index (0 to 4, the eDPM) and background: engine + 1 last
        // asked for, 0 for none.
        uint8_t mAsked[6][4] = {};
    };
    EfxSendRequests mEfxSendRequests{*this};
    CMEFeedCountTable mFeedCounts;
    CSuiteSourceRemapping mRemapping[2];
    CTaskHandshake mRemoteAuxHandshake;
    CFrameListener mFrameListener;
    CMutex mTimeCodeReaderMutex;
    CMutex mCPIDMutex;
    // Outlives the tree, whose objects leave it as they are destroyed.
    CConnectionListenerRegistry mConnectionListeners{mCPIDMutex};
    CMutex mSuiteAssignMutex;
    CMachineCtrlEventQueue mMachineCtrlEventQueue[2];
    std::atomic<bool> mIOCReady{false};
    std::atomic<uint32_t> mHubToggle{0};
    uint16_t mTimeCode[2][4] = {};
    std::atomic<bool> mRoutingChanged{false};
    // Whether the field task's lockBusLinking(true) got the mutex.
    std::atomic<bool> mBusLinkingLocked{false};
    std::atomic<bool> mKeyDropEnabled{true};
    CMutex mResourceAssignMutex;
    CSemaphore mConnectionSemaphore;
    CTaskHandshake mMachineCtrlHandshake;
    CCommsMgrTask* mCommsMgr = nullptr;
    CSysResourceServices mResourceServices{*this};
    // The process-wide objects are released only by the tree that made
    // them.
    bool mOwnsFacade = false;
    bool mOwnsCommsMgr = false;
    bool mOwnsAvailabilityTask = false;
    bool mOwnsRouter = false;

    // Rows of the creation table.
    CFrFeatureSysState* mSysState = nullptr;
    CFrFeatureMasterEMem* mMasterEMem[2] = {nullptr, nullptr};
    CRemAuxMappingPool* mRemAuxPool = nullptr;
    CSystemConfig* mSystemConfig = nullptr;
    CFileOpsManager* mFileOps = nullptr;
    CDelayedCplQueue* mDelayedCplQueue = nullptr;
    CSuiteComm* mSuiteComm[2] = {nullptr, nullptr};
    CEditorInterpreter* mEditor[2] = {nullptr, nullptr};
    CSuiteProfile* mSuiteProfile[2] = {nullptr, nullptr};
    CPanelProfile* mPanelProfile[kNumPanelProfiles] = {};
    CFrFeatureSuiteState* mSuiteState[2] = {nullptr, nullptr};
    CFrFeatureME* mME[kNumMEs] = {};
    CFrFeatureMatchDef* mMatchDef[kNumMatchDefs] = {};
    CFrFeatureSetDef* mSetDef[kNumSetDefs] = {};
    CAuxBusSuiteGroup* mAuxBusGroup[2] = {nullptr, nullptr};
    BackgroundGen* mBkgdGen[2] = {nullptr, nullptr};
    CFrFeatureImageStoreChannelPair* mChannelPair[kNumChannelPairs] = {};
    CFrFeaturePeripheralBus* mPeripheralBus = nullptr;
    CFrFeatureGpiOutput* mGpiOutput[kNumGpiOutputs] = {};
    CSerialChannelAssignments* mSerialChannels = nullptr;
    CRemoteAuxCtrl* mRemoteAuxCtrl = nullptr;
    CRemoteAux32* mRemoteAux32 = nullptr;
    CCopySwapMgr* mCopySwap[2] = {nullptr, nullptr};
    CSysTallyHost* mTallyHost = nullptr;
    CFrameTallyMgr* mTallyMgr = nullptr;
    CFrFeatureSrcMachinePool* mSrcMachinePool = nullptr;
    COstrelaClient* mOstrelaClient = nullptr;
    COstrelaAvailabilityTask* mAvailabilityTask = nullptr;
    CFrFeatureLogicalRouter* mRouter = nullptr;
    // What router control reads of the configuration (its own while it
    // owns router control).
    std::unique_ptr<CSystemRouterLinks> mRouterLinks;
    CMachineCtrlEventTask* mMachineCtrlEvents = nullptr;
    CResourceAllocator* mTEAllocator = nullptr;
    TEManager* mTEManager = nullptr;
    CHalStatusWatcher* mHalStatusWatcher = nullptr;


    // Children by tier (entry 0 unused).
    CFrFeatureBase* mChildren[kNumTiers] = {};
};
