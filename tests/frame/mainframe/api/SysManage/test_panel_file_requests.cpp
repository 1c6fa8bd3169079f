// A panel's E-MEM and macro file requests through the running tree: the
// hub's queue, the fetch through the root, the jobs on the FileOps task,
// the files on drive C and the suite state's text and disk status.
#include <gtest/gtest.h>

#include <string>

#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIFileData.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

using testsupport::StdoutCapture;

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
        CPIFileData request(header);
        request.mFileType = kind;
        request.mFirst = first;
        request.mLast = last;
        request.mDeviceID = CDeviceID(5u);
        request.mFileName = name;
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

}  // namespace
