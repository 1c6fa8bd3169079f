// A panel's E-MEM and macro file requests through the running tree: the
// hub's queue, the fetch through the root, the jobs on the FileOps task,
// the files on drive C and the suite state's text and disk status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include "devices/editor/EditorInterpreter.h"
#include "devices/router/ConnectionList.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "nv/ListItemsStatus.h"
#include "api/cpi/ParamCPIDString.h"
#include "api/cpi/ParamServiceRqst.h"
#include "frame/runtime/Stopwatch.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsJobs.h"
#include "nv/PIFileData.h"
#include "stillstore/FileOpsManager.h"
#include "suite/PanelProfile.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

using testsupport::StdoutCapture;

// A register range or macro request as a panel fills it.
CPIFileData fileRequest(uint16_t header, uint16_t kind, uint16_t first, uint16_t last, const char* name) {
    CPIFileData request(header);
    request.mFileType = kind;
    request.mFirst = first;
    request.mLast = last;
    request.mDeviceID = CDeviceID(5u);
    request.mFileName = name;
    return request;
}

TEST(PanelFileRequestsOnTheTree, RegistersAndMacrosSavedAndLoaded) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    // Suite 1's own panel, whose view resolves the owners.
    const uint16_t kSurface = uint16_t(localpanel::connectAsEIC(*root));
    ASSERT_LT(kSurface, 100);
    CFileOpsManager* ops = root->getFileOpsManager();
    CSuiteComm* hub = root->getSuiteComm(0);
    CFrFeatureMasterEMem* master = root->getMasterEMem(0);
    CFrFeatureSuiteState* state = root->getSuiteState(0);
    ASSERT_TRUE(ops && hub && master && state);
    CFrFeatureMacroMgr* macros = hub->getMacroMgr();
    ASSERT_NE(macros, nullptr);
    ops->getSwitcherFullyOperationalParam().set(true);
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));

    StdoutCapture out;
    for (uint32_t r : {5u, 6u}) master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));
    ASSERT_TRUE(macros->getMacro(2).storeMacroText("#MACRO:V1\nShow\n3 2 0 1\n"));
    auto queue = [&](uint16_t header, uint16_t kind, uint16_t first, uint16_t last, const char* name) {
        CPIFileData request = fileRequest(header, kind, first, last, name);
        request.mControlPoint = kSurface;
        return header == kCpiTypeFileSave ? hub->queueFileSave(&request) : hub->queueFileLoad(&request);
    };
    const auto text = [&] {
        CParam* param = state->getParamObject(kPIDDiskStatusMessage, 0, kSurface);
        return static_cast<CParamCPIDString*>(param);
    };
    ASSERT_NE(text(), nullptr);

    // The FileOps task takes jobs off the list under its guard.
    const auto jobsLeft = [&] {
        CListGuard guard(ops->getJobs());
        return ops->getJobs().count();
    };
    // Queued before saves are enabled: kept until then.
    ASSERT_EQ(queue(kCpiTypeFileSave, 13, 2, 2, "C:\\User\\show\\"), 1);
    ASSERT_EQ(queue(kCpiTypeFileSave, 2, 5, 7, "C:\\User\\show"), 1);
    ops->processUserRequests();
    EXPECT_EQ(jobsLeft(), 0);
    ops->getNonVolatileSavesEnabled().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());
    ops->processUserRequests();
    ops->getFileOpsTask()->wake();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return drive.exists("User/show/EMEM005.zvr") && drive.exists("User/show/EMEM006.zvr") &&
               drive.exists("User/show/macro003.zvg") && jobsLeft() == 0 && !ops->hasCurrentJob();
    })) << out.text();
    EXPECT_FALSE(drive.exists("User/show/EMEM007.zvr")) << "an empty register writes no file";
    EXPECT_TRUE(text()->equalsHeld("E-MEM Save Complete"));
    EXPECT_EQ(state->getDiskStatus(kPIDEMemDiskStatus), 0);
    EXPECT_EQ(state->getDiskStatus(kPIDMacroDiskStatus), 0);
    EXPECT_EQ(ops->getProgressDone(CFileOpsManager::kGroupEMem, kSurface), 2);

    // Cleared, then loaded back from the files.
    EXPECT_TRUE(ops->clearRegister(6, 5, 6));
    EXPECT_TRUE(ops->clearMacroRegister(CDeviceID(kDIDMacroMgr, 0, 0, 0).getIDValue(), 2));
    ASSERT_TRUE(ops->isRegisterEmpty(6, 5));
    ASSERT_EQ(queue(kCpiTypeFileLoad, 13, 2, 2, "C:\\User\\show\\"), 1);
    ASSERT_EQ(queue(kCpiTypeFileLoad, 2, 5, 6, "C:\\User\\show"), 1);
    ops->processUserRequests();
    ops->getFileOpsTask()->wake();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !ops->isMacroRegisterEmpty(CDeviceID(kDIDMacroMgr, 0, 0, 0).getIDValue(), 2) &&
               jobsLeft() == 0 && !ops->hasCurrentJob();
    })) << out.text();
    EXPECT_TRUE(text()->equalsHeld("E-MEM Load Complete"));
    EXPECT_NE(out.text().find("Loading EMem reg:6 File..."), std::string::npos);
    EXPECT_EQ(state->getDiskStatus(kPIDEMemDiskStatus), 0);
    EXPECT_EQ(state->getDiskStatus(kPIDMacroDiskStatus), 0);
    EXPECT_EQ(macros->getMacro(2).getName(), "Show");
    EXPECT_TRUE(ops->stopTasks(false));
    EXPECT_EQ(out.text().find("with error"), std::string::npos) << out.text();
    root.reset();
}

// An edit controller's E-MEM file command names one register: its save
// writes that register's file alone, and its load replaces that register
// alone, leaving the others and their stored copies as they are.
TEST(PanelFileRequestsOnTheTree, AnEditorsFileCommandSavesAndLoadsTheOneRegisterItNames) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    CFileOpsManager* ops = root->getFileOpsManager();
    CFrFeatureMasterEMem* master = root->getMasterEMem(0);
    CEditorInterpreter* editor = root->getEditorInterpreter(0);
    ASSERT_TRUE(ops && master && editor);
    ops->getSwitcherFullyOperationalParam().set(true);
    ops->getNonVolatileSavesEnabled().set(true);
    StdoutCapture out;
    ASSERT_TRUE(ops->startFileOpsLoop());
    const auto idle = [&] {
        CListGuard guard(ops->getJobs());
        return ops->getJobs().count() == 0 && !ops->hasCurrentJob();
    };
    const auto command = [&](uint8_t code, uint8_t reg) {
        const uint8_t packet[] = {10, 0, code, reg, 0, 0, 'S', 'H', 'O', 'W', 0};
        editor->interpretCommand(packet, sizeof packet);
        ops->processUserRequests();
        ops->getFileOpsTask()->wake();
    };
    for (uint32_t r : {3u, 4u}) master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));

    command(0xDF, 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return drive.exists("EMEM/SHOW/EMEM003.zvr") && idle(); }))
        << out.text();
    EXPECT_FALSE(drive.exists("EMEM/SHOW/EMEM004.zvr"));

    // The stored copies of the other registers stay: a load clears only
    // the registers it replaces, and their copies with them.
    for (const char* copy : {"NV/suite1/emems/EMEM004.nva", "NV/suite1/emems/EMEM005.nva"}) drive.write(copy, "<x/>");
    command(0x5F, 3);
    ASSERT_TRUE(out.waitFor("Load Complete")) << out.sofar();
    ASSERT_TRUE(testsupport::waitUntil(idle));
    EXPECT_TRUE(drive.exists("NV/suite1/emems/EMEM004.nva"));
    EXPECT_TRUE(drive.exists("NV/suite1/emems/EMEM005.nva"));
    EXPECT_TRUE(ops->stopTasks(false));
    root.reset();
}

// The same requests as a panel sends them: file-save and file-load
// messages on its link, through the scheduler into the hub's queue, served
// on the NVDirty task's own wake (nothing here fetches or wakes it).
TEST(PanelFileRequestsOnTheTree, APanelsMessagesServedOnTheNVDirtyWake) {
    using namespace rdptest;
    Winsock winsock;
    testsupport::TempDrive drive;
    CTaskHandshake ready;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr(&ready));
    }
    CSysResourceMgr::sConnectionWaitMs = 0;
    StdoutCapture out;
    root->startSystem();
    CFileOpsManager* ops = root->getFileOpsManager();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNonVolatileSavesEnabled().get(); })) << out.text();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNVDirtyTask()->isRunning(); }));
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));

    // Suite 1's panel on the node a fresh frame knows, logged in as EIC.
    RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    ASSERT_NE(panel.connectWhenOpen(uint16_t(testsupport::panelConnectPort(0)), "Files"), 0);
    ASSERT_EQ(panel.loginAsEIC().size(), 16u);
    // The panel's control point: a new one when the panel connected again.
    const auto panelCPID = [&] {
        int16_t cpid = -1;
        CKeyedListObj& list = root->getSysState()->getPanelConnectionsList();
        CListGuard guard(list);
        for (CListItem* item = list.first(); item; item = list.next(item)) {
            auto* connection = static_cast<CListItemPanelConnection*>(item);
            if (connection->getText(3) == "Files") cpid = int16_t(connection->mValueG);
        }
        return cpid;
    };
    ASSERT_GE(panelCPID(), 0);

    CFrFeatureMasterEMem* master = root->getMasterEMem(0);
    CFrFeatureSuiteState* state = root->getSuiteState(0);
    CFrFeatureMacroMgr* macros = root->getSuiteComm(0)->getMacroMgr();
    ASSERT_TRUE(master && state && macros);
    for (uint32_t r : {5u, 6u}) master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));
    ASSERT_TRUE(macros->getMacro(2).storeMacroText("#MACRO:V1\nShow\n3 2 0 1\n"));
    uint16_t returnID = 0x2000;
    const auto send = [&](uint16_t header, uint16_t kind, uint16_t first, uint16_t last, const char* name) {
        CPIFileData request = fileRequest(header, kind, first, last, name);
        request.mReturnID = ++returnID;
        return panel.call(request).size();
    };
    const auto shows = [&](const char* text) {
        const int16_t cpid = panelCPID();
        return cpid >= 0 &&
               static_cast<CParamCPIDString*>(state->getParamObject(kPIDDiskStatusMessage, 0, cpid))->get() == text;
    };

    ASSERT_EQ(send(kCpiTypeFileSave, 13, 2, 2, "C:\\User\\show\\"), 16u);
    ASSERT_EQ(send(kCpiTypeFileSave, 2, 5, 7, "C:\\User\\show"), 16u);
    // A group's completion text comes before its disk status.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return drive.exists("User/show/EMEM005.zvr") && drive.exists("User/show/EMEM006.zvr") &&
               drive.exists("User/show/macro003.zvg") && shows("E-MEM Save Complete") &&
               state->getDiskStatus(kPIDMacroDiskStatus) == 0 && state->getDiskStatus(kPIDEMemDiskStatus) == 0;
    }, 60000)) << out.text();
    EXPECT_FALSE(drive.exists("User/show/EMEM007.zvr"));

    const uint32_t macroMgr = CDeviceID(kDIDMacroMgr, 0, 0, 0).getIDValue();
    ASSERT_TRUE(ops->clearMacroRegister(macroMgr, 2));
    ASSERT_TRUE(ops->isMacroRegisterEmpty(macroMgr, 2));
    ASSERT_EQ(send(kCpiTypeFileLoad, 13, 2, 2, "C:\\User\\show\\"), 16u);
    ASSERT_EQ(send(kCpiTypeFileLoad, 2, 5, 6, "C:\\User\\show"), 16u);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !ops->isMacroRegisterEmpty(macroMgr, 2) && shows("E-MEM Load Complete");
    }, 60000)) << out.text();
    EXPECT_EQ(macros->getMacro(2).getName(), "Show");
    EXPECT_NE(out.text().find("Loading EMem reg:6 File..."), std::string::npos);
    EXPECT_EQ(out.text().find("with error"), std::string::npos) << out.text();
    root.reset();
    CSysResourceMgr::sConnectionWaitMs = 15000;
}

// Both suites' hubs holding requests in multi-suite mode: the fetches take
// them alternately, suite 2's first, and go on with the one hub that still
// has some.
TEST(PanelFileRequestsOnTheTree, MultiSuiteFetchesAlternateBetweenTheHubs) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
        root->getSysDirectory()->setMultiSuites(true);
    }
    CFileOpsManager* ops = root->getFileOpsManager();
    // Event lists: one job each, aimed at the request's identifier.
    const auto queue = [&](int suite, uint32_t did) {
        CPIFileData request(kCpiTypeFileSave);
        request.mFileType = 6;
        request.mDeviceID = CDeviceID(did);
        request.mFileName = "C:\\User\\list";
        return root->getSuiteComm(suite)->queueFileSave(&request);
    };
    for (uint32_t did : {11u, 12u, 13u}) ASSERT_EQ(queue(0, did), 1);
    ASSERT_EQ(queue(1, 21u), 1);
    ops->getNonVolatileSavesEnabled().set(true);
    std::string said;
    {
        StdoutCapture out;
        ops->processUserRequests();
        said = out.text();
    }
    std::vector<uint32_t> targets;
    CKeyedListObj& jobs = ops->getJobs();
    for (CListItem* item = jobs.first(); item; item = jobs.next(item))
        targets.push_back(static_cast<CFileOpsJob*>(item)->getTarget());
    EXPECT_EQ(targets, (std::vector<uint32_t>{21, 11, 12, 13})) << said;
    // Five fetches, the last finding both empty; an empty suite 2 passes
    // each fetch on to suite 1.
    EXPECT_EQ(root->getSuiteComm(0)->getFileOffers(), 4u);
    EXPECT_EQ(root->getSuiteComm(1)->getFileOffers(), 4u);
    root.reset();
}

int64_t gFakeNow = 1;
int64_t fakeCounter() { return gFakeNow; }

// On a fake clock, through the suite state's copy of the panel's text: a
// request's end shows for 30 s, a running count until the next text.
TEST(PanelFileRequestsOnTheTree, CompleteTextRunsOutAfterThirtySecondsAndTheCountStays) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    const int16_t cpid = localpanel::connectAsEIC(*root);
    CFileOpsManager* ops = root->getFileOpsManager();
    CFrFeatureMasterEMem* master = root->getMasterEMem(0);
    CParamCPIDString* copy =
        static_cast<CParamCPIDString*>(root->getSuiteState(0)->getParamObject(kPIDDiskStatusMessage, 0, cpid));
    ASSERT_NE(copy, nullptr);
    const CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&fakeCounter);
    const auto advance = [](int64_t seconds) { gFakeNow += CStopwatch::microsecondsToTicks(seconds * 1000000); };
    // One issue pass over the copy, then its text.
    uint8_t buffer[128];
    const auto shown = [&] {
        CParamServiceRqst rqst;
        rqst.setBuffer(buffer, sizeof buffer);
        copy->buildServiceRqst(rqst, false);
        return copy->get();
    };
    StdoutCapture out;
    for (uint32_t r : {5u, 6u}) master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));
    CPIFileData request = fileRequest(kCpiTypeFileSave, 2, 5, 6, "C:\\User\\show");
    request.mControlPoint = uint16_t(cpid);
    ops->getUserRequest() = request;
    ops->addUserFileJobs();
    const auto finish = [&](uint32_t reg) {
        CFileOpsJob job;
        job.mFileKind = 2;
        job.mAction = kFileActionSave;
        job.setNumber(reg);
        job.setSurface(uint16_t(cpid));
        ops->setCurrentJob(job);
        ops->finishJob(true);
    };
    finish(5);
    EXPECT_EQ(shown(), "E-MEM Save 50% done");
    advance(3600);
    EXPECT_EQ(shown(), "E-MEM Save 50% done");
    finish(6);
    EXPECT_EQ(shown(), "E-MEM Save Complete");
    advance(29);
    EXPECT_EQ(shown(), "E-MEM Save Complete");
    advance(2);
    EXPECT_EQ(shown(), "");
    CStopwatch::setCounterSource(previous);
    root.reset();
}

// Router memories of the second suite: a panel learns a register, saves
// the range, clears the register and loads it back through its suite's hub
// and the FileOps task; the background save writes its NV file, and a
// frame started afresh on that drive loads it again. Both starts, on a
// fresh drive and on the multi-suite frame's own NV files, report no error.
TEST(PanelFileRequestsOnTheTree, RouterMemoriesSavedLoadedAndRestoredAtStartUp) {
    testsupport::TempDrive drive;
    testsupport::FrameProgramHooks hooks;
    constexpr uint32_t kReg = 57;
    constexpr uint32_t kSource = 5;
    const uint16_t slot = uint16_t(4163 + kReg);
    const auto noError = [](const std::string& text) { return text.find("ERROR:") == std::string::npos; };
    std::unique_ptr<CSysResourceMgr> root;
    CTaskHandshake ready;
    int16_t first = -1;
    int16_t second = -1;
    {
        StdoutCapture build;
        root.reset(new CSysResourceMgr(&ready));
        localpanel::connectSuitePanels(*root, 0x0A000001, 0x0A000002, first, second);
        const std::string built = build.text();
        EXPECT_TRUE(noError(built)) << built;
    }
    ASSERT_GE(second, 0);
    CSysResourceMgr::sConnectionWaitMs = 0;
    StdoutCapture out;
    root->startSystem();
    CFileOpsManager* ops = root->getFileOpsManager();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNVDirtyTask()->isRunning(); }, 60000)) << out.text();
    EXPECT_TRUE(noError(out.sofar())) << out.sofar();
    CSuiteComm* hub = root->getSuiteComm(1);
    CFrFeatureLogicalRouter* router = root->getRouter();
    ASSERT_TRUE(hub && router);
    CConnectionList* rmem = router->getConnectionList(1);
    ASSERT_NE(rmem, nullptr);
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    // A router-fed source with a router source name.
    root->getSystemConfig()->getSource(kSource)->getSourceInputType().getInputTypeParam().set(0);
    router->getSourceList().setSourceName("CAM1", kSource);
    router->getSourceList().setRMemEnable(kSource, true);
    uint8_t reg = uint8_t(kReg);
    // The panel names its suite's router memories by the suite-relative
    // identifier; its view gives it the second suite's list.
    CpiEventData learn(CConnectionList::kLearnEvent, CDeviceID(kDIDRouterSuite, 0, 0, 0));
    learn.setData(&reg, 1);
    learn.mControlPoint = uint16_t(second);
    ASSERT_EQ(hub->getAppEventObject(&learn), 1) << out.text();
    ASSERT_EQ(rmem->storedName(kReg, kSource), "CAM1") << out.text();
    EXPECT_TRUE(router->getConnectionList(0)->isRegisterEmpty(kReg)) << "not the first suite's";
    router->getSourceList().setSourceName("", kSource);

    const auto idle = [&] {
        CListGuard guard(ops->getJobs());
        return ops->getJobs().count() == 0 && !ops->hasCurrentJob();
    };
    // Served on the NVDirty task's own wake.
    const auto request = [&](uint16_t header, uint16_t firstReg, uint16_t lastReg) {
        CPIFileData file = fileRequest(header, 5, firstReg, lastReg, "C:\\User\\show");
        file.mControlPoint = uint16_t(second);
        return header == kCpiTypeFileSave ? hub->queueFileSave(&file) : hub->queueFileLoad(&file);
    };
    // The panel's copy of the text, as the suite state holds it.
    const auto shows = [&](const char* text) {
        CParam* param = root->getSuiteState(0)->getParamObject(kPIDDiskStatusMessage, 0, second);
        return param != nullptr && static_cast<CParamCPIDString*>(param)->get() == text;
    };
    // The range reaches past the suite's hundred registers.
    ASSERT_EQ(request(kCpiTypeFileSave, 50, 120), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows("R-MEM Save Complete") && idle(); }, 60000)) << out.text();
    EXPECT_TRUE(drive.exists("User/show/RMEM57.zvy"));
    EXPECT_FALSE(drive.exists("User/show/RMEM56.zvy")) << "an empty register writes no file";
    EXPECT_NE(drive.read("User/show/RMEM57.zvy").find("CAM1"), std::string::npos);

    EXPECT_TRUE(ops->clearRegister(slot, kReg, kReg));
    ASSERT_TRUE(ops->isRegisterEmpty(slot, kReg));
    ASSERT_EQ(request(kCpiTypeFileLoad, 50, 120), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows("R-MEM Load Complete") && idle(); }, 60000))
        << out.text();
    EXPECT_EQ(rmem->storedName(kReg, kSource), "CAM1");
    EXPECT_FALSE(ops->isRegisterEmpty(slot, kReg));

    // The background save finds the register changed and writes its copy.
    const std::string firstCopy = ops->getSlot(slot).firstCopy;
    const std::string secondCopy = ops->getSlot(slot).secondCopy;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return (CFileOpsManager::fileExists(firstCopy) || CFileOpsManager::fileExists(secondCopy)) && idle();
    }, 60000)) << out.text();
    EXPECT_EQ(out.text().find("with error"), std::string::npos) << out.text();
    root.reset();

    StdoutCapture restart;
    root.reset(new CSysResourceMgr(&ready));
    root->startSystem();
    CConnectionList* restored = root->getRouter()->getConnectionList(1);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return root->getFileOpsManager()->getSwitcherFullyOperational() != 0 && restored->storedName(kReg, kSource) == "CAM1";
    }, 60000)) << restart.text();
    EXPECT_TRUE(noError(restart.sofar())) << restart.sofar();
    root.reset();
    CSysResourceMgr::sConnectionWaitMs = 15000;
}

// Both suites' profiles, and each panel's panel profile, as user files from
// their own panels: each saved, changed, and loaded back from its file,
// every member as it was when saved, defaults included.
TEST(PanelFileRequestsOnTheTree, BothSuitesProfileUserFilesSavedAndLoaded) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    int16_t panels[2] = {-1, -1};
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
        localpanel::connectSuitePanels(*root, 0x0A000001, 0x0A000002, panels[0], panels[1]);
    }
    ASSERT_GE(panels[1], 0);
    CFileOpsManager* ops = root->getFileOpsManager();
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    StdoutCapture out;
    ops->getSwitcherFullyOperationalParam().set(true);
    ops->getNonVolatileSavesEnabled().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());
    const auto idle = [&] {
        CListGuard guard(ops->getJobs());
        return ops->getJobs().count() == 0 && !ops->hasCurrentJob();
    };
    const auto run = [&](int suite, uint16_t header, const char* name) {
        CPIFileData file(header);
        file.mFileType = 3;
        file.mFileName = name;
        file.mControlPoint = uint16_t(panels[suite]);
        const int queued = header == kCpiTypeFileSave ? root->getSuiteComm(suite)->queueFileSave(&file)
                                                      : root->getSuiteComm(suite)->queueFileLoad(&file);
        ops->processUserRequests();
        ops->getFileOpsTask()->wake();
        return queued == 1 && testsupport::waitUntil(idle);
    };
    const char* const names[2] = {"C:\\User\\show\\SuitPref.zvs", "C:\\User\\show\\Suit2Pref.zvs"};
    // Each suite's own values: a key chain away from its default, another
    // at it.
    for (int suite = 0; suite < 2; ++suite) {
        CSuiteProfile* profile = root->getSuiteProfile(suite);
        ASSERT_NE(profile, nullptr);
        profile->getKeyChain(1)->set(uint16_t(3 + suite));
        profile->getEnforceReentryRules().set(suite == 1);
        ASSERT_TRUE(run(suite, kCpiTypeFileSave, names[suite])) << out.text();
        ASSERT_TRUE(drive.exists(std::string("User/show/") + (suite ? "Suit2Pref.zvs" : "SuitPref.zvs")));
    }
    const bool reentry[2] = {root->getSuiteProfile(0)->getEnforceReentryRules().get(),
                             root->getSuiteProfile(1)->getEnforceReentryRules().get()};
    for (int suite = 0; suite < 2; ++suite) {
        CSuiteProfile* profile = root->getSuiteProfile(suite);
        profile->getKeyChain(1)->set(9);
        profile->getKeyChain(2)->set(9);
        profile->getEnforceReentryRules().set(!reentry[suite]);
    }
    for (int suite = 0; suite < 2; ++suite) {
        SCOPED_TRACE(suite);
        ASSERT_TRUE(run(suite, kCpiTypeFileLoad, names[suite])) << out.text();
        CSuiteProfile* profile = root->getSuiteProfile(suite);
        EXPECT_EQ(profile->getKeyChain(1)->get(), 3 + suite);
        EXPECT_EQ(profile->getKeyChain(2)->get(), 0) << "a default comes back";
        EXPECT_EQ(profile->getEnforceReentryRules().get(), reentry[suite]);
    }

    // Each panel's own panel profile the same way.
    for (int suite = 0; suite < 2; ++suite) {
        SCOPED_TRACE(suite);
        CDeviceID surface;
        ASSERT_TRUE(ResourceMgr::instance()->resolveLogicalDID(CDeviceID(kDIDSurface, 0), panels[suite], surface));
        CPanelProfile* profile = root->getPanelProfile(int(surface.getIDValue() & 0xF));
        ASSERT_NE(profile, nullptr);
        const float timeout = profile->getShowKeyTimeout().get();
        profile->getMacroAttachMode().set(int16_t(1 + suite));
        const std::string name = std::string("C:\\User\\show\\Panel") + char('1' + suite) + ".zvc";
        const auto panelRun = [&](uint16_t header) {
            CPIFileData file(header);
            file.mFileType = 14;
            file.mFileName = name;
            file.mControlPoint = uint16_t(panels[suite]);
            const int queued = header == kCpiTypeFileSave ? root->getSuiteComm(suite)->queueFileSave(&file)
                                                          : root->getSuiteComm(suite)->queueFileLoad(&file);
            ops->processUserRequests();
            ops->getFileOpsTask()->wake();
            return queued == 1 && testsupport::waitUntil(idle);
        };
        ASSERT_TRUE(panelRun(kCpiTypeFileSave)) << out.text();
        profile->getMacroAttachMode().set(0);
        profile->getShowKeyTimeout().set(timeout + 1.0f);
        ASSERT_TRUE(panelRun(kCpiTypeFileLoad)) << out.text();
        EXPECT_EQ(profile->getMacroAttachMode().get(), 1 + suite);
        EXPECT_EQ(profile->getShowKeyTimeout().get(), timeout) << "a default comes back";
    }
    EXPECT_EQ(out.text().find("rror"), std::string::npos) << out.text();
    EXPECT_TRUE(ops->stopTasks(false));
    root.reset();
}

}  // namespace
