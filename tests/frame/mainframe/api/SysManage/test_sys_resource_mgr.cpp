// The object tree that the system resource manager builds and releases,
// its pools and the ResourceMgr facade.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "nv/PISetData.h"
#include "config/SystemConfig.h"
#include "frame/runtime/BuildIdentity.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "suite/SuiteProfile.h"
#include "transitions/FrFeatureMacroMgr.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/HalStatusWatcher.h"
#include "nv/TEImageCalc.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "platform/rtos.h"
#include "tests/emem/MemoryFamilies.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

// What the system state prints about the build while it is made.
std::string versionLines() {
    // Copied into strings so that the texts can be joined with +. The image store lines repeat the
    // frame's time, date and version, as both report the same build.
    const std::string t = gBuildTimeText, d = gBuildDateText, v = gSoftwareVersionText;
    return "The time stamp for Frame Build is : " + t + "\nThe Date of compilation for Frame Build is : " + d +
           "\nThe build version for Frame is : " + v + "\nThe time stamp for Image Store Build is : " + t +
           "\nThe Date of compilation for ImageStore Build is : " + d + "\nThe build version for Image Store is : " +
           v + "\n";
}

std::string withoutUnitCount(std::string text) {
    // The registry counts most of the fixed work-buffer units as missing.
    const std::string count = "ERROR: CWorkbufferCUBase::initialize() failed with errorcount=";
    const size_t at = text.find(count);
    // Cuts from the start of the message through its newline: found at 10 with the newline at 80,
    // 71 characters go. Only the first such line is removed, and a text without it comes back
    // unchanged.
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}


// One child of the creation table: tier, class (object name), device
// identifier.
struct ChildRow {
    // The number rowBit turns into the bit of sFailRows. Objects that share a row therefore fail
    // together, which the failing-row tests rely on.
    int row;
    uint16_t tier;
    const char* name;
    uint32_t did;
};

// Rows with several objects list each one; suite 1's object comes first
// and sits at the lower tier.
std::vector<ChildRow> expectedChildren() {
    // Row numbers missing from this list, such as 6, 31 and 32, make objects that have no tier;
    // these are tested through their own getters instead.
    std::vector<ChildRow> rows = {
        {1, 52, "CFrFeatureSysState", 0x01000001},
        {2, 50, "CFrFeatureMasterEMem", 0x35000001},
        {2, 51, "CFrFeatureMasterEMem", 0x35800001},
        {3, 64, "CRemAuxMappingPool", 0x0100000B},
        {4, 49, "CSystemConfig", 0x62000000},
        {5, 48, "CFileOpsManager", 0x01000005},
        {7, 55, "CSuiteComm1", 0x01000004},
        {7, 56, "CSuiteComm2", 0x01000104},
        {8, 46, "CEditorInterpreter", 0x20000002},
        {8, 47, "CEditorInterpreter", 0x20000012},
        {9, 57, "CSuiteProfile", 0x21000000},
        {9, 58, "CSuiteProfile", 0x21000001},
        {11, 53, "CFrFeatureSuiteState", 0x01000002},
        {11, 54, "CFrFeatureSuiteState", 0x01000102},
        {13, 96, "CFrFeatureME", 0x0200000A},
        {16, 8, "CAuxBusSuiteGroup", 0x6E000000},
        {16, 9, "CAuxBusSuiteGroup", 0x6E100000},
        {19, 13, "CFrFeaturePeripheralBus", 0x01000006},
        {21, 71, "CSerialChannelAssignments", 0x01000008},
        {22, 69, "CRemoteAuxCtrl", 0x20000004},
        {24, 66, "CCopySwapMgr", 0x01000003},
        {24, 67, "CCopySwapMgr", 0x01000103},
        {25, 70, "CFrameTallyMgr", 0x58000000},
        {26, 63, "CFrFeatureSrcMachinePool", 0x01000009},
        {29, 68, "CFrFeatureLogicalRouter", 0x44000000},
    };
    // Surfaces 0 to 3 take tiers 59 to 62. The tier blocks in these loops lie next to other rows,
    // so an enlarged count runs into a neighbour: a seventeenth match definition would claim tier
    // 88, the first set definition.
    for (uint32_t i = 0; i < 4; ++i) rows.push_back({10, uint16_t(59 + i), "CPanelProfile", 0x22000000 + i});
    for (uint32_t i = 0; i < 5; ++i) rows.push_back({12, uint16_t(1 + i), "CFrFeatureME", 0x02000000 + i});
    for (uint32_t i = 0; i < 16; ++i) rows.push_back({14, uint16_t(72 + i), "CFrFeatureMatchDef", 0x7F000000 + i});
    for (uint32_t i = 0; i < 8; ++i) rows.push_back({15, uint16_t(88 + i), "CFrFeatureSetDef", 0x82000000 + i});
    // The background generators have an empty object name.
    for (uint32_t i = 0; i < 2; ++i) rows.push_back({17, uint16_t(6 + i), "", 0x13000000 + i});
    // The channel pairs count their device identifiers from 1, not 0, so tier 10 goes with
    // 0x7D000001 and tier 12 with 0x7D000003.
    for (uint32_t i = 0; i < 3; ++i)
        rows.push_back({18, uint16_t(10 + i), "CFrFeatureImageStoreChannelPair", 0x7D000001 + i});
    for (uint32_t i = 0; i < 32; ++i) rows.push_back({20, uint16_t(14 + i), "CFrFeatureGpiOutput", 0x3D000000 + i});
    return rows;
}

// Widened before the shift, because row numbers go up to at least 32 and a 32-bit value cannot be
// shifted that far.
uint64_t rowBit(int row) { return uint64_t(1) << row; }

class SysResourceMgrTest : public ::testing::Test {
protected:
    // The switches are static and would make later tests fail. A tree made in a test body is
    // already destroyed at this point, so its teardown still ran with the switches set.
    void TearDown() override {
        CSysResourceMgr::sFailRows = 0;
        CTEHardwareIface::sFailCreate = false;
        CHalStatusWatcher::sFailCreate = false;
    }
    // Fixture members exist before the test body starts and outlast it, so they are there for the
    // whole life of each tree a test builds.
    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
};

// A register message (op type 1) to a tier below the root.
uint32_t registerAt(CSysResourceMgr& root, uint16_t tier, CDeviceID& answer) {
    CFrameMsg msg;
    msg.mRouteLocal = 1;  // the root's own handling, unchecked
    msg.mOpType = kIOCOpTypeRegister;
    // A single tier addresses a child of the root; tier 0 addresses the root itself.
    msg.mTargetFID = CFrameID(CFrameID(), tier);
    const uint32_t result = root.deliver(msg);
    // The answer comes back in the target field of the same message, so it is read after deliver.
    // It is copied on failure as well, and callers have to look at the result first.
    answer = msg.mTargetDID;
    return result;
}

// A task left running by a stop that gave up on a stuck field task calls
// the facade while the program's static objects are destroyed at its exit.
// The sanitizer's type check reports a call on a destroyed facade.
TEST(ResourceMgrFacade, ThreadsLeftRunningStillReachItDuringTheExit) {
    // The pipe carries the child's standard error to the parent, which searches it for the
    // sanitizer's report.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // The exit has to be a real one, with static destructors running, so it happens in a child
    // process and the test program itself goes on.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        ResourceMgr::create(nullptr);
        // Static, so the detached thread can use it without a capture and without depending on the
        // stack frame that started it. It tells the main thread that at least one facade call has
        // been made.
        static std::atomic<bool> calling{false};
        std::thread([] {
            for (;;) {
                if (ResourceMgr* m = ResourceMgr::instance()) m->getSuiteProfile(0);
                calling = true;
            }
        }).detach();
        while (!calling) std::this_thread::yield();
        // std::exit destroys the static objects while the detached thread keeps calling, which is
        // the moment under test. Ending the child with _exit would skip those destructors and
        // prove nothing.
        std::exit(0);
    }
    // The parent gives up its own write end first. While it stayed open, read would never report
    // the end of the pipe and the loop below would hang.
    close(err[1]);
    std::string text;
    char buf[512];
    // Reads until the child's end is closed, and only then waits for the child. In the other order
    // a long report could fill the pipe and leave both processes waiting for each other.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
}

TEST_F(SysResourceMgrTest, CreationRowsBuildTheTreeAtTheirTiers) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    const std::vector<ChildRow> rows = expectedChildren();
    // Marks the tiers the table claims. It catches a table with two entries on one tier and
    // afterwards tells which tiers have to be empty.
    bool used[CSysResourceMgr::kNumTiers] = {};
    for (const ChildRow& r : rows) {
        SCOPED_TRACE("row " + std::to_string(r.row) + " tier " + std::to_string(r.tier));
        ASSERT_FALSE(used[r.tier]) << "two rows share a tier";
        used[r.tier] = true;
        CFrFeatureBase* child = root.getChild(r.tier);
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->getName(), r.name);
        EXPECT_EQ(child->getDID().getIDValue(), r.did);
        // Depth 1 means directly below the root: mTier[0] is the root's own 1 and mTier[1] the
        // child's tier.
        EXPECT_EQ(child->getFrameID().mDepth, 1);
        EXPECT_EQ(child->getFrameID().mTier[0], 1);
        EXPECT_EQ(child->getFrameID().mTier[1], r.tier);
        // Each answers the registration with its device identifier.
        CDeviceID answer;
        // Goes through the root's deliver, so it shows that the tier leads to the same object
        // getChild returned.
        EXPECT_EQ(registerAt(root, r.tier, answer), kIOCSuccess);
        EXPECT_EQ(answer.getIDValue(), r.did);
    }
    // Starts at 1 because tier 0 stands for the root. An object placed at a tier the table does
    // not list fails here.
    for (uint16_t t = 1; t < CSysResourceMgr::kNumTiers; ++t) {
        if (!used[t]) {
            EXPECT_EQ(root.getChild(t), nullptr) << "tier " << t;
        }
    }

    // The rows without a tier.
    EXPECT_NE(root.getDelayedCplQueue(), nullptr);
    // Made by a creation row but without a place in the tree, hence no valid device identifier.
    ASSERT_NE(root.getRemoteAux32(), nullptr);
    EXPECT_FALSE(root.getRemoteAux32()->getDID().isValid());
    EXPECT_NE(root.getOstrelaClient(), nullptr);
    ASSERT_NE(root.getAvailabilityTask(), nullptr);
    EXPECT_STREQ(root.getAvailabilityTask()->getName(), "MachCtrlConnRetry");
    EXPECT_EQ(root.getAvailabilityTask()->getPriority(), -7);
    ASSERT_NE(root.getMachineCtrlEventTask(), nullptr);
    EXPECT_STREQ(root.getMachineCtrlEventTask()->getName(), "MachCtrlEvents");
    EXPECT_EQ(root.getMachineCtrlEventTask()->getPriority(), 1);
    EXPECT_NE(root.getTEAllocator(), nullptr);
    EXPECT_NE(root.getTEManager(), nullptr);
    EXPECT_NE(root.getHalStatusWatcher(), nullptr);
    // The hubs are the connection manager's, suite 1 first.
    ASSERT_NE(root.getCommsMgr(), nullptr);
    // Both getters must give the same objects. A second set of hubs would leave the connection
    // manager talking to hubs the tree does not use.
    EXPECT_EQ(root.getCommsMgr()->getSuiteComm(0), root.getSuiteComm(0));
    EXPECT_EQ(root.getCommsMgr()->getSuiteComm(1), root.getSuiteComm(1));
    // Each hub holds its suite's macro manager.
    for (uint32_t s = 0; s < 2; ++s) {
        ASSERT_NE(root.getSuiteComm(int(s))->getMacroMgr(), nullptr);
        EXPECT_EQ(root.getSuiteComm(int(s))->getMacroMgr()->getDID(), CDeviceID(kDIDMacroMgr, 0, s, 0));
    }
    // The lookups by suite and M/E.
    EXPECT_EQ(static_cast<CFrFeatureBase*>(root.getME(10)), root.getChild(96));
    // getME takes the M/E index, not the tier. Indexes 0 to 4 sit at tiers 1 to 5, while index 10
    // stands apart at tier 96, and the gap between them answers null.
    EXPECT_EQ(static_cast<CFrFeatureBase*>(root.getME(4)), root.getChild(5));
    EXPECT_EQ(root.getME(5), nullptr);
    // The name ends in the device identifier in lower-case hex without its leading zero:
    // 0x0200000A gives 200000a.
    EXPECT_STREQ(root.getME(1)->getMutex().getName(), "MEMutex2000001");
    EXPECT_STREQ(root.getME(10)->getMutex().getName(), "MEMutex200000a");
    EXPECT_EQ(static_cast<CFrFeatureBase*>(root.getSuiteProfile(1)), root.getChild(58));
    EXPECT_EQ(root.getSuiteProfile(2), nullptr);
    // The root itself.
    CDeviceID rootDID;
    EXPECT_EQ(registerAt(root, 0, rootDID), kIOCSuccess);
    EXPECT_EQ(rootDID.getIDValue(), 0x01000007u);
    EXPECT_STREQ(root.getName(), "CSysResourceMgr");
    // The named locks.
    EXPECT_STREQ(root.getSuiteAssignMutex().getName(), "SuiteAssignMutex");
    EXPECT_STREQ(root.getCPIDMutex().getName(), "CPIDMutex");
    EXPECT_STREQ(root.getTimeCodeReaderMutex().getName(), "TimeCodeReaderMutex");
    EXPECT_STREQ(root.getResourceAssignMutex().getName(), "ResourceAssign Mutex");
    EXPECT_STREQ(root.getConnectionSemaphore().getName(), "Connection Semaphore");
    EXPECT_STREQ(root.getIDPMPool().getMutex().getName(), "iDpmPoolMutex");
    EXPECT_STREQ(root.getChromaKeyPool().getMutex().getName(), "ChromaKeyPoolMutex");
    EXPECT_STREQ(root.getTEPool().getMutex().getName(), "TEPoolMutex");
    // The full text is compared, so the order counts too: the version lines come first, each
    // suite's macro task comes before its issue task, suite 1 before suite 2, and the multi-suite
    // line ends the construction. A new print anywhere in the build breaks this test.
    EXPECT_EQ(withoutUnitCount(out.text()), versionLines() +
                                                    "playMacroTask started for suite 1\n"
                                                    "creating the Issue Manager Task 1...\n"
                                                    "playMacroTask started for suite 2\n"
                                                    "creating the Issue Manager Task 2...\n"
                                                    "\n  +++++ expect large source memory files +++++\n\n"
                                                    "****  MULTISUITES IS ON!  ****\n");
}

// The memory check of the system state totals the E-MEM objects counted
// up to the end of the tree's construction (the counters are process-wide),
// takes the space left on the heap and publishes the ratio as kPIDMemAvail.
TEST_F(SysResourceMgrTest, MemoryCheckTotalsWhatWasCounted) {
    // Counted before the tree is built, so it is part of what the end of the construction totals.
    CMemoryCheck::count(CMemoryCheck::kShort104B, 104);
    // 70,000,000 free at the end of construction: 50,000,000 of E-MEM space.
    platform::setMemoryStatsHook([](ETS_MEMORY_STATS* stats) {
        stats->freeHeapBytes = 60000000;
        stats->freeSystemBytes = 10000000;
        return TRUE;
    });
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    CMemoryCheck* memory = root.getSysState()->getMemoryCheck();
    ASSERT_NE(memory, nullptr);
    uint64_t keyframed = 0;
    // Recomputes the total from the single counters. Only keyframed ones are added, as
    // getKeyframeTotal leaves the others out.
    for (int c = 0; c < CMemoryCheck::kCounterCount; ++c) {
        if (CMemoryCheck::isKeyframed(CMemoryCheck::eCounter(c)))
            keyframed += CMemoryCheck::get(CMemoryCheck::eCounter(c)).mObjects;
    }
    EXPECT_GT(keyframed, 0u);
    EXPECT_EQ(CMemoryCheck::getKeyframeTotal(), keyframed);
    EXPECT_EQ(CMemoryCheck::getTotalSpace(), 50000000u);
    // A heap that shrank to 24,000,000: 4,000,000 of 50,000,000 left.
    platform::setMemoryStatsHook([](ETS_MEMORY_STATS* stats) {
        stats->freeHeapBytes = 24000000;
        return TRUE;
    });
    EXPECT_FLOAT_EQ(CMemoryCheck::checkLimits(), 0.08f);
    // The cast gives null both for a missing parameter and for one of another type, so the ASSERT
    // below covers the two cases before the value is read.
    auto* memAvail = dynamic_cast<CParamPercent*>(
        root.getSysState()->getObjMap().find(kPIDMemAvail, root.getSysState()->getDID().getIDValue(), 0));
    ASSERT_NE(memAvail, nullptr);
    EXPECT_FLOAT_EQ(memAvail->get(), 0.08f);
    // Cleared here because this fixture's TearDown resets only the failure switches.
    platform::setMemoryStatsHook(nullptr);
}

// The tree's transition rates and points, the match definitions' percent
// values and the transform lights' types count in their own families.
TEST_F(SysResourceMgrTest, TreeParametersCountInTheirFamilies) {
    // The counters are process-wide and earlier tests have raised them, so only the growth caused
    // by building this one tree is compared.
    memoryfamilies::Gains gains = memoryfamilies::gainsOf([] {
        testsupport::StdoutCapture out;
        CSysResourceMgr root;
    });
    EXPECT_GT(gains["FloatRanged"], 0u);
    // 16 match definitions with two percent values each make exactly 32, so no other part of the
    // tree may add to this family.
    EXPECT_EQ(gains["FloatPercent"], 32u);  // two per match definition
    EXPECT_GT(gains["ShortLinked"], 0u);
    EXPECT_EQ(gains["ShortLinked"] % 4, 0u);  // four lights per transform engine
}

TEST_F(SysResourceMgrTest, StartupStateOfTheTree) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    // Suite 2 starts with every managed source at none; suite 1 does not.
    CSuiteSourceRemapping* remap = root.getSuiteSourceRemapping(1);
    // 136 is the source that stands for none. Suite 1's entry 201 shows 97 instead, since the M/Es
    // belong to that suite from the start.
    for (uint32_t logical = 201; logical <= 230; ++logical) EXPECT_EQ(remap->getSource(logical), 136u);
    for (uint32_t logical : {242u, 243u, 245u, 246u, 247u, 248u, 249u, 250u})
        EXPECT_EQ(remap->getSource(logical), 136u);
    // 244 lies between the managed entries but is not one of them, so the reset to none passes it
    // by.
    EXPECT_EQ(remap->getSource(244), 0u);
    EXPECT_EQ(root.getSuiteSourceRemapping(0)->getSource(201), 97u);
    EXPECT_EQ(remap->getSuiteProfile(), root.getSuiteProfile(1));
    // A bad suite is reported and gives suite 1's.
    EXPECT_EQ(root.getSuiteSourceRemapping(2), root.getSuiteSourceRemapping(0));
    // MatchDefs and SetDefs are registered with the configuration by index.
    ASSERT_NE(root.getSystemConfig(), nullptr);
    // Index and tier differ by the start of the block: match definition 15 is at 72 + 15 = 87, and
    // set definition 0 at 88.
    EXPECT_EQ(static_cast<CFrFeatureBase*>(root.getSystemConfig()->getMatchDef(15)), root.getChild(87));
    EXPECT_EQ(static_cast<CFrFeatureBase*>(root.getSystemConfig()->getSetDef(0)), root.getChild(88));
    // Nothing to load: the connection gate is open once.
    EXPECT_TRUE(root.getConnectionSemaphore().wait(0));
    // The first wait used up the single signal. A second success would mean that the gate had been
    // opened twice.
    EXPECT_FALSE(root.getConnectionSemaphore().wait(0));
    EXPECT_NE(out.text().find("ERR: CSysResourceMgr::getSuiteSourceRemapping called with bad arg 2\n"),
              std::string::npos);
}

TEST_F(SysResourceMgrTest, ReadyHandshakeIsSignalledWhenTheConfigurationIsLoaded) {
    testsupport::StdoutCapture out;
    CTaskHandshake ready;
    // The handshake is signalled from within the constructor, so both the flag and the event are
    // already set when it returns. That says only that the configuration is loaded; isIOCReady
    // stays false until startSystem.
    CSysResourceMgr root(&ready);
    EXPECT_TRUE(ready.mDone);
    EXPECT_TRUE(ready.mEvent.wait(0));
    EXPECT_FALSE(root.isIOCReady());
    root.startSystem();
    EXPECT_TRUE(root.isIOCReady());
    EXPECT_TRUE(ResourceMgr::instance()->isIOCReady());
}

TEST_F(SysResourceMgrTest, PoolCapacitiesFollowTheFrame) {
    struct Case {
        const char* idpm;
        const char* chroma;
        uint16_t idpmCapacity;
        uint16_t chromaCapacity;
    } const cases[] = {
        {"0", "0", 0, 0},
        {"3", "6", 3, 6},
        {"-1", "70000", 0, 0},  // not a 16-bit count: nothing offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.idpm) + "/" + c.chroma);
        // Has to exist before the root, which takes the pool sizes from these settings while it is
        // built.
        testsupport::SettingsGuard settings{{"frame_idpm_channels", c.idpm}, {"frame_chroma_keyers", c.chroma}};
        testsupport::StdoutCapture out;
        CSysResourceMgr root;
        // The transform engine pool is in the list with a fixed 4 because neither setting affects
        // it.
        struct {
            PermissionPool& pool;
            uint16_t capacity;
        } const pools[] = {
            {root.getIDPMPool(), c.idpmCapacity}, {root.getChromaKeyPool(), c.chromaCapacity}, {root.getTEPool(), 4}};
        for (const auto& p : pools) {
            EXPECT_EQ(p.pool.getCapacity(), p.capacity);
            // Free counts what no suite has been allotted, not what is unused. Suite 1 is allotted
            // the whole capacity at the start, so free is 0 even though nothing has been acquired.
            EXPECT_EQ(p.pool.getFree(), 0);  // all allotted to suite 1
            EXPECT_EQ(p.pool.getAllotment(0), p.capacity);
            EXPECT_EQ(p.pool.getAllotment(1), 0);
        }
        // Through the facade: suite 1 takes what it is allotted, suite 2
        // nothing.
        ResourceMgr* facade = ResourceMgr::instance();
        ASSERT_NE(facade, nullptr);
        // Takes the allotment to its last unit; the next request has to fail. With capacity 0 the
        // loop does not run and the first request is already refused. Suite 2 is refused in each
        // case, as its allotment is 0.
        for (uint16_t i = 0; i < c.idpmCapacity; ++i) EXPECT_TRUE(facade->acquireInternalDPM(0));
        EXPECT_FALSE(facade->acquireInternalDPM(0));
        EXPECT_FALSE(facade->acquireInternalDPM(1));
        facade->releaseInternalDPM(1);  // holds none: nothing changes
        EXPECT_EQ(root.getIDPMPool().getFree(), 0);
        EXPECT_EQ(facade->getChromaKeyPool(), &root.getChromaKeyPool());
    }
}

// The system state shows the pools' figures as soon as the tree stands, not
// only after the first panel event (its own defaults say 16 acquired).
TEST_F(SysResourceMgrTest, SystemStateShowsThePoolFiguresFromTheStart) {
    testsupport::SettingsGuard settings{{"frame_idpm_channels", "3"}, {"frame_chroma_keyers", "5"}};
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    ASSERT_NE(root.getSysState(), nullptr);
    // Reads a parameter the way a message would, through a CPISetData. -1 marks a parameter that
    // does not exist and cannot be confused with an expected figure, as those start at 0.
    const auto value = [&](uint16_t pid) -> int64_t {
        CParam* p = root.getSysState()->getParamObject(pid, 0, -1);
        if (!p) return -1;
        CPISetData data;
        p->getValue(&data);
        return int64_t(data.mValue);
    };
    // The PIDs named after TE show the internal DPM pool: the 3 is the frame_idpm_channels
    // setting, while the transform engine pool has 4. The acquired figures equal the allotments,
    // so suite 1 shows the full capacity although nothing was requested.
    const struct {
        uint16_t pid;
        int64_t expected;
    } rows[] = {
        {kPIDSystemStatePoolTEAcquiredSuite1, 3}, {kPIDSystemStatePoolTEAcquiredSuite2, 0},
        {kPIDSystemStatePoolCKAcquiredSuite1, 5}, {kPIDSystemStatePoolCKAcquiredSuite2, 0},
        {kPIDSystemStatePoolTEAvail, 0},          {kPIDSystemStatePoolCKAvail, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(value(r.pid), r.expected) << "PID " << r.pid;
}

TEST_F(SysResourceMgrTest, FacadeIsMadeOnceAndGoesWithItsRoot) {
    // Also a test of the tests before it: a facade left behind by an earlier root would show up
    // here.
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
    EXPECT_EQ(getResourceMgr(), nullptr);
    {
        testsupport::StdoutCapture out;
        CSysResourceMgr root;
        ResourceMgr* facade = ResourceMgr::instance();
        ASSERT_NE(facade, nullptr);
        EXPECT_EQ(getResourceMgr(), facade);
        EXPECT_EQ(facade->getRoot(), &root);
        // A second tree makes no facade; its start-up signal stays its own.
        CTaskHandshake ready;
        // Building a second tree must not replace the facade, yet its own handshake is still
        // signalled, so whoever waits for that tree is not left waiting.
        CSysResourceMgr other(&ready);
        EXPECT_TRUE(ready.mDone);
        // create answers false while a facade exists and leaves the attached root as it was.
        EXPECT_FALSE(ResourceMgr::create(other.getResourceRoot()));
        EXPECT_EQ(ResourceMgr::instance()->getRoot(), &root);
        CFrFeatureBase* router = root.getChild(68);
        { CSysResourceMgr third; }
        // The third tree left the first one's process-wide objects alone.
        EXPECT_EQ(CCommsMgrTask::instance(), root.getCommsMgr());
        // The third tree has been built and destroyed inside its own braces. Its teardown must not
        // remove objects the first tree registered process-wide, so the first tree's tier 68 is
        // addressed once more.
        ASSERT_NE(router, nullptr);
        CDeviceID answer;
        EXPECT_EQ(registerAt(root, 68, answer), kIOCSuccess);
    }
    // The root that made the facade takes it along when it is destroyed at the closing brace.
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
    EXPECT_EQ(getResourceMgr(), nullptr);
}

// Every failing row leaves its pointer empty; construction goes on, the
// other rows exist, messages to the empty tiers are refused, and the
// teardown skips them.
// Threads that already run while the tree is built (the network
// configuration client, the rows' own tasks) reach the root through the
// facade only once it is whole; until then they get its least answers.
class ResourceTreeThreads : public SysResourceMgrTest {};

TEST_F(ResourceTreeThreads, OtherThreadsReachTheRootOnlyOnceItIsWhole) {
    std::atomic<bool> stop{false}, sawWhole{false};
    std::atomic<int> sawUnfinished{0};
    // Started before the root exists, so that it watches the whole construction and not just its
    // end.
    std::thread reader([&] {
        while (!stop.load() && !sawWhole.load()) {
            ResourceMgr* facade = ResourceMgr::instance();
            // The facade may already exist while the tree is being built, but getRoot has to stay
            // null until the tree is whole. Suite 2's profile is the probe: a root seen without it
            // was published too early.
            if (facade && facade->getRoot()) {
                // Suite 2's profile is made late in the build.
                if (facade->getSuiteProfile(1)) sawWhole = true;
                else ++sawUnfinished;
            }
            std::this_thread::yield();
        }
    });
    {
        testsupport::StdoutCapture out;
        CSysResourceMgr root;
        EXPECT_TRUE(testsupport::waitUntil([&] { return sawWhole.load(); }));
        // Set even if the wait timed out, so the reader ends in any case. The join stays inside
        // this block because the reader must not touch the facade's root while that is being
        // destroyed.
        stop = true;
        reader.join();
    }
    EXPECT_EQ(sawUnfinished.load(), 0);
}

TEST_F(SysResourceMgrTest, FailingRowsAreSkipped) {
    struct Case {
        uint64_t rows;
        const char* text;
    } const cases[] = {
        {rowBit(4), "ERROR: sysConfig failed to init\n"},
        {rowBit(6), "ERROR: Could not create delayed CPL queue\n"},
        {rowBit(31), "ERROR: Resource Allocator failed to init in SysResourceMgr\n"},
        {rowBit(32), "ERROR: Transform Engine failed to init in SysResourceMgr\n"},
    };
    for (const Case& c : cases) {
        // Read during construction, so it is set before the root is made. Assigning, not adding,
        // also clears the row of the case before.
        CSysResourceMgr::sFailRows = c.rows;
        testsupport::StdoutCapture out;
        { CSysResourceMgr root; }
        // Searched for instead of compared, as the rest of the tree still prints its usual lines.
        // The root is already destroyed, so its teardown has run with the object missing too.
        EXPECT_NE(out.text().find(c.text), std::string::npos) << c.text;
    }
}

// One creation row failing at a time; each row is a test of its own, since
// building and walking a whole tree is the slow part.
class SysResourceMgrFailingRow : public SysResourceMgrTest, public ::testing::WithParamInterface<int> {};

TEST_P(SysResourceMgrFailingRow, OnlyThatRowIsMissing) {
    const int row = GetParam();
    CSysResourceMgr::sFailRows = rowBit(row);
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    for (const ChildRow& r : expectedChildren()) {
        CDeviceID answer;
        // A child is missing exactly when its row is the one that fails. For a row without a tier,
        // such as 6, no child matches, and the test then demands that the whole table is still
        // there.
        const bool failed = r.row == row;
        EXPECT_EQ(root.getChild(r.tier) == nullptr, failed) << "tier " << r.tier;
        // A message to an empty tier is refused with an error code instead of being passed to a
        // null child.
        EXPECT_EQ(registerAt(root, r.tier, answer), failed ? kIOCTargetPointerNULL : kIOCSuccess);
    }
}

// The end of Range is exclusive, so the + 1 brings in the last row. Row numbers start at 1.
INSTANTIATE_TEST_SUITE_P(EveryRow, SysResourceMgrFailingRow,
                         ::testing::Range(1, CSysResourceMgr::kNumCreationRows + 1));

TEST_F(SysResourceMgrTest, EveryRowFailing) {
    // Sets all 64 bits, so rows added later are included. The status watcher has a switch of its
    // own because it is not covered by the row bits.
    CSysResourceMgr::sFailRows = ~uint64_t(0);
    CHalStatusWatcher::sFailCreate = true;
    testsupport::StdoutCapture out;
    {
        CSysResourceMgr root;
        for (uint16_t t = 1; t < CSysResourceMgr::kNumTiers; ++t) EXPECT_EQ(root.getChild(t), nullptr);
        EXPECT_EQ(root.getTEManager(), nullptr);
        EXPECT_EQ(root.getHalStatusWatcher(), nullptr);
        // The facade and status inputs cope with the missing objects.
        std::string text = "x";
        // With both suite states missing these calls have nothing to write to; they have to return
        // without using a null object.
        EXPECT_EQ(root.setStatusMessage(2, text, 5, 1), 2);
        root.setPowerSupplyStatus(7, 1, 1);
        root.showMessageTiming();
        ResourceMgr* facade = ResourceMgr::instance();
        ASSERT_NE(facade, nullptr);
        // Every facade call below depends on an object that was not created and gives its neutral
        // answer: null, an empty text or false.
        EXPECT_EQ(facade->getVersionInfo(0), nullptr);
        EXPECT_EQ(facade->getSoftwareVersion(), "");
        EXPECT_EQ(facade->getFrameNameParam(), nullptr);
        EXPECT_FALSE(facade->hasSystemFlag());
        uint32_t dve = 0;
        uint32_t channel = 0;
        EXPECT_FALSE(facade->isAuxBusDveControlled(3, dve, channel));
    }
    // Taken after the root is gone, so the text holds the output of the construction and of the
    // teardown.
    const std::string text = out.text();
    for (const char* line : {"ERROR: sysConfig failed to init\n", "ERROR: Could not create delayed CPL queue\n",
                             "ERROR: Resource Allocator failed to init in SysResourceMgr\n",
                             "ERROR: Transform Engine failed to init in SysResourceMgr\n",
                             "\nError Creating CGPIReceiver Object\n", "ERROR:FileOpsTask failed to start\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(SysResourceMgrTest, NoImageCalculatorMeansNoEngineManager) {
    // Reset first and then made to fail, so that this tree has to ask for a new instance and is
    // refused one.
    CTEHardwareIface::resetInstance();
    CTEHardwareIface::sFailCreate = true;
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    EXPECT_EQ(root.getTEManager(), nullptr);
    // Only the manager depends on the calculator. The allocator and the pool are still set up,
    // with all 4 engines allotted to suite 1, and the remaining tree is built as usual.
    EXPECT_NE(root.getTEAllocator(), nullptr);
    EXPECT_EQ(root.getTEPool().getCapacity(), 4);
    EXPECT_EQ(root.getTEPool().getAllotment(0), 4);
    EXPECT_NE(root.getChild(52), nullptr);
    EXPECT_NE(out.text().find("ERROR: Transform Engine failed to init in SysResourceMgr\n"), std::string::npos);
}

TEST_F(SysResourceMgrTest, StatusInputsReachTheStates) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    // The target picks the suites: 0 the first, 1 the second, 2 both, and 3 neither. The mode
    // picks the prefix: none for 0, an exclamation mark for 1, an asterisk for 2.
    struct Case {
        int target;
        int mode;
        const char* shown;
        bool suite1;
        bool suite2;
    } const cases[] = {
        {0, 0, "text", true, false},
        {1, 1, "! text", false, true},
        {2, 2, "* text", true, true},
        {3, 1, "! text", false, false},
    };
    for (const Case& c : cases) {
        // Both texts are cleared before each row, since a suite that must not be reached is
        // recognized by its empty text.
        root.getSuiteState(0)->setStatusMessageForAll("", 0);
        root.getSuiteState(1)->setStatusMessageForAll("", 0);
        ResourceMgr::instance()->setStatusMessage(c.target, "text", -3, c.mode);
        EXPECT_EQ(root.getSuiteState(0)->getStatusMessage(), c.suite1 ? c.shown : "");
        EXPECT_EQ(root.getSuiteState(1)->getStatusMessage(), c.suite2 ? c.shown : "");
        if (c.suite1) {
            // The seconds are passed on as given, a negative number included.
            EXPECT_EQ(root.getSuiteState(0)->getStatusSeconds(), -3);
        }
    }
    EXPECT_EQ(ResourceMgr::instance()->getSoftwareVersion(), gSoftwareVersionText);
    EXPECT_NE(ResourceMgr::instance()->getVersionInfo(5), nullptr);
    EXPECT_EQ(ResourceMgr::instance()->getVersionInfo(7), nullptr);
}

// ---- facade message builders ----

// A root that records the messages handed to it and answers as told.
class RecordingRoot : public CSysResourceMgr {
public:
    // The incoming argument is recorded before the reply is written over it, as both use mArg[0]
    // and mArgType. Tests read the request from the members and the facade reads the reply from
    // the message. Nothing is forwarded to the base class, so the real tree never sees these
    // messages.
    uint32_t deliver(CFrameMsg& msg) override {
        ++mCount;
        mOpType = msg.mOpType;
        mAction = msg.mCustomAction;
        mTarget = msg.mTargetDID.getIDValue();
        mSender = msg.mSenderDID.getIDValue();
        mLogicalSender = msg.mLogicalSenderDID.getIDValue();
        mValue = msg.mArg[0];
        mValueType = msg.mArgType;
        msg.mArg[0] = mReplyValue;
        msg.mArgType = mReplyType;
        return mResult;
    }
    int mCount = 0;
    uint32_t mOpType = 0, mTarget = 0, mSender = 0, mLogicalSender = 0, mValue = 0, mValueType = 0;
    int16_t mAction = -1;
    // The reply the next deliver gives. The defaults mean success without a value.
    uint32_t mResult = kIOCSuccess, mReplyValue = 0, mReplyType = 0;
};

TEST_F(SysResourceMgrTest, FacadeMessageBuilders) {
    testsupport::StdoutCapture out;
    RecordingRoot root;
    // The base constructor attached this root to the facade. deliver is virtual, so calls made
    // from here on reach the recording version.
    ResourceMgr* facade = ResourceMgr::instance();
    ASSERT_NE(facade, nullptr);
    const CDeviceID caller(kDIDAuxVVK, 3, 0);
    // The device type occupies the top byte of an identifier. It is widened to unsigned first, so
    // that the shift cannot run into a sign bit.
    const uint32_t machineControl = uint32_t(kDIDMachineControl) << 24;
    const uint32_t panelProfile = uint32_t(kDIDSurface) << 24;

    // Sources 141, 143 and 146 belong to machines and are selected with action 23, the source
    // number being the argument. 140 and 5 do not and send action 24 with the argument left at 0.
    struct SelectCase {
        uint16_t source;
        int16_t action;
        uint32_t value;
    } const selects[] = {{143, 23, 143}, {141, 23, 141}, {146, 23, 146}, {140, 24, 0}, {5, 24, 0}};
    for (const SelectCase& c : selects) {
        SCOPED_TRACE(c.source);
        // Cleared so that the value of the row before cannot pass for this one's.
        root.mValue = 0;
        facade->selectMachineForSource(c.source, caller);
        EXPECT_EQ(root.mOpType, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(root.mAction, c.action);
        EXPECT_EQ(root.mTarget, machineControl);
        EXPECT_EQ(root.mSender, caller.getIDValue());
        EXPECT_EQ(root.mLogicalSender, kDIDNoneValue);
        EXPECT_EQ(root.mValue, c.value);
        if (c.action == 23) {
            EXPECT_EQ(root.mValueType, 1u);
        }
    }

    facade->setActiveMachineControlBus(0x19000203, caller);
    EXPECT_EQ(root.mAction, 0);
    EXPECT_EQ(root.mTarget, panelProfile);
    EXPECT_EQ(root.mValue, 0x19000203u);
    EXPECT_EQ(root.mValueType, 3u);
    EXPECT_EQ(root.mSender, caller.getIDValue());

    // Both calls check the result and the type of the reply before they use its value. Type 3 with
    // 77 gives bus 77 but is no answer to the yes-or-no call; type 6 with 1 gives true there and 0
    // for the bus. A failed delivery gives 0 and false whatever value came along.
    struct ReplyCase {
        uint32_t result;
        uint32_t type;
        uint32_t value;
        uint32_t bus;     // getActiveMachineControlBus
        bool active;      // isActiveMachineControlBus
    } const replies[] = {
        {kIOCSuccess, 3, 77, 77, false},  // a u32 answers the get, not the test
        {kIOCSuccess, 6, 1, 0, true},     // a bool answers the test, not the get
        {kIOCSuccess, 6, 0, 0, false},
        {kIOCTargetNotResolved, 3, 77, 0, false},
        {kIOCTargetNotResolved, 6, 1, 0, false},
    };
    for (const ReplyCase& c : replies) {
        root.mResult = c.result;
        root.mReplyType = c.type;
        root.mReplyValue = c.value;
        EXPECT_EQ(facade->getActiveMachineControlBus(caller), c.bus);
        EXPECT_EQ(root.mAction, 1);
        const uint32_t bus = 0x19000203;
        EXPECT_EQ(facade->isActiveMachineControlBus(&bus, caller), c.active);
        EXPECT_EQ(root.mAction, 2);
        EXPECT_EQ(root.mValue, bus);
        EXPECT_EQ(root.mTarget, panelProfile);
    }
    // A null bus is answered with false before a message is built, which the unchanged count
    // shows.
    const int before = root.mCount;
    EXPECT_FALSE(facade->isActiveMachineControlBus(nullptr, caller));
    EXPECT_EQ(root.mCount, before);
}

TEST_F(SysResourceMgrTest, FacadeWithoutResourceManager) {
    {
        testsupport::StdoutCapture out;
        RecordingRoot root;
        ResourceMgr* facade = ResourceMgr::instance();
        // The pointer is fetched beforehand because instance answers null once no root is
        // attached. The object itself still exists, and calls on it give their neutral answers
        // without reaching the old root.
        ResourceMgr::attach(nullptr);
        facade->selectMachineForSource(143, CDeviceID());
        EXPECT_EQ(root.mCount, 0);
        EXPECT_EQ(facade->getActiveMachineControlBus(CDeviceID()), 0u);
        EXPECT_EQ(ResourceMgr::instance(), nullptr);
    }
}

TEST(ResourceMgrFacade, MapDesignator) {
    // 3 is folded onto 2, and the other accepted values here stay as they are. The neighbours of
    // the range, 0 and 10, give -1.
    const int32_t cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {9, 9}, {0, -1}, {10, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(ResourceMgr::mapDesignator(c[0]), c[1]) << c[0];
}

TEST_F(SysResourceMgrTest, AuxBusAndCacheManagerArguments) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    // Both arguments give null, but only 7 is reported as bad; 2 is an accepted argument without a
    // manager behind it.
    EXPECT_EQ(facade->hcGetCacheManager(2), nullptr);
    EXPECT_EQ(facade->hcGetCacheManager(7), nullptr);
    EXPECT_EQ(out.text().find("hcGetCacheManager called with bad arg 2"), std::string::npos);
    EXPECT_NE(out.text().find("ResourceMgr::hcGetCacheManager called with bad arg 7\n"), std::string::npos);
}

TEST_F(SysResourceMgrTest, FacadeRemappingMarksTheRoutingChanged) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CSuiteSourceRemapping* suite1 = root.getSuiteSourceRemapping(0);
    CSuiteSourceRemapping* suite2 = root.getSuiteSourceRemapping(1);
    // The construction may have left the mark set. Taking it here makes sure that the next check
    // sees the effect of the facade call alone.
    root.takeRoutingChanged();

    facade->setImageStoreOutputSource(0, 2, 3);
    EXPECT_EQ(suite1->getSource(246), 143u);
    EXPECT_TRUE(root.takeRoutingChanged());
    EXPECT_FALSE(root.takeRoutingChanged());
    // Looks for the output's source, 143, and clears only the first entry that has it. 246 goes to
    // none, while 247, which shows the same source, keeps it.
    facade->clearImageStoreOutputSource(3);  // the first entry holding it
    EXPECT_EQ(suite1->getSource(246), 136u);
    EXPECT_EQ(suite1->getSource(247), 143u);
    EXPECT_TRUE(root.takeRoutingChanged());

    EXPECT_TRUE(facade->setBkgdGenSource(1, 1, 1));
    EXPECT_EQ(suite2->getSource(243), 139u);
    EXPECT_FALSE(facade->setBkgdGenSource(0, 2, 1));
    // Names the generator and not the suite; the entry is found in suite 2, where it was set to
    // 139, and goes back to none.
    EXPECT_TRUE(facade->clearBkgdGenSource(1));
    EXPECT_EQ(suite2->getSource(243), 136u);
    EXPECT_TRUE(root.takeRoutingChanged());

    // Shows M/E index 2 once in each suite and index 1 once in suite 1, so the removal can be seen
    // to cover both suites and to spare other units.
    suite1->forceWBSourceForLogicalSourceTable(0, 2);
    suite2->forceWBSourceForLogicalSourceTable(3, 2);
    suite1->forceWBSourceForLogicalSourceTable(1, 1);
    facade->removeMappingToWBME(2);
    EXPECT_EQ(suite1->getSource(201), 136u);
    EXPECT_EQ(suite2->getSource(225), 136u);
    // Each M/E index moves the source on by 6 from 97, so index 1 is 97 + 6 = 103. This entry did
    // not point at the removed unit and stays.
    EXPECT_EQ(suite1->getSource(207), 103u);
    EXPECT_TRUE(root.takeRoutingChanged());

    // M/E 4's unit is suite 1's from the start, as itself: its group shows
    // it again.
    suite1->forceWBSourceForLogicalSourceTable(3, 0);
    EXPECT_EQ(facade->updateWorkBufferSource(0, 3), 0);
    EXPECT_TRUE(root.takeRoutingChanged());
    EXPECT_EQ(suite1->getSource(225), 115u);
    EXPECT_EQ(out.text().find("ERR: CSysResourceMgr::updateWBSo... called for non-assigned M/E 3\n"),
              std::string::npos);
}

TEST_F(SysResourceMgrTest, FacadePublishesAndChecksArguments) {
    testsupport::SettingsGuard settings{{"frame_idpm_channels", "2"}, {"frame_chroma_keyers", "2"}};
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    EXPECT_TRUE(facade->acquireInternalDPM(0));
    // Acquiring through the facade publishes the new count to the system state at once, and so
    // does releasing.
    EXPECT_EQ(root.getSysState()->getUsedIDPM(0), 1);
    facade->releaseInternalDPM(0);
    EXPECT_EQ(root.getSysState()->getUsedIDPM(0), 0);
    // Taken from the pool directly, which publishes nothing by itself; the separate publish call
    // carries the count to the system state. Suite index 2 does not exist and produces one of the
    // lines expected at the end.
    root.getChromaKeyPool().acquire(0);
    facade->publishUsedChromaKeyers(0);
    EXPECT_EQ(root.getSysState()->getUsedCK(0), 1);
    facade->publishUsedChromaKeyers(2);
    EXPECT_FALSE(facade->setupAllBusLinks());

    // Device words 0 to 7 exist. 7 is the last accepted index; 8 and -1 are refused without a
    // text.
    EXPECT_TRUE(facade->setPBus2DeviceWord(7, 0x1234));
    EXPECT_EQ(root.getPeripheralBus()->getDeviceWord(7), 0x1234);
    EXPECT_FALSE(facade->setPBus2DeviceWord(8, 1));
    EXPECT_FALSE(facade->setPBus2DeviceWord(-1, 1));

    EXPECT_NE(facade->hcGetAuxVVKBus(45, 1), nullptr);
    // 46 is still served with the still store bus of the first channel pair, but a line points to
    // the newer call. 47 is beyond the range: null and a different line.
    EXPECT_EQ(facade->hcGetAuxVVKBus(46, 0),
              static_cast<CFrFeatureBase*>(root.getChannelPair(0)->getStillStoreBus()));
    EXPECT_EQ(facade->hcGetAuxVVKBus(47, 0), nullptr);
    // Keyer 5 and background 3 are the last valid indexes, 6 and 4 the first invalid ones. The
    // valid calls add nothing to the text compared below.
    facade->notifyKeyerTE(true, 0, 5, 0, 0);
    facade->notifyKeyerTE(true, 0, 6, 0, 0);
    facade->notifyBkgdTE(true, 10, 3, 0, 0);
    facade->notifyBkgdTE(true, 10, 4, 0, 0);
    // Compared in full and in call order, so this also proves that the accepted calls above were
    // silent.
    EXPECT_EQ(withoutUnitCount(out.text()),
              versionLines() +
              "playMacroTask started for suite 1\ncreating the Issue Manager Task 1...\n"
              "playMacroTask started for suite 2\ncreating the Issue Manager Task 2...\n"
              "\n  +++++ expect large source memory files +++++\n\n"
              "****  MULTISUITES IS ON!  ****\n"
              "CFrFeatureSysState::setUsedCK called with invalid suite number 2\n"
              "ResourceMgr::hcGetAuxVVKBus: Use new hcGetStillStoreBus call for still store bus.\n"
              "ResourceMgr::hcGetAuxVVKBus called with bad arg 47 0\n"
              "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n"
              "CFrFeatureME::CFrFeatureBkgd called with illegal argument 4\n");
}

// Below each hub's macro manager, its tier 1 is the manager's E-MEM
// sublevel: a registration there answers the sublevel's identifier.
TEST_F(SysResourceMgrTest, MacroManagersSublevelAnswersBelowTheManager) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        CFrFeatureMacroMgr* manager = root.getSuiteComm(s)->getMacroMgr();
        ASSERT_NE(manager, nullptr);
        CFrameMsg msg;
        msg.mRouteLocal = 1;
        msg.mOpType = kIOCOpTypeRegister;
        // Built from the manager's own frame identifier, so the message has to pass from the root
        // through the hub and the manager before tier 1 is looked up.
        msg.mTargetFID = CFrameID(manager->getFrameID(), 1);
        EXPECT_EQ(root.deliver(msg), kIOCSuccess);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), manager->getSublevel()->getDID().getIDValue());
        // Rules out that the manager answered for its sublevel.
        EXPECT_NE(msg.mTargetDID.getIDValue(), manager->getDID().getIDValue());
    }
}

// Resolving by device identifier reaches the system configuration.
TEST_F(SysResourceMgrTest, TargetResolvedByDeviceIdentifier) {
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    // No frame identifier is given, only the device. The lookup fills in the tier: surfaces begin
    // at 59, so surface 2 is at 59 + 2 = 61, and the message is then delivered there.
    msg.mTargetDID = CDeviceID(kDIDSurface, 2);
    msg.mResolveTarget = 1;
    EXPECT_EQ(root.deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mTargetFID.mTier[1], 61);
}

TEST_F(SysResourceMgrTest, StartupObjectRunsUpAndDown) {
    testsupport::StdoutCapture out;
    CStartupObject* startup = CStartupObject::create(0, nullptr);
    ASSERT_NE(startup, nullptr);
    // Brings the system to ready and starts the field task; both are tested before the object is
    // deleted.
    startup->startApplication();
    EXPECT_TRUE(startup->getResourceMgr()->isIOCReady());
    EXPECT_TRUE(startup->getFieldTask()->isRunning());
    // The caller owns the object. Deleting it while the field task is running has to stop that
    // task and take down the tree, and the facade with it.
    delete startup;
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
}

}  // namespace
