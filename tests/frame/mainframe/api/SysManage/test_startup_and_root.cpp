// The start sequence of the switcher application and the root's own
// message handling.
#include <cstdio>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "features/me/BusLocks.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/ApplicationDiagnostics.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "stillstore/FileOpsManager.h"
#include "hal/FieldInterrupt.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "sim/FrameHardware.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/ChassisMemory.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

// The registry of this tree misses most of the fixed work-buffer units, so
// building a root reports how many.
std::string withoutFixedUnitCount(std::string text) {
    const std::string line = "ERROR: CWorkbufferCUBase::initialize() failed with errorcount=";
    const size_t at = text.find(line);
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

class StartupTest : public ::testing::Test {
protected:
    void TearDown() override { CSysResourceMgr::sConnectionWaitMs = 15000; }
    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
};

// Delivers the event to the root's own handling (unchecked) under the type
// code; answers what it printed, and through status what deliver answered.
std::string deliverEvent(CSysResourceMgr& root, CpiEventData& event, uint32_t& status,
                         uint32_t dataType = kMsgDataEventData) {
    CFrameMsg msg;
    msg.mRouteLocal = 1;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mEventData = &event;
    msg.mDataType = dataType;
    testsupport::StdoutCapture out;
    status = root.deliver(msg);
    // A drain runs on the file task: its text belongs to this event.
    CFileOpsManager* fileOps = root.getFileOpsManager();
    if (fileOps && fileOps->isDrainRequested()) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return fileOps->isDrainDone(); }));
    }
    return out.text();
}

// Each text appears, and after the one before it.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        at = found + line.size();
    }
}

TEST_F(StartupTest, StartOrderAndTexts) {
    // The gate released (the file operations task does so) and never
    // released: the connection servers start either way.
    for (bool released : {true, false}) {
        SCOPED_TRACE(released);
        // Each start on a drive without stored nodes (the first one's
        // background save writes them): the gate is released at once.
        for (const char* copy : {"NV/Nodes.nva", "NV/Nodes.nvb"}) std::remove(mDrive.host(copy).c_str());
        testsupport::StdoutCapture out;
        {
            CStartupObject startup(0, nullptr);
            CSysResourceMgr* root = startup.getResourceMgr();
            ASSERT_NE(root, nullptr);
            if (!released) {
                EXPECT_TRUE(root->getConnectionSemaphore().wait(0));
                CSysResourceMgr::sConnectionWaitMs = 20;
            }
            EXPECT_FALSE(root->isIOCReady());
            EXPECT_FALSE(startup.getFieldTask()->isRunning());
            // The subsystems' way up to the tree is installed before the
            // field task runs its first field.
            ASSERT_NE(ResourceMgr::instance(), nullptr);
            EXPECT_EQ(ResourceMgr::instance()->getRoot(), root);
            startup.startApplication();
            EXPECT_TRUE(root->isIOCReady());
            EXPECT_TRUE(startup.getFieldTask()->isRunning());
            for (int suite = 0; suite < 2; ++suite) {
                const CIssueMgrTask* task = root->getSuiteComm(suite)->getIssueMgrTask();
                ASSERT_NE(task, nullptr);
                EXPECT_TRUE(task->isRunning()) << "suite " << suite + 1;
            }
        }
        const std::string text = withoutFixedUnitCount(out.text());
        expectInOrder(text, {"creating FieldRateTask.\n", "****IOC READY NOTIFICATIONS DONE****\n",
                             "Remote Aux Controller/View task has started\n",
                             "Waiting up to 15 seconds to start connections...\n", "Start connection monitors\n",
                             "Field rate task has started.\n"});
        // Each suite's issue manager task is started (above), and only then
        // announced: a start that a busy machine holds off past the task's
        // start time goes on unannounced.
        size_t announced = 0;
        for (size_t at = text.find("Issue Manager task has started.\n"); at != std::string::npos;
             at = text.find("Issue Manager task has started.\n", at + 1))
            ++announced;
        EXPECT_LE(announced, 2u);
        // The IOC-ready message goes to every registered unit; units of this
        // tree that do not take it yet are reported, which is not checked
        // here.
    }
}

TEST_F(StartupTest, TeardownEndsTheFieldTaskBeforeDeletingIt) {
    testsupport::StdoutCapture out;
    CStartupObject* startup = new CStartupObject(0, nullptr);
    startup->startApplication();
    CFieldRateTask* task = startup->getFieldTask();
    ASSERT_TRUE(task->isRunning());
    delete startup;  // ASan reports a thread still using the deleted task
}

// A field task stuck in a field (here on "AuxVVKBusMutex", held by the
// test) does not hang the teardown: it is reported by name and left with
// what it uses, and ends once the lock is free. What it is left with (the
// tree, which keeps the process-wide facade) stays for the life of the
// process, as at the program's exit: the case runs in a child of its own,
// so that the trees of later tests in this process own the facade.
std::string stuckFieldTaskStop() {
    testsupport::StdoutCapture out;
    CStartupObject* startup = new CStartupObject(0, nullptr);
    if (!gAuxVVKBusMutex.wait(INFINITE)) return "the bus mutex was not taken";
    const uint32_t before = gFieldCount.load();
    startup->startApplication();
    CFieldRateTask* task = startup->getFieldTask();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Without the simulated frame the field comes from the test.
    CFieldInterrupt* fields = nullptr;
    while (!((fields = CFieldInterrupt::getInstance()) && fields->isEnabled()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    if (!fields) return "no field interrupt";
    fields->serviceRoutine();
    while (gFieldCount.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    if (gFieldCount.load() == before) return "no field ran";
    delete startup;  // returns although the task cannot end
    std::string failures;
    if (!task->isRunning()) failures += "the task ended before the lock was free; ";
    gAuxVVKBusMutex.unlock();
    if (!task->waitUntilEnded(60000)) failures += "the task did not end once the lock was free; ";
    if (out.text().find("ERROR: task FieldRate did not stop; left running.") == std::string::npos)
        failures += "the task left running was not reported; ";
    return failures;
}

TEST_F(StartupTest, StuckFieldTaskDoesNotHangTheStop) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFds[0]);
        const std::string failures = stuckFieldTaskStop();
        if (!failures.empty() && write(pipeFds[1], failures.data(), failures.size()) < 0) _exit(2);
        // What the stuck task kept is the process's to the end: no exit
        // handlers run over it.
        _exit(0);
    }
    close(pipeFds[1]);
    std::string failures;
    char buf[512];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) failures.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(failures, "");
    // This process's facade was never taken by the kept tree.
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
}

TEST_F(StartupTest, ReentryPageListsTheEightSidesOnlyWithTheTree) {
    {
        testsupport::StdoutCapture out;
        CStartupObject startup(0, nullptr);
        out.text();
        testsupport::StdoutCapture page;
        showReentries(startup);
        expectInOrder(page.text(), {"M/E 1A:\n", "M/E 1B:\n", "M/E 2A:\n", "M/E 2B:\n", "M/E 3A:\n", "M/E 3B:\n",
                                    "M/E 4A:\n", "M/E 4B:\n"});
    }
}

// ---- the root's operations ----

struct RootOpCase {
    const char* name;
    uint32_t opType;
    int16_t action;
    bool withEvent;
    uint32_t result;
    const char* text;  // printed line, or "" for none
};

const RootOpCase kRootOps[] = {
    {"register", kIOCOpTypeRegister, 0, false, kIOCSuccess, ""},
    {"event without data", kIOCOpTypeEvent, 0, false, kIOCFail, ""},
    {"event object without data", kIOCOpTypeGetEventObject, 0, false, kIOCFail, ""},
    {"event", kIOCOpTypeEvent, 0, true, kIOCEventSuccess, "NV RAM has been drained.\n"},
    {"NV-changed query", kIOCOpTypeNVDirtyQuery, 0, false, kIOCSuccess, ""},
    // Without the XML node to work under, nothing is saved or loaded.
    {"NV save", kIOCOpTypeNVSave, 0, false, kIOCFail, ""},
    {"NV load", kIOCOpTypeNVLoad, 0, false, kIOCFail, ""},
    {"user file save", kIOCOpTypeUserFileSave, 0, false, kIOCFail, ""},
    {"user file load", kIOCOpTypeUserFileLoad, 0, false, kIOCFail, ""},
    {"source-alias change", 19, 0, false, kIOCSuccess, ""},
    {"start-up signal", kIOCOpTypeOpActionCustom, 125, false, kIOCSuccess, ""},
    {"file to a hub without file data", kIOCOpTypeOpActionCustom, 1, false, kIOCFail,
     "CSuiteComm::processMsg(): pointer to file data not passed via IOC!\n"},
    {"hub free for a file", kIOCOpTypeOpActionCustom, 2, false, kIOCSuccess, ""},
    {"release all GPI outputs", kIOCOpTypeOpActionCustom, 15, false, kIOCSuccess, ""},
    {"acquire a device pair", kIOCOpTypeOpActionCustom, 16, false, kIOCSuccess, ""},
    {"reconfigure after a load", kIOCOpTypeOpActionCustom, 126, false, kIOCSuccess, ""},
    {"bus linking set-up", kIOCOpTypeOpActionCustom, 150, false, kIOCSuccess, ""},
    {"bus-link slaves", kIOCOpTypeOpActionCustom, 151, false, kIOCSuccess, ""},
    {"multi-suite flag", kIOCOpTypeOpActionCustom, 4503, false, kIOCSuccess, "****  MULTISUITES IS OFF  ****\n"},
    {"remote aux to a suite", kIOCOpTypeOpActionCustom, 4504, false, kIOCSuccess,
     "ERROR: CWorkbufferCUBase::assignRemAux() failed to find DID=0\n"},
    {"unknown custom action", kIOCOpTypeOpActionCustom, 77, false, kIOCOpTypeNotSupported,
     "ERROR: SysResourceMgr::processMsg() Custom action called with un-supported action.\n"},
};

TEST_F(StartupTest, RootOperationTable) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    singlesuite::switchOff(root);
    root.addAllAcquisitionItems();  // as the start phase does, so that publishing finds them
    build.text();
    for (const RootOpCase& c : kRootOps) {
        SCOPED_TRACE(c.name);
        CpiEventData event(600, 0u);
        static const uint8_t kValue[2] = {0, 1};
        event.setData(kValue, 2);
        CFrameMsg msg;
        msg.mRouteLocal = 1;  // the root's own handling, unchecked
        msg.mOpType = c.opType;
        msg.mCustomAction = c.action;
        msg.mHandlerStatus = 7;
        if (c.withEvent) {
            msg.mEventData = &event;
            msg.mDataType = kMsgDataEventData;
        }
        testsupport::StdoutCapture out;
        EXPECT_EQ(root.deliver(msg), c.result);
        if (c.withEvent) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return root.getFileOpsManager()->isDrainDone(); }));
        }
        EXPECT_EQ(out.text(), c.text);
        if (c.opType == kIOCOpTypeRegister) {
            EXPECT_TRUE(msg.mTargetDID == root.getDID());
        }
        // Reply status: GPI release and slave resolution done; acquisition
        // refused (nothing to acquire yet), the bus-linking set-up before
        // IOC ready and the unknown panel too.
        if (c.action == 15 || c.action == 151) {
            EXPECT_EQ(msg.mHandlerStatus, 0);
        }
        if (c.action == 16 || c.action == 150 || c.action == 4504) {
            EXPECT_EQ(msg.mHandlerStatus, 1);
        }
        if (c.action == 1) {
            EXPECT_EQ(msg.mArg[0], 0u);  // nothing to take without file data
        }
        if (c.action == 2) {
            EXPECT_EQ(msg.mArg[0], 1u);  // the file queue is empty
        }
        if (c.opType == 19) {
            // Every aux bus of both suites heard of the change once.
            for (int suite = 0; suite < 2; ++suite)
                for (int16_t bus = 0; bus < CAuxBusSuiteGroup::kNumAuxBuses; ++bus)
                    EXPECT_EQ(root.getAuxBusSuiteGroup(suite)->getAuxBus(bus)->getSourceAliasChanges(), 1u)
                        << suite << " " << bus;
            // ... and so did every logical machine.
            for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m)
                EXPECT_EQ(root.getSrcMachinePool()->getMachine(m)->getBroadcastCount(), 1u) << m;
        }
        if (c.action == 126) {
            EXPECT_TRUE(root.takeRoutingChanged());
        }
        if (c.opType >= kIOCOpTypeNVSave && c.opType <= kIOCOpTypeUserFileLoad) {
            EXPECT_EQ(msg.mHandlerStatus, 1);
        }
    }
    // Every other op type is refused with its text; the start-up's own
    // IOC-ready notice, which reaches the root as a control unit, silently.
    for (uint32_t op : {2u, 4u, 6u, 11u, 16u, 17u, 18u, 20u}) {
        SCOPED_TRACE(op);
        CFrameMsg msg;
        msg.mRouteLocal = 1;  // the root's own handling, unchecked
        msg.mOpType = op;
        testsupport::StdoutCapture out;
        EXPECT_EQ(root.deliver(msg), kIOCOpTypeNotSupported);
        EXPECT_EQ(out.text(), op == kIOCOpTypeIOCReadySet
                                  ? ""
                                  : "ERROR: CSysResourceMgr::processMsg() called with un-supported optype.\n");
    }
}

TEST_F(StartupTest, RootEventTable) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    build.text();
    // Units for the allotments below to be granted from.
    root.getChromaKeyPool().setSize(8);
    root.getIDPMPool().setSize(0x200);
    const std::string failed = "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=";
    struct Case {
        uint16_t id;
        std::vector<uint8_t> data;
        std::string text;
    } const cases[] = {
        {2, {}, failed + "2\n"},
        {2, {32}, failed + "2\n"},
        {2, {255}, failed + "2\n"},
        // Reaches GPI output 32, which takes it without a word.
        {2, {31, 1}, ""},
        {600, {1}, failed + "600\n"},
        {600, {0x12, 0x34}, "NV RAM has been drained.\n"},
        {1202, {}, failed + "1202\n"},
        {1202, {0, 3}, ""},
        {1205, {0}, failed + "1205\n"},
        {1205, {0x01, 0x02}, ""},
        {4444, {}, "ERROR:CSysResourceMgr::enjoyEvent() called with unsupported EID=4444\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CpiEventData event(c.id, 0u);
        if (!c.data.empty()) event.setData(c.data.data(), c.data.size());
        uint32_t status = 0;
        EXPECT_EQ(deliverEvent(root, event, status), c.text);
        EXPECT_EQ(status, kIOCEventSuccess);
    }
    EXPECT_TRUE(root.getFileOpsManager()->isDrainRequested());
    EXPECT_EQ(root.getFileOpsManager()->getDrainGroups(), 0x1234);
    EXPECT_EQ(root.getChromaKeyPool().getAllotment(0), 3);
    EXPECT_EQ(root.getIDPMPool().getAllotment(0), 0x0102);
    // An event pointer under another type code is not used.
    CpiEventData event(2, 0u);
    uint32_t status = 0;
    EXPECT_EQ(deliverEvent(root, event, status, kMsgDataSetData), "");
    EXPECT_EQ(status, kIOCFail);
}

TEST_F(StartupTest, SuiteResourceEventsAndTheBusyLock) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    build.text();
    CFrFeatureSuiteState* suite = root.getSuiteState(0);
    ASSERT_NE(suite, nullptr);
    const std::string failed = "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=";
    struct Case {
        uint16_t id;
        uint16_t busy;
    } const cases[] = {{1200, 3}, {1201, 6}, {1203, 15}, {1204, 9}, {1208, 3}, {1209, 6}, {1211, 12}};
    auto send = [&](uint16_t id) {
        CpiEventData event(id, 0u);
        uint32_t status = 0;
        const std::string text = deliverEvent(root, event, status);
        EXPECT_EQ(status, kIOCEventSuccess);
        return text;
    };
    // The handlers' own outcomes are tested with the suite resources; here
    // only the busy refusal. Another thread holds "ResourceAssign Mutex" for longer than 10 ms.
    CEvent held, done;
    ASSERT_TRUE(held.create(true, false));
    ASSERT_TRUE(done.create(true, false));
    std::thread holder([&] {
        root.getResourceAssignMutex().wait(INFINITE);
        held.set();
        done.wait(INFINITE);
        root.getResourceAssignMutex().unlock();
    });
    held.wait(INFINITE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(send(c.id), failed + std::to_string(c.id) + "\n");
        EXPECT_EQ(suite->getSuiteAssignStatus(), c.busy);
    }
    done.set();
    holder.join();
}

TEST_F(StartupTest, EICLoginAndPasswordOnlyFromALoggedInControlPoint) {
    sim::FrameHardware hw;  // the chassis EEPROM keeps the password
    hw.install();
    testsupport::freshChassisMemory(hw);
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    // The chassis store and the password are process-wide: start unset.
    root.getChassisInfo().setEICPassword("");
    CFrFeatureSysState::setEICPassword("");
    CFrFeatureSysState* state = root.getSysState();
    ASSERT_NE(state, nullptr);
    state->connectionOpened(12);  // control point 12 has its own login copies
    build.text();
    auto send = [&](uint16_t id, uint16_t cpid, const std::string& data) {
        CpiEventData event(id, 0u);
        event.mControlPoint = cpid;
        if (!data.empty()) event.setData(data.data(), data.size());
        uint32_t status = 0;
        return deliverEvent(root, event, status);
    };
    auto stored = [&] {
        char text[CChassisInfoServices::kTextBufferSize];
        root.getChassisInfo().getEICPassword(text, sizeof text);
        return std::string(text);
    };
    const uint16_t definitions = root.getSystemConfig()->getSuiteDefinitionChangeCount();
    const std::string refused = "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=1207\n";
    // No password yet: any control point sets one; the text ends at its zero.
    EXPECT_EQ(send(1207, 12, std::string("first\0junk", 10)), "");
    EXPECT_TRUE(root.isEICPassword("first"));
    EXPECT_EQ(stored(), "first");
    // 17 bytes change nothing; a control point not logged in is refused.
    EXPECT_EQ(send(1207, 12, std::string(17, 'x')), "");
    EXPECT_EQ(send(1207, 12, "second"), refused);
    EXPECT_TRUE(root.isEICPassword("first"));
    // Login: the system state and the directory follow, the suite
    // definitions count up; 16 bytes without a zero stay within the data.
    const std::string login = send(1206, 12, "");
    EXPECT_EQ(login.find("EIC LOGGED IN"), 0u) << login;
    EXPECT_TRUE(root.isEICLoggedIn(12));
    EXPECT_EQ(state->getEICLoginFailedParam().withElementForCPID(12, [](CParamUInt16& e) { return e.get(); }), 0);
    EXPECT_EQ(root.getSystemConfig()->getSuiteDefinitionChangeCount(), uint16_t(definitions + 1));
    EXPECT_EQ(send(1207, 12, std::string(16, 'p')), "");
    EXPECT_TRUE(root.isEICPassword(std::string(16, 'p')));
    EXPECT_EQ(stored(), std::string(16, 'p'));
    // Logout: back to the designator of its address (none configured: 1A).
    const std::string logout = send(1210, 12, "");
    EXPECT_EQ(logout.find("EIC LOGGED OUT"), 0u) << logout;
    EXPECT_FALSE(root.isEICLoggedIn(12));
    EXPECT_EQ(state->getEICLoginFailedParam().withElementForCPID(12, [](CParamUInt16& e) { return e.get(); }), 5);
    EXPECT_EQ(state->getEICLoginModeParam().withElementForCPID(12, [](CParamState& e) { return e.get(); }),
              int16_t(CSystemConfig::kDefaultConnectInfo));
    EXPECT_EQ(root.getSystemConfig()->getSuiteDefinitionChangeCount(), uint16_t(definitions + 2));
    EXPECT_EQ(send(1207, 12, "third"), refused);
    EXPECT_EQ(send(1206, 100, ""), "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=1206\n");
    root.getChassisInfo().setEICPassword("");
    CFrFeatureSysState::setEICPassword("");
}

// A root that notes the IOC-ready messages it delivers and answers them
// from a table by target.
class RecordingRoot : public CSysResourceMgr {
public:
    struct Sent {
        uint32_t did;
        uint32_t assigned;
        uint32_t suiteIndex;
    };
    struct Answer {
        uint32_t did;
        uint32_t result;
        uint32_t reply;
    };
    using CSysResourceMgr::CSysResourceMgr;
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType != kIOCOpTypeIOCReadySet) return CSysResourceMgr::deliver(msg);
        EXPECT_EQ(msg.mArg[0], 0u);  // the reply is cleared before each delivery
        mSent.push_back({msg.mTargetDID.getIDValue(), msg.mArg[1], msg.mArg[2]});
        for (const Answer& a : mAnswers) {
            if (a.did != msg.mTargetDID.getIDValue()) continue;
            msg.mArg[0] = a.reply;
            return a.result;
        }
        return kIOCOpTypeNotSupported;
    }
    std::vector<Sent> mSent;
    std::vector<Answer> mAnswers;
};

bool operator==(const RecordingRoot::Sent& a, const RecordingRoot::Sent& b) {
    return a.did == b.did && a.assigned == b.assigned && a.suiteIndex == b.suiteIndex;
}

TEST_F(StartupTest, IOCReadyNotifications) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    RecordingRoot root(&ready);
    build.text();
    CSysDirectory& dir = *root.getSysDirectory();
    const uint32_t cue = CDeviceID(kDIDCue, 0, 0, 3).getIDValue();
    const uint32_t macro1 = CDeviceID(kDIDMacroMgr, 0, 0, 0).getIDValue();
    const uint32_t macro2 = CDeviceID(kDIDMacroMgr, 0, 1, 0).getIDValue();
    const uint32_t cue1 = CDeviceID(kDIDCue, 0, 0, 0).getIDValue();
    const uint32_t cue2 = CDeviceID(kDIDCue, 0, 1, 0).getIDValue();
    // Suite 1, suite 2, none; a cue unit; a refusing unit; replies of 2, 3, 1.
    // Shot boxes: units that this tree does not register itself.
    const uint32_t units[] = {0x6A000000, 0x6A000001, 0x6A000002, cue, 0x6A000003, 0x6A000004};
    const int suites[] = {1, 2, 0, 1, 0, 2};
    for (int i = 0; i < 6; ++i) dir.addControlUnit(CDeviceID(units[i]), suites[i]);
    root.mAnswers = {{0x6A000002, kIOCSuccess, 2}, {0x6A000003, kIOCTargetNotResolved, 3},
                     {0x6A000004, kIOCSuccess, 1}};
    testsupport::StdoutCapture out;
    root.initNotifyIOCReadyAndSetSuiteAssignments();
    EXPECT_NE(out.text().find(
                  "ERROR: deliver failed  CSysResourceMgr::initNotifyIOCReadyAndSetSuiteAssignments() DID=6a000003\n"),
              std::string::npos);
    std::vector<RecordingRoot::Sent> ours;
    for (const RecordingRoot::Sent& sent : root.mSent)
        if (std::find(std::begin(units), std::end(units), sent.did) != std::end(units)) ours.push_back(sent);
    const std::vector<RecordingRoot::Sent> expected = {
        {0x6A000000, 1, 0}, {0x6A000001, 1, 1}, {0x6A000002, 0, 0}, {0x6A000003, 0, 0}, {0x6A000004, 1, 1}};
    EXPECT_EQ(ours, expected);
    ASSERT_GE(root.mSent.size(), 4u);
    const std::vector<RecordingRoot::Sent> last(root.mSent.end() - 4, root.mSent.end());
    const std::vector<RecordingRoot::Sent> closing = {{macro1, 0, 0}, {macro2, 0, 0}, {cue1, 1, 0}, {cue2, 1, 1}};
    EXPECT_EQ(last, closing);
    const int recorded[] = {1, 2, 2, 1, 0, 1};
    for (int i = 0; i < 6; ++i) {
        int suite = -1;
        for (size_t u = 0; u < dir.controlUnitCount(); ++u)
            if (dir.controlUnitDID(u).getIDValue() == units[i]) suite = dir.controlUnitSuite(u);
        EXPECT_EQ(suite, recorded[i]) << i;
    }
}

// Every registered unit but the cue objects hears of IOC ready, then both
// macro managers and both cue objects.
TEST_F(StartupTest, IOCReadyReachesTheRegisteredUnits) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    RecordingRoot root(&ready);
    CSysDirectory& dir = *root.getSysDirectory();
    size_t units = 0;
    for (size_t u = 0; u < dir.controlUnitCount(); ++u) units += dir.controlUnitDID(u).getKind() != kDIDCue;
    root.initNotifyIOCReadyAndSetSuiteAssignments();
    EXPECT_GT(units, 50u);
    EXPECT_EQ(root.mSent.size(), units + 4);
}

TEST_F(StartupTest, TDAssignabilityWaitsForIOCReady) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    singlesuite::switchOff(root);
    build.text();
    CFrameMsg msg;
    msg.mRouteLocal = 1;  // the root's own handling, unchecked
    msg.mOpType = 21;
    msg.mArg[0] = 0x1234ABCD;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(root.deliver(msg), kIOCSuccess);
        EXPECT_EQ(out.text(), "ERROR :CSysResourceMgr: SetTDAssignability called before IOC ready DID=1234abcd\n");
        EXPECT_EQ(msg.mHandlerStatus, 1);
    }
    {
        testsupport::StdoutCapture out;
        root.startSystem();
    }
    testsupport::StdoutCapture out;
    EXPECT_EQ(root.deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mHandlerStatus, 0);
    EXPECT_EQ(out.text(), "");
}

TEST_F(StartupTest, RoutingByTier) {
    testsupport::StdoutCapture build;
    CTaskHandshake ready;
    CSysResourceMgr root(&ready);
    build.text();
    struct Case {
        uint16_t tier;
        uint32_t result;
        const char* text;
    } const cases[] = {
        {96, kIOCSuccess, ""},
        {65, kIOCTargetPointerNULL, "ERROR: Message target pointer NULL CSysResourceMgr::deliver()"},
        {97, kIOCTargetTIDOutOfBounds, "ERROR: Message target TID out of boundsCSysResourceMgr::deliver()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        CFrameMsg msg;
        msg.mRouteLocal = 1;  // the root's own handling, unchecked
        msg.mTargetFID = CFrameID(CFrameID(), c.tier);
        msg.mOpType = c.result == kIOCSuccess ? kIOCOpTypeRegister : kIOCOpTypeSetParam;
        testsupport::StdoutCapture out;
        EXPECT_EQ(root.deliver(msg), c.result);
        EXPECT_EQ(out.text().find(c.text), 0u);
    }
}

// A tree that answers by frame identifier and notes the deep probes.
class FakeTree : public CIOCMailBox {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint16_t* t = msg.mTargetFID.mTier;
        ++mProbes;
        EXPECT_TRUE(msg.mRouteLocal);
        EXPECT_EQ(msg.mOpType, kIOCOpTypeRegister);
        if (t[1] == 0) return answer(msg, kIOCSuccess, 0x02000000);
        const bool deep = t[2] == 1 && t[3] == 1 && t[4] == 1 && t[5] == 1;
        if (deep && t[1] <= 3) mDeep.push_back(t[1] * 10 + t[6]);
        if (t[2] == 0) return t[1] == 7 ? answer(msg, kIOCSuccess, 0x02000007) : t[1] == 8 ? kIOCRegisterSubMapOnly
                                                                                         : kIOCTargetPointerNULL;
        if (deep && t[1] == 1 && t[6] == 0) return kIOCTargetTIDOutOfBounds;      // tier-6 skip
        if (deep && t[1] == 2) return answer(msg, kIOCSuccess, 0x02000002 + t[6]);     // too deep
        if (deep && t[1] == 3 && t[6] == 1) return kIOCRegisterSubMapOnly;        // too deep, not recorded
        return kIOCDeliverOpNotSupported;
    }
    uint32_t answer(CFrameMsg& msg, uint32_t result, uint32_t did) {
        msg.mTargetDID = CDeviceID(did);
        return result;
    }
    long mProbes = 0;
    std::vector<int> mDeep;
};

TEST(RegistrationWalk, SmallTree) {
    FakeTree tree;
    CSysDirectory directory;
    testsupport::StdoutCapture out;
    CSysResourceMgr::walkRegistration(tree, directory);
    const std::string warning = "\nWARNING: FRAME ID DEPTH MAXIMUM REACHED. IOC DEFS MAY NEED EXTENDING\n\n";
    // Tier 2 at 1 and tier 6: the out-of-bounds answer skips value 1.
    EXPECT_EQ(tree.mDeep, std::vector<int>({10, 20, 21, 30, 31}));
    // Paths end at their first 0: every tier-1 value once with tier 2 at 0.
    ASSERT_EQ(directory.mapSize(), 4u);
    EXPECT_TRUE(directory.mapEntry(0).first == CDeviceID(0x02000000u));
    EXPECT_TRUE(directory.mapEntry(1).first == CDeviceID(0x02000002u));
    EXPECT_TRUE(directory.mapEntry(2).first == CDeviceID(0x02000003u));
    EXPECT_TRUE(directory.mapEntry(3).first == CDeviceID(0x02000007u));
    EXPECT_EQ(directory.mapEntry(3).second.mTier[1], 7);
    EXPECT_EQ(directory.mapEntry(3).second.mTier[2], 0);
    // Warned for the recorded tier-6 value 1 and for the sub-map answer there.
    EXPECT_EQ(withoutFixedUnitCount(out.text()), warning + warning);
    EXPECT_GT(tree.mProbes, 1000000);
}

}  // namespace
