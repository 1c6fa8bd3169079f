// The facade's forwarders into the other subsystems: each reaches its
// target and answers what the target answers, and nothing without a
// resource manager.
#include <cstdio>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/MachineEvent.h"
#include "nv/PISetData.h"
#include "stillstore/FileOpsManager.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets a complete resource tree, owned by mRoot, and a borrowed pointer to the facade
// that ResourceMgr::instance() returns once the tree is built. The temporary drive is declared
// before the root and therefore outlives it.
class FacadeForwarders : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mFacade = ResourceMgr::instance();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests use
        // mFacade without checking it.
        ASSERT_NE(mFacade, nullptr);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        // The tree is destroyed here and not left to the member's destructor, so that its shutdown
        // text falls inside the capture.
        mRoot.reset();
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    ResourceMgr* mFacade = nullptr;
};

// Takes the time code readers and the PBus2 devices through valid, boundary and out-of-range
// indexes.
TEST_F(FacadeForwarders, TimeCodeAndPBus2Values) {
    uint16_t words[4] = {1, 2, 3, 4};
    // Readers 1 and 2 exist, while 0 and 3 lie on either side of them. Before a time code is
    // written all four give the same answer.
    for (int reader : {1, 2, 0, 3}) {
        SCOPED_TRACE(reader);
        EXPECT_FALSE(mFacade->getTimeCode(reader, words));  // the slots stay zero
        // The words start as 1 to 4, so a zero OR shows that a refused read still clears the
        // caller's buffer.
        EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0);
        EXPECT_EQ(mFacade->getTimeCode(reader), 0u);
    }
    // The field task's readings: both slots, from midnight, 24-hour wrap.
    struct Reading {
        // One row holds a field count, the field rate, and the four words expected: hours,
        // minutes, seconds and frames.
        uint32_t fields, perSecond;
        uint16_t words[4];
    } const readings[] = {
        {1800000, 50, {10, 0, 0, 0x80}},
        {2 * (30 * 3661 + 7), 60, {1, 1, 1, 7}},
        {2 * (25 * 86400 + 26) + 1, 50, {0, 0, 1, 0x81}},
    };
    // Two fields make a frame. 1800000 fields at 50 per second are 36000 seconds, or 10:00:00. 30
    // * 3661 + 7 frames at 30 per second are 1:01:01 and frame 7. In the last row 25 * 86400
    // frames are a full day and wrap to zero, 26 more are one second and one frame, and the odd
    // field does not change the frame. Both rows at 50 also carry 0x80 in the last word.
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.fields);
        mRoot->writeReferenceTimeCode(r.fields, r.perSecond);
        for (int reader : {1, 2}) {
            ASSERT_TRUE(mFacade->getTimeCode(reader, words));
            // The arrays are copied into vectors because comparing them directly would compare
            // addresses.
            EXPECT_EQ(std::vector<uint16_t>(words, words + 4), std::vector<uint16_t>(r.words, r.words + 4));
        }
        // Reader 3 still fails with a time code present, so here the refusal comes from the index
        // and not from an empty slot.
        EXPECT_FALSE(mFacade->getTimeCode(3, words));
    }
    // Index 9 is the last that has a configuration, and 10 is one past it.
    EXPECT_EQ(mFacade->getPBus2DeviceConfig(1), nullptr);
    EXPECT_EQ(mFacade->getPBus2DeviceConfig(10), nullptr);
    ASSERT_NE(mFacade->getPBus2DeviceConfig(9), nullptr);
    // The address and the serial port of the configuration.
    mFacade->getPBus2DeviceConfig(9)->getAddressParam().set(17);
    mFacade->getPBus2DeviceConfig(9)->getPortParam().set(9);
    // The value calls number the devices two lower than the configuration lookup: device 7 here
    // reads what was stored through configuration 9.
    EXPECT_EQ(mFacade->getPBus2DeviceValueA(7), 17);
    EXPECT_EQ(mFacade->getPBus2DeviceValueB(7), 9);
    EXPECT_EQ(mFacade->getPBus2DeviceValueA(8), 0);
    // The two lookups fail differently. An index out of range gives 0 from the first and 0xFFFF
    // from the second, so a caller cannot use one test for both.
    EXPECT_EQ(mFacade->getPBus2DeviceValueB(-1), 0xFFFF);
    EXPECT_TRUE(mFacade->setPBus2Value(7, 15, 99, 0));
    EXPECT_EQ(mFacade->getPBus2Value(7, 15), 99u);
    // Device 8 is one past the last, so the write is refused and the read that follows gives 0.
    EXPECT_FALSE(mFacade->setPBus2Value(8, 0, 1, 0));
    EXPECT_EQ(mFacade->getPBus2Value(8, 0), 0u);
    EXPECT_TRUE(mFacade->setPBus2DeviceWord(7, 5));
    EXPECT_FALSE(mFacade->setPBus2DeviceWord(8, 5));
    // The options use the indexes unchanged.
    EXPECT_EQ(mFacade->mapPBus2DeviceA(3), 3);
    EXPECT_EQ(mFacade->mapPBus2DeviceB(6), 6);
}

// Checks that calls made once on the facade arrive in both suite profiles.
TEST_F(FacadeForwarders, SuiteProfilesAndTheirGpiQueues) {
    // A DVE type reaches both suites for DVE 0 and 1 only.
    mFacade->setDveType(1, 5);
    mFacade->updateDveType(1);
    mFacade->setDveType(2, 6);
    mFacade->updateDveType(2);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        CSuiteProfile* profile = mRoot->getSuiteProfile(s);
        // Entry 0 was not touched and keeps mode 2 with no apply counted. Entry 1 holds 5 with one
        // apply, and the later call for DVE 2 has altered neither.
        EXPECT_EQ(profile->getExtDPMSrcMappingMode(0), 2);
        EXPECT_EQ(profile->getExtDPMSrcMappingMode(1), 5);
        EXPECT_EQ(profile->getExtDPMSrcMappingApplies(0), 0u);
        EXPECT_EQ(profile->getExtDPMSrcMappingApplies(1), 1u);
    }
    // The suites are numbered 0 and 1, so 2 is the first index out of range.
    EXPECT_FALSE(mFacade->getSuiteStateValue(2));
    // Twenty commands wait in each profile while its thread is held; the
    // next is dropped with its text, once per profile; released, both
    // threads take them.
    for (int s = 0; s < 2; ++s) mRoot->getSuiteProfile(s)->getGpiInputs().holdCommands(true);
    for (uint32_t i = 0; i < CGpiInputs::kMaxCommands; ++i) mFacade->queueGPIInputCommand(i);
    testsupport::StdoutCapture out;
    mFacade->queueGPIInputCommand(99);
    // The line appears twice because the one facade call meets a full queue in each of the two
    // profiles.
    EXPECT_EQ(out.text(), "CGpiInputs::queueGPIInCmds() queue is full)!\nCGpiInputs::queueGPIInCmds() queue is full)!\n");
    for (int s = 0; s < 2; ++s) {
        CGpiInputs& inputs = mRoot->getSuiteProfile(s)->getGpiInputs();
        EXPECT_EQ(inputs.getQueuedCount(), CGpiInputs::kMaxCommands);
        inputs.holdCommands(false);
        // The queue is emptied on the profile's own thread, so the count is polled until it
        // reaches zero instead of being read once.
        EXPECT_TRUE(testsupport::waitUntil([&] { return inputs.getQueuedCount() == 0; }));
    }
}

// Follows delayed sets from the facade's queue to the parameter, including one that cannot be
// applied and one that finds the queue full.
TEST_F(FacadeForwarders, DelayedSetsAreAppliedByTheFieldStep) {
    const std::string before = mRoot->getSystemConfig()->getFrameNameParam().get();
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Delayed");
    EXPECT_TRUE(mFacade->queueDelayedCplSet(set));
    CPISetData unknown(4321, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    // Queueing does not look at the parameter number, so this set is accepted and fails only when
    // the queue is processed.
    EXPECT_TRUE(mFacade->queueDelayedCplSet(unknown));
    EXPECT_EQ(mRoot->getSystemConfig()->getFrameNameParam().get(), before);  // not before the field step
    testsupport::StdoutCapture out;
    // The test runs the drain itself, which fixes the moment at which the name changes.
    mRoot->getDelayedCplQueue()->process();
    EXPECT_EQ(mRoot->getSystemConfig()->getFrameNameParam().get(), "Delayed");
    char line[96];
    std::snprintf(line, sizeof line, "Delayed CPL Set of %x, 4321, 0 failed: ", CSystemConfig::deviceID().getIDValue());
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // the reason printed after it open.
    EXPECT_EQ(out.text().rfind(line, 0), 0u) << out.text();
    // The failed set is gone as well; it is reported once and not kept for another try.
    EXPECT_EQ(mRoot->getDelayedCplQueue()->size(), 0u);
    // A full queue refuses, and says so.
    for (size_t i = 0; i < CDelayedCplQueue::kCapacity; ++i) ASSERT_TRUE(mFacade->queueDelayedCplSet(set));
    // A second capture gives the refusal a buffer of its own, so its text can be compared exactly,
    // without the failure line from before.
    testsupport::StdoutCapture full;
    EXPECT_FALSE(mFacade->queueDelayedCplSet(set));
    std::snprintf(line, sizeof line, "ERROR: delayed CPL queue is full: set of %x, %u, 0 refused\n",
                  CSystemConfig::deviceID().getIDValue(), unsigned(kPIDFrameName));
    EXPECT_EQ(full.text(), line);
    // The drain takes what was queued when it began, oldest first.
    CPISetData oldest;
    EXPECT_TRUE(mRoot->getDelayedCplQueue()->pop(oldest));
    // Taking one set out of the full queue leaves one place free.
    EXPECT_EQ(mRoot->getDelayedCplQueue()->size(), CDelayedCplQueue::kCapacity - 1);
    mRoot->getDelayedCplQueue()->process();
    EXPECT_EQ(mRoot->getDelayedCplQueue()->size(), 0u);
    EXPECT_FALSE(mRoot->getDelayedCplQueue()->pop(oldest));
}

TEST_F(FacadeForwarders, FileOperationsMachineControlDirectoryAndEngines) {
    CFileOpsManager* ops = mRoot->getFileOpsManager();
    EXPECT_TRUE(mFacade->setDiskStatus(3, 4));
    // The two arguments land in the first two status slots, 3 in slot 0 and 4 in slot 1.
    EXPECT_EQ(ops->getDiskStatus(0), 3u);
    EXPECT_EQ(ops->getDiskStatus(1), 4u);
    EXPECT_EQ(ops->getDiskStatus(2), 5u);
    mFacade->startSuiteFileJobs(4);
    mFacade->startSuiteFileJobs(5);
    // Two calls have been made, yet one reload request is counted.
    EXPECT_EQ(ops->getReloadRequests(), 1u);
    // Before change tracking a recall report is dropped; with it, queued.
    mFacade->notifyFileChanged(2, 0, 17);
    EXPECT_EQ(ops->getQueuedChanges(), 0u);
    // Phase 4 switches change tracking on, so the call that was dropped before is now queued with
    // the same arguments.
    ops->notifyStartupPhase(4);
    mFacade->notifyFileChanged(2, 0, 17);
    EXPECT_EQ(ops->getQueuedChanges(), 1u);
    EXPECT_EQ(mFacade->abortFileKind(2, 0), 0u);
    EXPECT_EQ(mFacade->isSwitcherFullyOperational(), 0u);
    EXPECT_FALSE(mFacade->isFileOpsFlagSet());
    // Machine control answers no bus (nothing in the tree is machine
    // control); an event goes to the queue of the suite that holds the
    // sender's unit, none for a sender no work buffer holds.
    testsupport::StdoutCapture out;
    EXPECT_FALSE(mFacade->queryMachineControlForBus(0x12345678));
    CSysDirectory* directory = mRoot->getSysDirectory();
    const CDeviceID me1(kDIDME, 0, 0, 0, 0);
    uint32_t logical = 0;
    uint32_t expectedLogical = 0;
    // The directory is asked first, so its designator and logical identifier can serve as the
    // expected answers for the facade further down.
    const uint32_t designator = directory->findCUItem(me1.getIDValue(), expectedLogical);
    const int suite = int(CSysDirectory::getSuiteOfDesignator(designator));
    // The suite number counts from one and is used below as suite - 1, so a zero would index the
    // queues with -1. The fatal assertion stops the test before that.
    ASSERT_NE(suite, 0);
    EXPECT_TRUE(mFacade->queueMachineCtrlEvent(MachineEvent(5, 1), me1));
    EXPECT_EQ(mRoot->getMachineCtrlEventQueue(suite - 1)->size(), 1);
    EXPECT_FALSE(mFacade->queueMachineCtrlEvent(MachineEvent(5, 1), CDeviceID(0xFFFFFFFFu)));
    // The lookups answer as the directory does.
    EXPECT_EQ(mFacade->findCUItem(me1.getIDValue(), logical), int(designator));
    EXPECT_EQ(logical, expectedLogical);
    EXPECT_EQ(mFacade->findCUItem(0xFFFFFFFFu, logical), 0);
    // A failed lookup overwrites the output with 0xFFFFFFFF; it does not keep the identifier found
    // by the call before.
    EXPECT_EQ(logical, 0xFFFFFFFFu);
    // Starting from 7 shows that a failed resolve resets the output to a default identifier.
    CDeviceID resolved(7u);
    EXPECT_FALSE(mFacade->resolveLogicalDID(CDeviceID(7u), -1, resolved));
    EXPECT_TRUE(resolved == CDeviceID());
    EXPECT_EQ(mFacade->getSuiteIndex(12), int(directory->getSuiteIndex(12)));
    EXPECT_EQ(mFacade->getDveSuite(1), int(directory->getDveSuite(1)));
    // A partition's connect code is filed; a bad keyer index is reported
    // and keyer 0 used.
    CTEConnectCode code;
    // The class goes into the top byte, and the two ones into bits 4 and 0, which makes the low
    // part 0x11.
    code.mController = CDeviceID((uint32_t(kDIDMEPartition) << 24) | (1u << 4) | 1u);
    CConnectCodeRecord record;
    record.setConnectCode(code);
    EXPECT_TRUE(mFacade->requestTE(record));
    EXPECT_EQ(mRoot->getTEManager()->getPartitionSlot1(3), nullptr);
    mFacade->queueRelease(code.mController, 0);
    mFacade->queueRelease(code.mController, 0);
    // Two releases of the same controller are held as one, so a repeated request does not add a
    // second entry.
    EXPECT_EQ(mRoot->getTEManager()->getReleaseCount(), 1u);
    mFacade->notifyKeyerTE(false, 0, 6, 1, 2);
    // This capture has been open since before the machine control calls, so the exact match also
    // shows that none of the calls in between printed anything.
    EXPECT_EQ(out.text(), "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n");
    EXPECT_NE(mFacade->getEDPMMEGroup(), nullptr);
    EXPECT_EQ(mFacade->getEDPMLinkedObject(), nullptr);
    EXPECT_EQ(mFacade->getSource(12), mRoot->getSystemConfig()->getSource(12));
    // The facade answers source 0 with the configuration's source 136, while 12 is passed on
    // unchanged.
    EXPECT_EQ(mFacade->getSource(0), mRoot->getSystemConfig()->getSource(136));
}

TEST_F(FacadeForwarders, WithoutResourceManagerEachAnswersNothing) {
    // Only the facade's link to the root is cut. The tree in mRoot stays alive, and the facade
    // object itself can still be called.
    ResourceMgr::attach(nullptr);
    uint16_t words[4];
    uint32_t logical = 0;
    EXPECT_FALSE(mFacade->getTimeCode(1, words));
    // Without a root the answer is the same 0xFFFF as for an index out of range.
    EXPECT_EQ(mFacade->getPBus2DeviceValueB(0), 0xFFFF);
    // The mapping falls back to the index it was given, not to zero.
    EXPECT_EQ(mFacade->mapPBus2DeviceA(4), 4);
    EXPECT_FALSE(mFacade->queueDelayedCplSet(CPISetData()));
    EXPECT_FALSE(mFacade->queryMachineControlForBus(1));
    EXPECT_FALSE(mFacade->setDiskStatus(1, 2));
    EXPECT_EQ(mFacade->findCUItem(1, logical), 0);
    CConnectCodeRecord record;
    EXPECT_FALSE(mFacade->requestTE(record));
    EXPECT_EQ(mFacade->getEDPMMEGroup(), nullptr);
    EXPECT_EQ(mFacade->getSource(1), nullptr);
    mFacade->queueGPIInputCommand(1);
    // The root is attached again so that teardown meets the same state as in the other tests. The
    // EXPECT checks above do not leave the function when they fail, so this line is still reached.
    ResourceMgr::attach(mRoot->getResourceRoot());
}

// A feature run before the tree exists (or after it has gone) reaches the
// facade with no root: every operation answers its least answer, and none
// reaches the tree that is still there.
TEST_F(FacadeForwarders, WithoutRootEachOperationGivesItsLeastAnswer) {
    ResourceMgr::attach(nullptr);
    ResourceMgr& f = *mFacade;
    const CDeviceID some(kDIDME, 0, 0, 0, 0);
    CConsoleIO console;
    CFrameMsg msg;
    uint32_t logical = 0;
    // The outputs start with values no default would produce. Some calls must leave them alone on
    // failure, such as the clips and the aux bus queries, while the time code and the identifier
    // lookups must overwrite theirs.
    uint32_t dve = 7;
    uint32_t channel = 7;
    uint32_t output = 7;
    float hi = 0.5f;
    float lo = 0.25f;
    uint16_t words[4] = {1, 2, 3, 4};
    CDeviceID resolved(7u);
    const uint32_t bus = 3;
    // A case pairs a label for the failure text with a check that is run later, in the loop after
    // the table. The checks refer to the locals above, so those must stay in scope until then.
    struct Case {
        const char* what;
        std::function<bool()> least;
    } const cases[] = {
        {"deliver", [&] { return f.deliver(msg) == uint32_t(kIOCTargetNotResolved); }},
        {"runFeatureTests", [&] { return f.runFeatureTests(console, 1); }},
        {"isNVDrained", [&] { return f.isNVDrained() == 0; }},
        {"getFrameNameParam", [&] { return f.getFrameNameParam() == nullptr; }},
        {"getSoftwareVersion", [&] { return f.getSoftwareVersionText().empty() && !f.getVersionInfo(0); }},
        {"getConnectionListenerRegistry", [&] { return !f.getConnectionListenerRegistry(); }},
        {"abortFileKind", [&] { return f.abortFileKind(2, 0) == 0; }},
        {"getActiveMachineControlBus", [&] { return f.getActiveMachineControlBus(some) == 0; }},
        {"isActiveMachineControlBus", [&] { return !f.isActiveMachineControlBus(&bus, some); }},
        {"acquireInternalDPM", [&] { return !f.acquireInternalDPM(0); }},
        {"hasSystemFlag", [&] { return !f.hasSystemFlag(); }},
        {"tree objects", [&] {
             // One case stands for all these lookups, so a failure names the group and not the
             // single call.
             return !f.getSystemConfig() && !f.getSuiteProfile(0) && !f.getMasterEMem(1) && !f.getME(0) &&
                    !f.getMEMutex(10) && !f.getSuiteSourceRemapping(0) && !f.getChromaKeyPool() &&
                    !f.hcGetCacheManager(0) && !f.hcGetAuxVVKBus(0, 0) && !f.getEDPMLinkedObject() && !f.getRoot();
         }},
        {"isIOCReady", [&] { return !f.isIOCReady(); }},
        {"setBkgdGenSource", [&] { return !f.setBkgdGenSource(0, 0, 5) && !f.clearBkgdGenSource(0); }},
        {"updateWorkBufferSource", [&] { return f.updateWorkBufferSource(0, 1) == 0; }},
        {"setupAllBusLinks", [&] { return !f.setupAllBusLinks(); }},
        {"devices",
         [&] { return !f.setPBus2DeviceWord(0, 1) && !f.assignDevice(some, 1, 0) && !f.unassignDevice(1); }},
        {"getSourceKeyClips", [&] { return !f.getSourceKeyClips(5, hi, lo) && hi == 0.5f && lo == 0.25f; }},
        {"isEICLoggedIn", [&] { return !f.isEICLoggedIn(10); }},
        {"getTimeCode", [&] {
             // The words were set to 1 to 4 above, so zeros here mean the call cleared them.
             return !f.getTimeCode(2, words) && (words[0] | words[1] | words[2] | words[3]) == 0 &&
                    f.getTimeCode(1) == 0;
         }},
        {"mapPBus2DeviceB", [&] { return f.mapPBus2DeviceB(6) == 6; }},
        {"getPBus2DeviceValueA", [&] { return f.getPBus2DeviceValueA(0) == 0 && !f.getPBus2DeviceConfig(2); }},
        {"getPBus2Value", [&] { return f.getPBus2Value(0, 0) == 0 && !f.setPBus2Value(0, 0, 1, 0); }},
        {"suite profile and state", [&] {
             return !f.isSuiteHoldingInputs(0) && !f.doesBusHoldInhibitLinking(1);
         }},
        {"isSwitchingField", [&] { return !f.isSwitchingField(some.getIDValue()); }},
        {"queueMachineCtrlEvent", [&] { return !f.queueMachineCtrlEvent(MachineEvent(5, 1), some); }},
        {"isMachineEnabled", [&] { return !f.isMachineEnabled(1); }},
        {"file operations", [&] { return f.isSwitcherFullyOperational() == 0 && !f.isFileOpsFlagSet(); }},
        {"directory",
         [&] { return f.getSuiteIndex(12) == 0 && f.getSurfaceMapID(12) == 0 && f.getDveSuite(1) == 0; }},
        {"mapToLogicalDID",
         [&] { return !f.mapToLogicalDID(some.getIDValue(), logical) && logical == CDeviceID().getIDValue(); }},
        {"resolveLogicalDIDForSender", [&] {
             return !f.resolveLogicalDIDForSender(some, some, resolved) && resolved == CDeviceID();
         }},
        {"setTELock", [&] { return f.setTELock(true, some) == 2; }},
        {"re-entry", [&] {
             // With no routing to consult, the answer depends on whether the last two arguments
             // are equal: 4 and 4 pass, 4 and 5 do not.
             return f.checkReentrySource(0, 4, 4) && !f.checkReentrySource(0, 4, 5) &&
                    f.isReentrySourceAllowed(1, 9, 9) && !f.isReentrySourceAllowed(1, 9, 8);
         }},
        {"getDownstreamDepth", [&] { return f.getDownstreamDepth(0) == 4; }},
        {"isAuxBusOnMappedOutput", [&] { return !f.isAuxBusOnMappedOutput(1, 1, 0, &output) && output == 7; }},
        {"isAuxBusDveControlled", [&] { return !f.isAuxBusDveControlled(1, dve, channel) && dve == 7 && channel == 7; }},
        {"getDveChannelSuite", [&] { return f.getDveChannelSuite(0) == 2; }},
    };
    // A failed case does not stop the loop, so one run reports every operation that answers
    // wrongly.
    for (const Case& c : cases) EXPECT_TRUE(c.least()) << c.what;

    // The operations that answer nothing leave the tree alone.
    testsupport::StdoutCapture out;
    f.setStatusMessage(2, "text", 5, 1);
    f.selectMachineForSource(143, some);
    f.setActiveMachineControlBus(1, some);
    f.releaseInternalDPM(0);
    f.publishUsedChromaKeyers(0);
    f.releaseConnectionSemaphore();
    f.markRoutingChanged();
    f.setImageStoreOutputSource(0, 1, 5);
    f.clearImageStoreOutputSource(1);
    f.removeWorkBufferME(1);
    f.notifyFileOpsME(2);
    f.notifyFileChanged(2, 0, 17);
    f.startSuiteFileJobs(1);
    f.setDveType(0, 5);
    f.updateDveType(0);
    f.queueGPIInputCommand(1);
    f.syncSetDefPair(0);
    f.requestEngine(20, some, 0);
    f.queueRelease(some, 0);
    f.attachTE(some, 1, 0);
    f.detachTE(some, 1, 0);
    // With a root attached, keyer index 6 prints an illegal argument message. The empty output
    // expected below shows that the call ends before that check.
    f.notifyKeyerTE(true, 0, 6, 1, 0);
    f.notifyBkgdTE(true, 0, 4, 1, 0);
    EXPECT_EQ(out.text(), "");
    // The state is read through mRoot, because the facade can no longer reach the tree. The values
    // are those of a tree on which nothing was called: mode 2, no applies, and nothing queued or
    // counted.
    EXPECT_EQ(mRoot->getFileOpsManager()->getReloadRequests(), 0u);
    EXPECT_EQ(mRoot->getFileOpsManager()->getQueuedChanges(), 0u);
    EXPECT_EQ(mRoot->getSuiteProfile(0)->getExtDPMSrcMappingMode(0), 2);
    EXPECT_EQ(mRoot->getSuiteProfile(1)->getExtDPMSrcMappingApplies(0), 0u);
    EXPECT_EQ(mRoot->getSuiteProfile(0)->getGpiInputs().getQueuedCount(), 0);
    EXPECT_EQ(mRoot->getTEManager()->getReleaseCount(), 0u);
    // Attached again before TearDown destroys the tree.
    ResourceMgr::attach(mRoot->getResourceRoot());
}

}  // namespace
