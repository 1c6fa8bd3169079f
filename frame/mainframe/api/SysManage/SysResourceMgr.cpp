#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

#include <iostream>
#include <new>
#include <utility>

#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "suite/SourceAliases.h"
#include "devices/editor/EditorInterpreter.h"
#include "api/cpi/CuEntryMsg.h"
#include "devices/FrFeatureGpiOutput.h"
#include "config/RouterConfigLinks.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "frame/mainframe/api/SysManage/SysTallyHost.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/KfTree.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "transitions/FrFeatureMacroMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "hal/HalStatusWatcher.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/TEImageCalc.h"
#include "features/transform/TEPackets.h"
#include "platform/settings.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/TovelBackConfig.h"
#include "suite/PanelProfile.h"
#include "suite/SuiteProfile.h"
#include "transitions/FrFeatureCopySwap.h"

uint64_t CSysResourceMgr::sFailRows = 0;

namespace {

CFrameID childFID(int tier) { return CFrameID(CFrameID(), uint16_t(tier)); }

// Suite masks: 2 for suite 1, 4 for suite 2.
int suiteMask(int suite) { return suite == 0 ? 2 : 4; }

// kDIDSystem: sub-kind in bits 0 to 7, suite in bits 8 to 11.
CDeviceID systemDID(uint32_t subKind, uint32_t suite = 0) { return CDeviceID(kDIDSystem, subKind, suite, 0); }

// Priorities of the task table.
const int kPriorityMachCtrlConnRetry = kTaskPriorities[30];  // -7
const int kPriorityMachCtrlEvents = kTaskPriorities[18];     // 1

// A 16-bit count from a setting; out of range gives 0.
uint16_t countSetting(const char* key) {
    const long value = platform::settings::getInt(key);
    return value > 0 && value <= 0xFFFF ? uint16_t(value) : 0;
}

void line(const char* text) { std::cout << text << std::endl; }

}  // namespace

template <class T, class... Args>
T* CSysResourceMgr::makeRow(int row, Args&&... args) {
    if (sFailRows & (uint64_t(1) << row)) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

CSysResourceMgr::CSysResourceMgr(CTaskHandshake* readyHandshake)
    : CFrFeatureBase(systemDID(7), CFrameID()),
      mReadyHandshake(readyHandshake),
      mSysDirectory(new (std::nothrow) CSysDirectory()),
      mIDPMPool("iDpmPoolMutex"),
      mChromaKeyPool("ChromaKeyPoolMutex"),
      mTimeCodeReaderMutex(false, "TimeCodeReaderMutex"),
      mCPIDMutex(false, "CPIDMutex"),
      mSuiteAssignMutex(false, "SuiteAssignMutex"),
      mResourceAssignMutex(false, "ResourceAssign Mutex"),
      mConnectionSemaphore(0, 1, "Connection Semaphore") {
    mName = "CSysResourceMgr";
    mOwnsCommsMgr = CCommsMgrTask::createInstance(this);
    mCommsMgr = CCommsMgrTask::instance();
    // Installed before the first row is made: the rows reach the root
    // through the facade while the tree is being built. Threads already
    // running (the network configuration client, the rows' own tasks) reach
    // it only once it is whole.
    mOwnsFacade = ResourceMgr::create(&mResourceServices);
    createTree();
}

void CSysResourceMgr::createTree() {
    ResourceMgr* router = ResourceMgr::instance();

    mSysState = makeRow<CFrFeatureSysState>(1, systemDID(1), childFID(52), this);
    for (int s = 0; s < 2; ++s)
        mMasterEMem[s] =
            makeRow<CFrFeatureMasterEMem>(2, CDeviceID(kDIDMasterEMemLevel, 1, uint32_t(s)), childFID(50 + s));
    mRemAuxPool = makeRow<CRemAuxMappingPool>(3, systemDID(11), childFID(64));
    // The still store makes the configuration's cache-back configurations.
    CSystemConfig::installCacheBackFactory(&CTovelBackConfig::make);
    try {
        mSystemConfig = makeRow<CSystemConfig>(4, CSystemConfig::deviceID(), childFID(49));
    } catch (int) {
        // A source that could not be made (already reported).
        mSystemConfig = nullptr;
    }
    if (!mSystemConfig) line("ERROR: sysConfig failed to init");
    // The options reach the M/Es through the router, as a message.
    if (mSystemConfig) {
        mSystemConfig->setRouter(router);
        mSystemConfig->getSystemOptions().setRouter(router);
    }
    mFileOps = makeRow<CFileOpsManager>(5, systemDID(5), childFID(48), this);
    mDelayedCplQueue = makeRow<CDelayedCplQueue>(6, mSysDirectory);
    if (!mDelayedCplQueue) line("ERROR: Could not create delayed CPL queue");
    for (int s = 0; s < 2; ++s) {
        mSuiteComm[s] = makeRow<CSuiteComm>(7, systemDID(4, uint32_t(s)), childFID(55 + s), router, mSystemConfig);
        if (mCommsMgr) mCommsMgr->setSuiteComm(s, mSuiteComm[s]);
    }
    // The store's memory blocks, shared by the two suites' caches; a
    // stored division that adds up to it is restored by the start-up load.
    const uint16_t stillStoreBlocks = countSetting("still_store_memory_blocks");
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->cacheCommand(stillStoreBlocks);
    for (int s = 0; s < 2; ++s)
        mEditor[s] = makeRow<CEditorInterpreter>(8, mMasterEMem[s], CDeviceID(kDIDProtocol, 2, uint32_t(s)),
                                                 childFID(46 + s),
                                                 mSuiteComm[s] ? mSuiteComm[s]->getObjectAccess() : nullptr,
                                                 uint16_t(s == 0 ? 2 : 4));
    for (int s = 0; s < 2; ++s)
        mSuiteProfile[s] = makeRow<CSuiteProfile>(9, mMasterEMem[s],
                                                  mSuiteComm[s] ? mSuiteComm[s]->getMacroMgr() : nullptr,
                                                  CDeviceID(kDIDSuiteSurfaceCtlPoint, uint32_t(s), 0, 0),
                                                  childFID(57 + s), suiteMask(s));
    // Source remapping follows the suite profiles.
    for (int s = 0; s < 2; ++s) mRemapping[s].setSuiteProfile(mSuiteProfile[s]);
    if (mSystemConfig) mSystemConfig->refreshMappedOutputs();
    for (int p = 0; p < kNumPanelProfiles; ++p)
        mPanelProfile[p] = makeRow<CPanelProfile>(10, CDeviceID(kDIDSurface, uint32_t(p)), childFID(59 + p));
    for (int s = 0; s < 2; ++s)
        mSuiteState[s] = makeRow<CFrFeatureSuiteState>(11, systemDID(2, uint32_t(s)), childFID(53 + s),
                                                      &mConnectionListeners);
    for (int m = 0; m < 5; ++m)
        mME[m] = makeRow<CFrFeatureME>(12, CDeviceID(kDIDME, uint32_t(m), 0, 0, 0), childFID(1 + m));
    mME[5] = makeRow<CFrFeatureME>(13, CDeviceID(kDIDME, 10, 0, 0, 0), childFID(96));
    if (mSysState) {
        for (int m = 0; m < kNumMEs; ++m)
            if (mME[m]) mSysState->publishMEDeviceID(int16_t(m < 5 ? m : 10), mME[m]->getDID());
    }
    std::cout << "\n  +++++ expect large source memory files +++++\n\n" << std::flush;
    for (int i = 0; i < kNumMatchDefs; ++i)
        mMatchDef[i] = makeRow<CFrFeatureMatchDef>(14, CDeviceID(kDIDMatchDef, uint32_t(i), 0), childFID(72 + i),
                                                   mSystemConfig ? mSystemConfig->getMatchDefSrc(i) : nullptr);
    for (int i = 0; i < kNumSetDefs; ++i)
        mSetDef[i] = makeRow<CFrFeatureSetDef>(15, CDeviceID(kDIDSetDef, uint32_t(i), 0), childFID(88 + i),
                                               mSystemConfig ? mSystemConfig->getSetDefScaler(i) : nullptr);
    for (int s = 0; s < 2; ++s)
        mAuxBusGroup[s] = makeRow<CAuxBusSuiteGroup>(16, CDeviceID(kDIDAuxBusSuiteGroup, 0, uint32_t(s)),
                                                     childFID(8 + s), s);
    for (int g = 0; g < 2; ++g)
        mBkgdGen[g] = makeRow<BackgroundGen>(17, CDeviceID(kDIDBkgdGen, uint32_t(g), 0), childFID(6 + g));
    for (int p = 0; p < kNumChannelPairs; ++p)
        mChannelPair[p] = makeRow<CFrFeatureImageStoreChannelPair>(18, CDeviceID(kDIDStillStore, uint32_t(p + 1)),
                                                                   childFID(10 + p), p, 2 * p, 2 * p + 1);
    mPeripheralBus = makeRow<CFrFeaturePeripheralBus>(19, systemDID(6), childFID(13));
    for (int i = 0; i < kNumGpiOutputs; ++i)
        mGpiOutput[i] = makeRow<CFrFeatureGpiOutput>(20, CDeviceID(kDIDGPIOut, uint32_t(i), 0), childFID(14 + i));
    mSerialChannels = makeRow<CSerialChannelAssignments>(21, systemDID(8), childFID(71));
    mRemoteAuxCtrl = makeRow<CRemoteAuxCtrl>(22, CDeviceID(kDIDProtocol, 4, 0), childFID(69), mSystemConfig);
    mRemoteAux32 = makeRow<CRemoteAux32>(23, CDeviceID(), router, mSystemConfig);
    for (int s = 0; s < 2; ++s)
        mCopySwap[s] = makeRow<CCopySwapMgr>(24, systemDID(3, uint32_t(s)), childFID(66 + s), mMasterEMem[s],
                                                   router, s);
    mTallyHost = new (std::nothrow) CSysTallyHost(this);
    mTallyMgr = makeRow<CFrameTallyMgr>(25, CDeviceID(kDIDTallyCalc, 0, 0), childFID(70), mTallyHost);
    installSysMachineMaker();
    mSrcMachinePool = makeRow<CFrFeatureSrcMachinePool>(26, systemDID(9), childFID(63));
    // The master client: no owner, machine 0, no channel; it opens the kit.
    mOstrelaClient = makeRow<COstrelaClient>(27, nullptr, uint16_t(0), std::string(), 0u);
    mOwnsAvailabilityTask = !COstrelaAvailabilityTask::instance();
    if (!(sFailRows & (uint64_t(1) << 28)) && mOwnsAvailabilityTask)
        COstrelaAvailabilityTask::createInstance(kTaskNames[kTaskMachCtrlConnRetry], kPriorityMachCtrlConnRetry);
    mAvailabilityTask = COstrelaAvailabilityTask::instance();
    mOwnsRouter = !CFrFeatureLogicalRouter::instance();
    if (!(sFailRows & (uint64_t(1) << 29))) {
        if (mOwnsRouter) {
            mRouterLinks.reset(new CSystemRouterLinks(mSystemConfig, router));
            CFrFeatureLogicalRouter::createInstance(CDeviceID(kDIDRouter, 0, 0), mRouterLinks.get(), childFID(68));
        }
        mRouter = CFrFeatureLogicalRouter::instance();
    }
    // The sources' router settings query their destinations through it.
    if (mRouter) CRouterType::setLogicalRouter(mRouter);
    mMachineCtrlEvents = makeRow<CMachineCtrlEventTask>(30, this, mSrcMachinePool, kTaskNames[kTaskMachCtrlEvents],
                                                        kPriorityMachCtrlEvents);
    mTEAllocator = makeRow<CResourceAllocator>(31, router, &mTEPool);
    if (!mTEAllocator) line("ERROR: Resource Allocator failed to init in SysResourceMgr");
    // The engines' records reach their boards' packet blocks from the first
    // field on.
    CTEHardwareIface::installPacketBuilder(&CTEPackets::instance());
    CTEHardwareIface* teHardware = CTEHardwareIface::getTEHardware();
    if (teHardware) mTEManager = makeRow<TEManager>(32, teHardware, mTEAllocator, &mEfxSendRequests);
    if (!mTEManager) line("ERROR: Transform Engine failed to init in SysResourceMgr");
    if (CHalStatusWatcher::create()) mHalStatusWatcher = CHalStatusWatcher::instance();
    else std::cout << "\nError Creating CGPIReceiver Object" << std::endl;

    setPoolCapacities();
    // The keyframe record pools count in the E-MEM space from now on.
    CMemoryCheck::setPoolFiguresSource(&kfPoolFigures);
    // The E-MEM objects counted while the tree was built, and the space left.
    if (CMemoryCheck* memory = mSysState ? mSysState->getMemoryCheck() : nullptr) memory->computeTotals();
    for (int i = 0; i < kNumMatchDefs && mSystemConfig; ++i) mSystemConfig->setMatchDefFeature(i, mMatchDef[i]);
    for (int i = 0; i < kNumSetDefs && mSystemConfig; ++i) mSystemConfig->setSetDefFeature(i, mSetDef[i]);
    clearSuite2Remapping();
    buildIOCList();
    registerTree();
    if (mRemAuxPool) mRemAuxPool->connectMaps();
    CDeviceID unit;
    for (bool more = mSysDirectory && mSysDirectory->getFirstChangedCU(unit); more;
         more = mSysDirectory->getNextChangedCU(unit)) {
        for (CSuiteProfile* profile : mSuiteProfile)
            if (profile) profile->addDesiredResourceItem(unit.getIDValue(), 0);
    }
    mFrameListener.clearFrameID();
    // The tree is whole: from here every thread reaches it, the file task
    // from its first job.
    if (mOwnsFacade) ResourceMgr::publish(&mResourceServices);
    // The multi-suite switch is not stored: the directory takes it before
    // the stored configuration loads, whose resources part restores the
    // suites' assignments only in multi-suite mode.
    if (mSystemConfig) mSystemConfig->announceMultiSuites();
    if (mFileOps)
        mFileOps->startFileOpsTask();
    else
        std::cout << "ERROR:FileOpsTask failed to start" << std::endl;
}

// Internal DPMs and chroma keyers as the frame offers them, transform
// engines always 4; suite 1 is allotted them all. The system state shows
// the iDPM and chroma-keyer figures from here on, before any panel asks.
void CSysResourceMgr::setPoolCapacities() {
    struct PoolRow {
        PermissionPool* pool;
        uint16_t capacity;
        void (CSysResourceMgr::*publish)(int suite);
    } const rows[] = {
        {&mIDPMPool, countSetting("frame_idpm_channels"), &CSysResourceMgr::publishIDPMFigures},
        {&mChromaKeyPool, countSetting("frame_chroma_keyers"), &CSysResourceMgr::publishChromaFigures},
        {&mTEPool, 4, nullptr},
    };
    for (const PoolRow& row : rows) {
        row.pool->setCapacity(row.capacity);
        row.pool->setAllotment(0, row.pool->getCapacity());
        row.pool->setAllotment(1, 0);
        if (!row.publish) continue;
        for (int suite = 0; suite < 2; ++suite) (this->*row.publish)(suite);
    }
}

void CSysResourceMgr::buildIOCList() {
    CFrFeatureBase* const singles[] = {
        mSysState,       mRemAuxPool,    mSystemConfig,  mFileOps,       mME[0],         mME[1],
        mME[2],          mME[3],         mME[4],         mME[5],         mPeripheralBus, mSerialChannels,
        mRemoteAuxCtrl,  mTallyMgr,      mSrcMachinePool, mRouter,
    };
    for (CFrFeatureBase* child : singles) addChild(child);
    for (int s = 0; s < 2; ++s) {
        CFrFeatureBase* const perSuite[] = {mMasterEMem[s], mSuiteComm[s],   mEditor[s],  mSuiteProfile[s],
                                            mSuiteState[s], mAuxBusGroup[s], mCopySwap[s], mBkgdGen[s]};
        for (CFrFeatureBase* child : perSuite) addChild(child);
    }
    for (CPanelProfile* p : mPanelProfile) addChild(p);
    for (CFrFeatureMatchDef* m : mMatchDef) addChild(m);
    for (CFrFeatureSetDef* d : mSetDef) addChild(d);
    for (CFrFeatureImageStoreChannelPair* p : mChannelPair) addChild(p);
    for (CFrFeatureGpiOutput* g : mGpiOutput) addChild(g);
}

void CSysResourceMgr::addChild(CFrFeatureBase* child) {
    if (!child) return;
    const CFrameID& fid = child->getFrameID();
    if (fid.mDepth == 1 && fid.mTier[1] > 0 && fid.mTier[1] < kNumTiers) mChildren[fid.mTier[1]] = child;
}

template <class T, size_t N>
static void deleteAll(T* (&objects)[N]) {
    for (T*& object : objects) {
        delete object;
        object = nullptr;
    }
}

CSysResourceMgr::~CSysResourceMgr() {
    // The file jobs stream into the tree: their task ends first.
    if (mFileOps) mFileOps->stopTasks();
    // No new panel, and the connected ones gone while everything they call
    // (hubs, directory, system state) still exists.
    if (mCommsMgr && mOwnsCommsMgr) CCommsMgrTask::destroyInstance();
    mCommsMgr = nullptr;
    // Macro playback delivers into the tree: it ends before the tree does.
    for (CSuiteComm* hub : mSuiteComm)
        if (hub && hub->getMacroMgr()) hub->getMacroMgr()->stopPlayTask();
    // So do both hubs' issue cycles: the first suite's objects go while the
    // second hub would still be reading them.
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->stopIssueTask();
    // The device selection reaches the machines and the configuration.
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->stopMachinePanelManagers();
    // No lookup may reach the objects of a table built from this manager.
    releaseDestinationTable(this);
    // The tally stream's port reads the contact tally line's settings, which
    // go with the configuration: the stream lets go of its port first.
    if (mTallyMgr) mTallyMgr->closeSerialTally();
    // So do the peripheral bus's ports, which read the P-Bus II channels'.
    if (mPeripheralBus) mPeripheralBus->closeAllPorts();
    // So do the edit controllers' links, whose ports read the editor
    // interfaces' settings.
    for (CEditorInterpreter* editor : mEditor)
        if (editor) editor->stopProtocol();
    // The serial remote aux line's port reads the remote aux line's
    // settings, which go with the configuration: the controller closes it.
    if (mRemoteAuxCtrl) mRemoteAuxCtrl->close();
    // The network remote aux threads read the panel slots and switch the
    // aux buses.
    if (mRemoteAux32) mRemoteAux32->stop();
    // So do the source machines' serial clients, whose ports read the
    // machine configurations' settings.
    if (mSrcMachinePool) mSrcMachinePool->closePhysicalMachines();
    // Every task that delivers into the tree has ended: nothing routes to a
    // child from here on.
    for (CFrFeatureBase*& child : mChildren) child = nullptr;
    // The event task dispatches into the pool, and the pool's internal
    // machines into the still-store pairs' channel machines: it ends first.
    delete mMachineCtrlEvents;
    mMachineCtrlEvents = nullptr;
    delete mSysDirectory;
    delete mSysState;
    delete mSystemConfig;
    delete mFileOps;
    delete mDelayedCplQueue;
    deleteAll(mME);
    deleteAll(mChannelPair);
    delete mPeripheralBus;
    delete mSerialChannels;
    delete mRemoteAuxCtrl;
    delete mRemoteAux32;
    // The remote aux mapping pool is owned like every other row.
    delete mRemAuxPool;
    deleteAll(mCopySwap);
    delete mTallyMgr;
    delete mTallyHost;
    delete mSrcMachinePool;
    delete mOstrelaClient;
    delete mTEAllocator;
    delete mTEManager;
    for (int s = 0; s < 2; ++s) {
        delete mSuiteState[s];
        delete mMasterEMem[s];
        delete mSuiteComm[s];
        delete mEditor[s];
        delete mSuiteProfile[s];
        delete mAuxBusGroup[s];
    }
    deleteAll(mPanelProfile);
    deleteAll(mBkgdGen);
    deleteAll(mGpiOutput);
    deleteAll(mMatchDef);
    deleteAll(mSetDef);
    if (mOwnsFacade) ResourceMgr::destroy(&mResourceServices);
    if (mAvailabilityTask && mOwnsAvailabilityTask) COstrelaAvailabilityTask::destroyInstance();
    if (mRouter && mOwnsRouter) {
        CRouterType::setLogicalRouter(nullptr);
        CFrFeatureLogicalRouter::destroyInstance();
    }
    if (mHalStatusWatcher) CHalStatusWatcher::destroy();
}

uint32_t CSysResourceMgr::deliver(CFrameMsg& msg) {
    // Without a directory nothing but the frame's own unchecked messages
    // reaches the tree.
    const uint32_t asSent = msg.mTargetDID.getIDValue();
    // Both suites' control points are one unit to the directory, which
    // places either at the first profile: the frame's own message to the
    // second suite's profile goes to it by name (the first's, with all
    // fields 0, stays the sender's suite's).
    if (msg.mResolveTarget && msg.mCPID < 0 && mSuiteProfile[1] && asSent == mSuiteProfile[1]->getDID().getIDValue()) {
        msg.mTargetFID = mSuiteProfile[1]->getFrameID();
        return mSuiteProfile[1]->deliver(msg);
    }
    // A router preference's identifier names its suite, but the directory
    // places both suites' at the first profile: the frame's own question to
    // the second suite's (a router source's, once assigned to it) goes to
    // that suite's profile.
    if (msg.mResolveTarget && msg.mCPID < 0 && mSuiteProfile[1] &&
        msg.mTargetDID.getKind() == kDIDRouterSuitePreference && ((asSent >> 20) & 0xFu) == 1) {
        msg.mTargetFID = mSuiteProfile[1]->getFrameID();
        return mSuiteProfile[1]->deliver(msg);
    }
    // Both suites' source rules have one identifier: the frame's own message
    // names the second suite's by that suite's surface.
    constexpr int16_t kSecondSuiteSurface = 4;
    if (msg.mResolveTarget && msg.mCPID == kSecondSuiteSurface && mSuiteProfile[1] &&
        msg.mTargetDID.getKind() == kDIDSourceRules) {
        msg.mTargetFID = mSuiteProfile[1]->getFrameID();
        return mSuiteProfile[1]->deliver(msg);
    }
    const uint32_t access = mSysDirectory ? mSysDirectory->checkAccess(msg)
                            : msg.mRouteLocal ? uint32_t(CSysDirectory::kAccessLocal)
                                              : uint32_t(CSysDirectory::kAccessForward);
    if (access == CSysDirectory::kAccessForward) return attemptRecovery(msg);
    if (access == CSysDirectory::kAccessDenied) return refuseAccess(msg);
    const uint16_t tier = msg.mTargetFID.mTier[1];
    if (tier > 0 && tier < kNumTiers && mChildren[tier]) {
        const uint32_t result = mChildren[tier]->deliver(msg);
        // The start-up's notices are the unit's own to answer: a unit that
        // declines one (the file operations manager) is not re-addressed.
        if (result == kIOCSuccess || result == kIOCEventSuccess || msg.mOpType == kIOCOpTypeRegister ||
            msg.mOpType == kIOCOpTypeIOCReadySet)
            return result;
        // An object that does not take the operation keeps its answer: no
        // re-addressing makes it take it, and senders tell that answer apart.
        if (result == kIOCDeliverOpNotSupported || result == kIOCProcessMsgOpNotSupported ||
            result == kIOCOpTypeNotSupported)
            return result;
        // A panel's target is forwarded as the panel named it: the access
        // check gave the physical unit of its work buffer, but forwarded
        // targets are the suite's own (suite-relative) ones.
        if (msg.mCPID >= 0) msg.mTargetDID.setIDValue(asSent);
        return attemptRecovery(msg);
    }
    // The registration walk probes every empty slot: no text for those.
    if (msg.mOpType == kIOCOpTypeRegister && tier > 0 && tier < kNumTiers) return kIOCTargetPointerNULL;
    return routeFrameMsg<CFrFeatureBase>(msg, 1, getName(), mChildren, kNumTiers,
                                         [this](CFrameMsg& m) { return processMsg(m); });
}

namespace {

struct RootOp {
    uint32_t opType;
    uint32_t (*handle)(CSysResourceMgr& root, CFrameMsg& msg);
};

}  // namespace

// Set parameter and get parameter object: the system state, the first
// suite state, then the system configuration; the first that takes it ends
// the search.
uint32_t CSysResourceMgr::offerToStateObjects(CFrameMsg& msg) {
    CFrFeatureBase* const targets[] = {mSysState, mSuiteState[0], mSystemConfig};
    for (CFrFeatureBase* target : targets)
        if (target && target->deliver(msg) == kIOCSuccess) return kIOCSuccess;
    return kIOCTargetNotResolved;
}

uint32_t CSysResourceMgr::processMsg(CFrameMsg& msg) {
    static const RootOp kOps[] = {
        {kIOCOpTypeRegister, [](CSysResourceMgr& r, CFrameMsg& m) { return r.processRegister(m); }},
        {kIOCOpTypeSetParam, [](CSysResourceMgr& r, CFrameMsg& m) { return r.offerToStateObjects(m); }},
        {kIOCOpTypeGetParamObject, [](CSysResourceMgr& r, CFrameMsg& m) { return r.offerToStateObjects(m); }},
        {kIOCOpTypeGetEventObject, [](CSysResourceMgr& r, CFrameMsg& m) { return r.passEvent(m); }},
        {kIOCOpTypeEvent, [](CSysResourceMgr& r, CFrameMsg& m) { return r.passEvent(m); }},
        {kIOCOpTypeOpActionCustom, [](CSysResourceMgr& r, CFrameMsg& m) { return r.processCustomAction(m); }},
        {kIOCOpTypeNVDirtyQuery, [](CSysResourceMgr& r, CFrameMsg& m) { return r.nvChangedQuery(m); }},
        {kIOCOpTypeNVSave, [](CSysResourceMgr& r, CFrameMsg& m) { return r.saveResourcesMsg(m); }},
        {kIOCOpTypeUserFileSave, [](CSysResourceMgr& r, CFrameMsg& m) { return r.saveResourcesMsg(m); }},
        {kIOCOpTypeNVLoad, [](CSysResourceMgr& r, CFrameMsg& m) { return r.loadResourcesMsg(m); }},
        {kIOCOpTypeUserFileLoad, [](CSysResourceMgr& r, CFrameMsg& m) { return r.loadResourcesMsg(m); }},
        // Source-alias change: every aux bus of both suites hears of it, the
        // mapped outputs take their sources' new names, then the source
        // machine pool is told (its answer is not examined).
        {19,
         [](CSysResourceMgr& r, CFrameMsg& m) -> uint32_t {
             for (int suite = 0; suite < 2; ++suite)
                 if (CAuxBusSuiteGroup* group = r.getAuxBusSuiteGroup(suite))
                     for (int16_t bus = 0; bus < CAuxBusSuiteGroup::kNumAuxBuses; ++bus)
                         if (CFrFeatureAuxVVKBus* aux = group->getAuxBus(bus)) aux->sourceAliasChanged();
             if (r.mSystemConfig) r.mSystemConfig->refreshMappedOutputs();
             CFrameMsg pool;
             pool.mOpType = 19;
             pool.mTargetDID = systemDID(9);
             pool.mSenderDID = m.mSenderDID;
             pool.mResolveTarget = 1;
             r.deliver(pool);
             return kIOCSuccess;
         }},
        // Set TD assignability: refused before IOC ready; single-suite mode
        // changes nothing.
        {21,
         [](CSysResourceMgr& r, CFrameMsg& m) -> uint32_t {
             CSysDirectory* directory = r.getSysDirectory();
             if (!r.isIOCReady()) {
                 std::cout << "ERROR :" << r.getName() << ": SetTDAssignability called before IOC ready DID=" << std::hex
                           << m.mArg[0] << std::dec << std::endl;
                 m.mHandlerStatus = 1;
             } else if (!directory || !directory->isMultiSuites()) {
                 m.mHandlerStatus = 0;
             } else if (directory->setTDAssignability(CDeviceID(m.mArg[0]), int16_t(m.mArg[1]))) {
                 r.publishAssignments();
                 m.mHandlerStatus = 0;
             } else {
                 m.mHandlerStatus = 1;
             }
             return kIOCSuccess;
         }},
    };
    for (const RootOp& op : kOps)
        if (op.opType == msg.mOpType) return op.handle(*this, msg);
    // The root is a control unit too: its own start-up notice reaches it.
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    return framemsg::reportUnsupportedOpType(getName());
}

// Events reach the root as event-data objects; only a pointer of that type
// code is used as one.
uint32_t CSysResourceMgr::passEvent(CFrameMsg& msg) {
    if (!msg.mEventData || msg.mDataType != kMsgDataEventData) return kIOCFail;
    enjoyEvent(msg.mEventData);
    return kIOCEventSuccess;
}

namespace {

// A big-endian 16-bit value at the start of the data; false when shorter.
bool leadingU16(const CpiEventData& event, uint16_t& value) {
    if (event.getDataSize() < 2) return false;
    const uint8_t* data = event.getData();
    value = uint16_t((data[0] << 8) | data[1]);
    return true;
}

struct RootEvent {
    uint16_t id;
    bool (*handle)(CSysResourceMgr& root, CpiEventData& event);
    // A suite-resource request: its busy code; 0 for the other events.
    uint16_t busyCode = 0;
    // The request reports no failure after its handler ran.
    bool quiet = false;
};


}  // namespace

bool CSysResourceMgr::gpiOutputEvent(CpiEventData& event) {
    if (event.getDataSize() < 1) return false;
    const uint8_t output = event.getData()[0];
    if (output >= kNumGpiOutputs) return false;
    if (mGpiOutput[output]) mGpiOutput[output]->enjoyEvent(&event);
    return true;
}

bool CSysResourceMgr::isEICLoggedIn(uint16_t cpid) const {
    return cpid < kNumCPIDs && mSysState && mSysState->isEICLoggedIn(cpid);
}

// 1206 and 1210. A login switches the control point to the EIC designator
// of its login mode; a logout back to the designator its address is
// configured for, which also becomes its login mode.
bool CSysResourceMgr::eicLoginEvent(CpiEventData& event, bool on) {
    const uint16_t cpid = event.mControlPoint;
    if (cpid >= kNumCPIDs) return false;
    if (on) {
        if (mSysState) mSysState->setEICLoginState(cpid, true);
        const uint32_t mode =
            mSysState ? uint32_t(mSysState->getEICLoginModeParam().withElementForCPID(
                            int16_t(cpid), [](CParamState& e) { return e.get(); }))
                      : 0;
        if (mSysDirectory) mSysDirectory->eicLogin(int16_t(cpid), mode);
        bumpSuiteDefinitionCount();
        notifyStartupPhase(CSysDirectory::getSuiteOfDesignator(mode) == 2 ? 2 : 1);
        return true;
    }
    uint32_t designator = CSystemConfig::kDefaultConnectInfo;
    CFrFeatureSysState::CConnectionRecord* record = mSysState ? mSysState->getConnectionRecord(cpid) : nullptr;
    if (mSystemConfig && record) designator = mSystemConfig->getSuiteConnectInfo(record->mAddress);
    if (mSysState) mSysState->setEICLoginState(cpid, false);
    if (mSysDirectory) mSysDirectory->eicLogout(int16_t(cpid), designator);
    if (mSysState)
        mSysState->getEICLoginModeParam().withElementForCPID(int16_t(cpid), [designator](CParamState& e) {
            e.set(int16_t(designator));
            return 0;
        });
    bumpSuiteDefinitionCount();
    return true;
}

// Only a logged-in control point changes a password that is set; the text
// is taken no further than its data and is never printed.
bool CSysResourceMgr::eicPasswordEvent(CpiEventData& event) {
    const size_t size = event.getDataSize();
    if (size > 16) return true;  // ignored
    if (!CFrFeatureSysState::getEICPassword().empty() && !isEICLoggedIn(event.mControlPoint)) return false;
    const char* text = reinterpret_cast<const char*>(event.getData());
    size_t length = 0;
    while (length < size && text[length] != 0) ++length;
    const std::string password(text ? text : "", length);
    CFrFeatureSysState::setEICPassword(password);
    mChassisInfo.setEICPassword(password.c_str());
    return true;
}

// The password is the system state's kPIDEICPassword.
bool CSysResourceMgr::isEICPassword(const std::string& text) const { return text == CFrFeatureSysState::getEICPassword(); }

void CSysResourceMgr::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    static const RootEvent kEvents[] = {
        {2, [](CSysResourceMgr& r, CpiEventData& e) { return r.gpiOutputEvent(e); }},
        {600,
         [](CSysResourceMgr& r, CpiEventData& e) {
             uint16_t value = 0;
             if (!leadingU16(e, value)) return false;
             CFileOpsManager* fileOps = r.getFileOpsManager();
             if (!fileOps) return false;
             fileOps->requestNVDrain(value);
             return true;
         }},
        // A panel's new limit raises the pool's changed flag, so it is saved.
        // The chroma-key pool is accounted on the first suite only.
        {1202,
         [](CSysResourceMgr& r, CpiEventData& e) {
             uint16_t value = 0;
             if (!leadingU16(e, value)) return false;
             r.getChromaKeyPool().setSuiteLimit(0, value);
             r.publishChromaFigures(r.suiteIndexOf(int16_t(e.mControlPoint)));
             return true;
         }},
        {1205,
         [](CSysResourceMgr& r, CpiEventData& e) {
             uint16_t value = 0;
             if (!leadingU16(e, value)) return false;
             const int suite = r.suiteIndexOf(int16_t(e.mControlPoint));
             r.getIDPMPool().setSuiteLimit(suite, value);
             r.publishIDPMFigures(suite);
             return true;
         }},
        {1206, [](CSysResourceMgr& r, CpiEventData& e) { return r.eicLoginEvent(e, true); }},
        {1207, [](CSysResourceMgr& r, CpiEventData& e) { return r.eicPasswordEvent(e); }},
        {1210, [](CSysResourceMgr& r, CpiEventData& e) { return r.eicLoginEvent(e, false); }},
        {1200, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteAcquireResource(e); }, 3},
        {1201, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteReleaseResource(e); }, 6},
        {1203, [](CSysResourceMgr& r, CpiEventData& e) { return r.releaseAll(e.mControlPoint); }, 15, true},
        {1204, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteAcquireDesired(e); }, 9},
        {1208, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteAcquireResource(e); }, 3},
        {1209, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteReleaseResource(e); }, 6},
        {1211, [](CSysResourceMgr& r, CpiEventData& e) { return r.eventSuiteReleaseUndesired(e); }, 12},
    };
    for (const RootEvent& event : kEvents) {
        if (event.id != eventData->mEventID) continue;
        bool done = true;
        if (event.busyCode == 0) {
            done = event.handle(*this, *eventData);
        } else {
            // A second request meanwhile is refused as busy, not queued.
            CSyncGuard resources(mResourceAssignMutex, 10);
            if (resources.locked()) {
                CSyncGuard suites(mSuiteAssignMutex, INFINITE);
                done = event.handle(*this, *eventData) || event.quiet;
            } else {
                setAssignStatus(suiteIndexOf(int16_t(eventData->mControlPoint)), event.busyCode);
                done = false;
            }
        }
        if (!done)
            std::cout << "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=" << eventData->mEventID
                      << std::endl;
        return;
    }
    std::cout << "ERROR:CSysResourceMgr::enjoyEvent() called with unsupported EID=" << eventData->mEventID
              << std::endl;
}

namespace {

struct RootAction {
    int16_t code;
    uint32_t (*handle)(CSysResourceMgr& root, CFrameMsg& msg);
};

bool firstValueTrue(const CFrameMsg& msg) { return msg.mArg[0] != 0; }

// The reply status: 0 done, 1 refused or failed.
uint32_t replyStatus(CFrameMsg& msg, bool done) {
    msg.mHandlerStatus = done ? 0 : 1;
    return kIOCSuccess;
}

// A hub's own answer to a file offer (1) or a free query (2); a missing
// hub answers false.
uint32_t askHub(CSuiteComm* hub, CFrameMsg& msg) {
    if (!hub) {
        msg.mArg[0] = 0;
        return kIOCTargetPointerNULL;
    }
    return hub->processMsg(msg);
}

}  // namespace

uint32_t CSysResourceMgr::offerFileToHub(CFrameMsg& msg) {
    const uint32_t toggle = mHubToggle.fetch_xor(1) & 1;
    return askHub(mSuiteComm[toggle == 0 ? 1 : 0], msg);
}

// 4502: multi-suite mode from the first value; the second value answers
// whether it changed.
uint32_t CSysResourceMgr::setMultiSuitesAction(CFrameMsg& msg) {
    if (!mSysDirectory) return replyStatus(msg, false);
    const bool on = firstValueTrue(msg);
    const bool was = mSysDirectory->isMultiSuites();
    mSysDirectory->setMultiSuites(on);
    if (!was && on) {
        if (CSuiteProfile* profile = mSuiteProfile[0]) {
            struct Desired {
                CParamUInt16& param;
                uint16_t total;
            } const desired[] = {
                {profile->getDesiredChromaCount(), mChromaKeyPool.getCapacity()},
                {profile->getDesiredTECount(), mTEPool.getCapacity()},
            };
            for (const Desired& d : desired)
                if (d.param.get() != d.total) d.param.set(d.total);
        }
        if (mSystemConfig) mSystemConfig->notifyDevicesOfConfig();
        // Before the system starts (the start-up's own switch) the units
        // are not listed yet: the start lists them with their access.
        if (isIOCReady()) publishAssignments();
    }
    msg.mArg[1] = was != on;
    return kIOCSuccess;
}

uint32_t CSysResourceMgr::processCustomAction(CFrameMsg& msg) {
    static const RootAction kActions[] = {
        // A file for a hub: hub 1 alone in single-suite mode, else the hubs
        // in turn, the other one at once when the first refuses.
        {1,
         [](CSysResourceMgr& r, CFrameMsg& m) {
             if (!r.getSysDirectory() || !r.getSysDirectory()->isMultiSuites())
                 return askHub(r.getSuiteComm(0), m);
             const uint32_t result = r.offerFileToHub(m);
             return firstValueTrue(m) ? result : r.offerFileToHub(m);
         }},
        // Whether a hub is free for a file: hub 1, then hub 2 in
        // multi-suite mode.
        {2,
         [](CSysResourceMgr& r, CFrameMsg& m) {
             const uint32_t result = askHub(r.getSuiteComm(0), m);
             if (!firstValueTrue(m) || !r.getSysDirectory() || !r.getSysDirectory()->isMultiSuites()) return result;
             return askHub(r.getSuiteComm(1), m);
         }},
        {15,
         [](CSysResourceMgr& r, CFrameMsg& m) {
             r.releaseAllGpiOutputs();
             return replyStatus(m, true);
         }},
        // A stored directory entry comes back: the device under its access
        // map, with its logical identifier.
        {cuentry::kActionRestoreEntry,
         [](CSysResourceMgr& r, CFrameMsg& m) {
             return replyStatus(m, r.acquireResource(cuentry::accessMap(m), CDeviceID(cuentry::device(m)),
                                                     CDeviceID(cuentry::logicalDID(m))));
         }},
        // The stored configuration is loaded: the start-up object may go on.
        {125,
         [](CSysResourceMgr& r, CFrameMsg&) -> uint32_t {
             if (r.mReadyHandshake) {
                 r.mReadyHandshake->mDone = true;
                 r.mReadyHandshake->mEvent.set();
             }
             return kIOCSuccess;
         }},
        {126,
         [](CSysResourceMgr& r, CFrameMsg&) -> uint32_t {
             r.reconfigureAfterConfigLoad();
             return kIOCSuccess;
         }},
        {150, [](CSysResourceMgr& r, CFrameMsg& m) { return replyStatus(m, r.initBusLinking()); }},
        {151, [](CSysResourceMgr& r, CFrameMsg& m) { return replyStatus(m, r.resolveBusLinkSlaves()); }},
        {4502, [](CSysResourceMgr& r, CFrameMsg& m) { return r.setMultiSuitesAction(m); }},
        {4503,
         [](CSysResourceMgr& r, CFrameMsg& m) -> uint32_t {
             if (r.getSysDirectory()) r.getSysDirectory()->setMultiSuitesFlag(firstValueTrue(m));
             return kIOCSuccess;
         }},
        // A remote aux panel to a suite: selector 0 is designator 6 (suite
        // 1), 1 is 8 (suite 2); any other selector is refused.
        {4504,
         [](CSysResourceMgr& r, CFrameMsg& m) {
             const uint32_t selector = m.mArg[0] & 0xFFFF;
             if (selector > 1 || !r.getSysDirectory()) return replyStatus(m, false);
             return replyStatus(m, r.getSysDirectory()->assignRemAux(m.mArg[1], selector == 0 ? 6 : 8));
         }},
    };
    for (const RootAction& action : kActions)
        if (action.code == msg.mCustomAction) return action.handle(*this, msg);
    std::cout << "ERROR: SysResourceMgr::processMsg() Custom action called with un-supported action." << std::endl;
    return kIOCOpTypeNotSupported;
}

// 10: whether the directory or any pool changed since the last query; every
// flag is read and cleared, also after one was found set.
uint32_t CSysResourceMgr::nvChangedQuery(CFrameMsg& msg) {
    bool changed = mSysDirectory && mSysDirectory->takeChanged();
    for (PermissionPool* pool : {static_cast<PermissionPool*>(&mChromaKeyPool), static_cast<PermissionPool*>(&mTEPool),
                                 static_cast<PermissionPool*>(&mIDPMPool)})
        changed = pool->takeChanged() || changed;
    msg.mArg[0] = changed;
    msg.mArgType = 6;
    return kIOCSuccess;
}

// The stored resources: the chroma-key, transform-engine and iDPM pools and
// the directory, each an "obj" element under the node, in that order.
void CSysResourceMgr::setResourceXmlIDs() {
    mChromaKeyPool.setIDText("1");
    mTEPool.setIDText("2");
    mIDPMPool.setIDText("3");
    if (mSysDirectory) mSysDirectory->setIDText("1");
}

void CSysResourceMgr::saveResourcesXml(CNVXmlNodeRef node) {
    setResourceXmlIDs();
    xmlBeginObject(node, mChromaKeyPool);
    xmlBeginObject(node, mTEPool);
    xmlBeginObject(node, mIDPMPool);
    if (mSysDirectory) xmlBeginObject(node, *mSysDirectory);
}

void CSysResourceMgr::loadResourcesXml(CNVXmlNodeRef node) {
    setResourceXmlIDs();
    xmlFindObject(node, mChromaKeyPool);
    for (int s = 0; s < 2; ++s) publishChromaFigures(s);
    xmlFindObject(node, mTEPool);
    xmlFindObject(node, mIDPMPool);
    for (int s = 0; s < 2; ++s) publishIDPMFigures(s);
    if (mSysDirectory) xmlFindObject(node, *mSysDirectory);
}

// 12 and 14. A message without its XML node saves nothing and says so.
uint32_t CSysResourceMgr::saveResourcesMsg(CFrameMsg& msg) {
    if (!msg.mXmlElement) {
        msg.mHandlerStatus = 1;
        return kIOCFail;
    }
    saveResourcesXml(*msg.mXmlElement);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// 13 and 15: only in multi-suite mode, under "SuiteAssignMutex"; once the
// system runs, the units are told their assignments again.
uint32_t CSysResourceMgr::loadResourcesMsg(CFrameMsg& msg) {
    if (!msg.mXmlElement) {
        msg.mHandlerStatus = 1;
        return kIOCFail;
    }
    if (mSysDirectory && mSysDirectory->isMultiSuites()) {
        CSyncGuard guard(mSuiteAssignMutex, INFINITE);
        loadResourcesXml(*msg.mXmlElement);
        if (isIOCReady()) resendSuiteAssignments();
    }
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

DWORD CSysResourceMgr::sConnectionWaitMs = 15000;

namespace {

// Values tried at tier 3: below this bound.
uint16_t tier3Bound(const uint16_t* tiers) {
    if (tiers[1] <= 5) return 13;
    if (tiers[1] == 68) return 97;
    if (tiers[1] == 49 && tiers[2] == 196) return CPeripheralSetup::kNumTiers;
    if ((tiers[1] == 55 || tiers[1] == 56) && tiers[2] == 3) return 34;
    return 9;
}

struct RegistrationWalk {
    CIOCMailBox& root;
    CSysDirectory& directory;
    CFrameMsg msg;

    // Values tried at tier t (1 to 6): below the answer.
    uint16_t bound(int t) const {
        static const uint16_t kBounds[] = {0, 97, 237, 0, 6, 2, 2};
        return t == 3 ? tier3Bound(msg.mTargetFID.mTier) : kBounds[t];
    }

    uint32_t probe(int t) {
        msg.mTargetDID = CDeviceID();
        const uint32_t result = root.deliver(msg);
        if (result == kIOCSuccess) directory.insertIntoMap(msg.mTargetDID, msg.mTargetFID);
        if ((result == kIOCSuccess || result == kIOCRegisterSubMapOnly) && t == 6 && msg.mTargetFID.mTier[6] == 1)
            std::cout << "\nWARNING: FRAME ID DEPTH MAXIMUM REACHED. IOC DEFS MAY NEED EXTENDING\n\n" << std::flush;
        return result;
    }

    // Tier t counts through its values; a path ends at its first 0, where
    // the probe is made. Out of bounds at tier 6 skips its other values.
    void walk(int t) {
        uint16_t* tiers = msg.mTargetFID.mTier;
        for (uint16_t v = 0, n = bound(t); v < n; ++v) {
            tiers[t] = v;
            if (v != 0 && t < 6) {
                walk(t + 1);
                continue;
            }
            if (probe(t) == kIOCTargetTIDOutOfBounds && t == 6) break;
        }
        tiers[t] = 0;
    }
};

}  // namespace

void CSysResourceMgr::walkRegistration(CIOCMailBox& root, CSysDirectory& directory) {
    RegistrationWalk walk{root, directory, CFrameMsg()};
    walk.msg.mOpType = kIOCOpTypeRegister;
    walk.msg.mRouteLocal = 1;
    walk.msg.mTargetFID = CFrameID();
    walk.msg.mTargetFID.mTier[0] = 1;
    walk.msg.mTargetFID.mDepth = 0;
    walk.walk(1);
    directory.initialize();
}

void CSysResourceMgr::registerTree() {
    if (mSysDirectory) walkRegistration(*this, *mSysDirectory);
}

// The IOC-ready message: mArg[1] the assigned flag, mArg[2] the suite index
// (0 suite 1, 1 suite 2); the target may answer its suite (1 or 2) in
// mArg[0].
void CSysResourceMgr::initNotifyIOCReadyAndSetSuiteAssignments() {
    if (mME[4]) mME[4]->setAvatar(CFrFeatureME::kMETypeHalf);
    if (mME[5]) mME[5]->setAvatar(CFrFeatureME::kMETypeDPM);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeIOCReadySet;
    msg.mDataType = kMsgDataByte;
    msg.mSenderDID = getDID();
    msg.mResolveTarget = 1;
    const auto send = [&](const CDeviceID& target, bool assigned, uint32_t suiteIndex) {
        msg.mTargetDID = target;
        msg.mArg[0] = 0;
        msg.mArg[1] = assigned;
        msg.mArg[2] = suiteIndex;
        return deliver(msg);
    };
    const std::vector<CSysDirectory::ControlUnit> units =
        mSysDirectory ? mSysDirectory->controlUnits() : std::vector<CSysDirectory::ControlUnit>();
    for (const CSysDirectory::ControlUnit& unit : units) {
        if (unit.did.getKind() == kDIDCue) continue;
        const uint32_t result = send(unit.did, unit.suite == 1 || unit.suite == 2, unit.suite == 2 ? 1 : 0);
        // The file operations manager answers the notice with kIOCFail by
        // design: it has nothing to start.
        const bool fileOpsAnswer =
            result == kIOCFail && mFileOps && unit.did.getIDValue() == mFileOps->getDID().getIDValue();
        if (result != kIOCSuccess && result != kIOCOpTypeNotSupported && !fileOpsAnswer)
            std::cout << "ERROR: deliver failed  CSysResourceMgr::initNotifyIOCReadyAndSetSuiteAssignments() DID="
                      << std::hex << unit.did.getIDValue() << std::dec << std::endl;
        if (msg.mArg[0] == 1 || msg.mArg[0] == 2) mSysDirectory->setControlUnitSuiteOf(unit.did, int(msg.mArg[0]));
    }
    for (uint32_t s = 0; s < 2; ++s) send(CDeviceID(kDIDMacroMgr, 0, s, 0), false, 0);
    for (uint32_t s = 0; s < 2; ++s) send(CDeviceID(kDIDCue, 0, s, 0), true, s);
    for (int i = 0; i < kNumSetDefs && mSystemConfig; ++i) mSystemConfig->refreshSetDefScalerSource(i);
    if (mSysDirectory && mSysDirectory->isMultiSuites()) publishAssignments(false);
}

namespace {

// The M/E identifiers in start order: M/E 1 to 5, then the external DPM.
const int16_t kMEIds[CSysResourceMgr::kNumMEs] = {0, 1, 2, 3, 4, 10};

}  // namespace

void CSysResourceMgr::startSystem() {
    addAllAcquisitionItems();
    mIOCReady = true;
    for (CSuiteProfile* profile : mSuiteProfile)
        if (profile) profile->startPBus2Profiles();
    {
        CSyncGuard guard(mSuiteAssignMutex, INFINITE);
        initNotifyIOCReadyAndSetSuiteAssignments();
    }
    for (CAuxBusSuiteGroup* group : mAuxBusGroup)
        if (group) group->notifyIOCReady();
    if (mRouter) {
        mRouter->notifyIOCReady();
        mRouter->sendIOCReady();
    }
    if (mSystemConfig) mSystemConfig->notifyDevicesOfConfig();
    std::cout << "****IOC READY NOTIFICATIONS DONE****\n" << std::flush;
    if (mSystemConfig) mSystemConfig->getSystemOptions().notifyAspectRatioChange(2);
    initBusLinking();
    copyEditorSettings();
    if (mFileOps) mFileOps->queuePersistentLoads();
    for (CFrFeatureMasterEMem* emem : mMasterEMem)
        if (emem) emem->startStep();
    int held[5] = {};
    int16_t heldAs[5] = {};
    for (int16_t me : kMEIds) {
        // The suite (0 none, 1, 2) of the work buffer that holds the M/E's
        // control unit.
        const CDeviceID unit(kDIDME, uint32_t(me), 0, 0, 0);
        uint32_t logical = 0;
        const int suite =
            mSysDirectory ? CSysDirectory::getSuiteOfDesignator(mSysDirectory->findCUItem(unit.getIDValue(), logical))
                          : 0;
        if (mTallyMgr && mSysDirectory) mTallyMgr->setSuiteMEMapping(unit, mSysDirectory->mapToLogicalDID(unit), uint32_t(suite));
        if (mTEAllocator) mTEAllocator->meAssignmentChanged(unit.getIDValue(), suite == 2 ? 1 : 0, true);
        if (me != 10) {
            // The holder's allocator knows the M/E by its number in that
            // suite; it attaches in the pass below, after every release, so
            // that one suite's numbers never undo another M/E's attachment.
            held[me] = suite == 1 || suite == 2 ? suite : 0;
            heldAs[me] = CDeviceID(logical).getKind() == kDIDME ? int16_t(logical & 0xFu) : me;
            if (mSuiteProfile[0] && suite != 1) mSuiteProfile[0]->updateResourceAllocation(me, 2, false);
            if (mSuiteProfile[1] && suite != 2) mSuiteProfile[1]->updateResourceAllocation(me, 4, false);
        } else if (suite == 2) {
            if (mSuiteProfile[1]) mSuiteProfile[1]->updateResourceAllocation(me, 4, true);
        } else if (mSuiteProfile[0]) {
            mSuiteProfile[0]->updateResourceAllocation(me, 2, suite != 0);
        }
    }
    for (int16_t me = 0; me < 5; ++me)
        if (held[me] != 0 && mSuiteProfile[held[me] - 1])
            mSuiteProfile[held[me] - 1]->updateResourceAllocation(heldAs[me], held[me] == 1 ? 2 : 4, true);
    // Every sublevel joins the level its suite's level groups name: the
    // groups tell the master only of a profile load or a panel's change,
    // and a fresh drive C has neither.
    for (CFrFeatureMasterEMem* emem : mMasterEMem)
        if (emem) emem->placeSublevelsAgain();
    if (mRemAuxPool) mRemAuxPool->connectMaps();
    for (CEditorInterpreter* editor : mEditor)
        if (editor) editor->setStarted(true);
    if (mFileOps) mFileOps->queueRegisterLoads();
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->startIssueMgr();
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->startMachinePanelManagers();
    if (mOstrelaClient) mOstrelaClient->open();
    bool remoteAuxStarted = false;
    if (mRemoteAuxCtrl) {
        mRemoteAuxHandshake.mEvent.reset();
        mRemoteAuxHandshake.mDone = false;
        mRemoteAuxCtrl->getTask().startWithHandshake(&mRemoteAuxHandshake);
        remoteAuxStarted = mRemoteAuxHandshake.mEvent.wait(mRemoteAuxHandshake.mTimeout);
    }
    std::cout << (remoteAuxStarted ? "Remote Aux Controller/View task has started\n"
                                   : "Remote Aux Controller/View task could not be started\n")
              << std::flush;
    if (mRemoteAux32) mRemoteAux32->start();
    if (mRouter) mRouter->startThreads();
    if (mMachineCtrlEvents) mMachineCtrlEvents->startWithHandshake(&mMachineCtrlHandshake);
    std::cout << "Waiting up to 15 seconds to start connections...\n" << std::flush;
    mConnectionSemaphore.wait(sConnectionWaitMs);
    std::cout << "Start connection monitors\n" << std::flush;
    if (mCommsMgr) mCommsMgr->startServers();
}

CFrFeatureME* CSysResourceMgr::getME(int16_t me) const {
    if (me >= 0 && me <= 4) return mME[me];
    return me == 10 ? mME[5] : nullptr;
}

CPanelProfile* CSysResourceMgr::getPanelProfile(int index) const {
    return index >= 0 && index < kNumPanelProfiles ? mPanelProfile[index] : nullptr;
}

CFrFeatureImageStoreChannelPair* CSysResourceMgr::getChannelPair(int index) const {
    return index >= 0 && index < kNumChannelPairs ? mChannelPair[index] : nullptr;
}

CSuiteSourceRemapping* CSysResourceMgr::getSuiteSourceRemapping(uint32_t suite) {
    if (suite >= 2) {
        std::cout << "ERR: CSysResourceMgr::getSuiteSourceRemapping called with bad arg " << suite << std::endl;
        return &mRemapping[0];
    }
    return &mRemapping[suite];
}

CVersionInformation* CSysResourceMgr::getVersionInformation(int index) {
    return mSysState ? mSysState->getVersionInformation(index) : nullptr;
}

void CSysResourceMgr::setSlotTable(const CSlotStatus* slots) {
    if (mSysState) mSysState->setSlotTable(slots, mChassisInfo.getNumSlots());
}

void CSysResourceMgr::setPowerSupplyStatus(uint16_t status, uint8_t allFansWorking, uint8_t temperatureNormal) {
    if (mSysState) mSysState->setPowerSupplyStatus(status, allFansWorking, temperatureNormal);
}

void CSysResourceMgr::setEnvironmentWords(uint16_t first, uint16_t second) {
    if (mSysState) mSysState->setEnvironmentWords(first, second);
}

void CSysResourceMgr::setReferenceStatus(CReferenceStatus status) {
    if (mSysState) mSysState->setReferenceStatus(status);
}

int CSysResourceMgr::setStatusMessage(int target, std::string& text, int64_t seconds, int mode) {
    if (mode == 1) text.insert(0, "! ");
    else if (mode == 2) text.insert(0, "* ");
    for (int s = 0; s < 2; ++s) {
        if ((target == s || target == 2) && mSuiteState[s]) mSuiteState[s]->setStatusMessageForAll(text, seconds);
    }
    return target;
}

uint32_t CSysResourceMgr::abortFileKind(uint32_t fileKind, uint32_t suite) {
    return mFileOps ? mFileOps->abortFileKind(fileKind, suite) : 0;
}

void CSysResourceMgr::showMessageTiming() {
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->printCplTiming();
}

bool CSysResourceMgr::isNVDrained() const { return mFileOps && mFileOps->isDrainDone(); }

void CSysResourceMgr::postStatusMessage(int target, const std::string& text, int16_t seconds, int mode) {
    std::string posted = text;
    setStatusMessage(target, posted, seconds, mode);
}

bool CSysResourceMgr::readTimeCode(int slot, uint16_t (&words)[4]) {
    if (slot != 1 && slot != 2) return false;
    CSyncGuard guard(mTimeCodeReaderMutex, INFINITE);
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        words[i] = mTimeCode[slot - 1][i];
        any = any || words[i] != 0;
    }
    return any;
}

void CSysResourceMgr::writeReferenceTimeCode(uint32_t fieldCount, uint32_t fieldsPerSecond) {
    const uint32_t rate = fieldsPerSecond == 50 ? 25 : 30;
    const uint32_t frames = (fieldCount / 2) % (24u * 3600u * rate);
    const uint32_t seconds = frames / rate;
    const uint16_t words[4] = {uint16_t(seconds / 3600), uint16_t(seconds / 60 % 60), uint16_t(seconds % 60),
                               uint16_t((frames % rate) | (rate == 25 ? 0x80u : 0u))};
    CSyncGuard guard(mTimeCodeReaderMutex, INFINITE);
    for (auto& slot : mTimeCode)
        for (int i = 0; i < 4; ++i) slot[i] = words[i];
}

// ---- least forms ----
// The peripheral set-up values and the editor source-mapping preferences
// are not kept yet: reconfiguring marks the routing changed, and there is
// nothing to hand to the edit controller interpreters.
void CSysResourceMgr::reconfigureAfterConfigLoad() { markRoutingChanged(); }
// Each suite's edit controller reads its editor source map.
void CSysResourceMgr::copyEditorSettings() {
    for (int s = 0; s < 2; ++s)
        if (mEditor[s]) mEditor[s]->setMappingPrefs(mSuiteProfile[s] ? mSuiteProfile[s]->getEditorSrcMap() : nullptr);
}

void CSysResourceMgr::syncSetDefPair(int channel) {
    CFrFeatureSetDef* self = channel >= 0 && channel < kNumSetDefs ? mSetDef[channel] : nullptr;
    // The channels pair as their configured scalers do.
    const int partner = mSystemConfig && mSystemConfig->getSetDefScaler(channel) ? CSystemConfig::getSetDefPartner(channel)
                                                                                  : -1;
    CFrFeatureSetDef* other = partner >= 0 && partner < kNumSetDefs && partner != channel && mSystemConfig
                                  ? mSystemConfig->getSetDef(partner)
                                  : nullptr;
    // Fault mended: a bad partner index or a missing scaler is no channel to
    // write to.
    if (self == nullptr || other == nullptr) {
        std::cout << "CSysResourceMgr::syncSetDefPair: SetDef " << channel + 1 << " has no partner channel ("
                  << partner << ")" << std::endl;
        return;
    }
    if (other->getLineRate().get() != self->getLineRate().get()) other->setLineRate(self->getLineRate().get());
    if (other->getEnable().get() != self->getEnable().get()) other->getEnable().set(self->getEnable().get());
}
