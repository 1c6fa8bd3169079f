// File jobs in the running tree: the FileOps task streams each job to its
// owner by one message, and the owner's refusals decide.
#include <gtest/gtest.h>

#include <string>

#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

void queueUserJob(CFileOpsManager& ops, uint32_t kind, uint32_t action, uint32_t number, const char* path) {
    CFileOpsJob job;
    job.mFileKind = kind;
    job.mAction = action;
    job.setFileId(0);
    job.mValueB = number;
    job.setTarget(CFrFeatureMasterEMem::masterDID(0).getIDValue());
    job.setText(path);
    CListGuard guard(ops.getJobs());
    ASSERT_NE(ops.getJobs().insert(0, &job), nullptr);
}

// Jobs run in their order: once the marker's file is there, every job
// queued before it has finished.
void runUntilWritten(CFileOpsManager& ops, testsupport::TempDrive& drive, const char* marker, const char* hostMarker) {
    queueUserJob(ops, 2, kFileActionSave, 1001, marker);
    ops.getFileOpsTask()->wake();
    ASSERT_TRUE(testsupport::waitUntil([&] { return drive.exists(hostMarker); }));
}

class FileStreamingThreads : public ::testing::Test {};

// An operator's save of an empty register is refused by the master and
// writes nothing; the working buffer is saved and loaded back through the
// master's streaming operations.
TEST_F(FileStreamingThreads, UserRegisterJobsThroughTheMaster) {
    testsupport::TempDrive drive;
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    CFileOpsManager* ops = root.getFileOpsManager();
    ASSERT_NE(ops, nullptr);
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User"));
    ops->getSwitcherFullyOperationalParam().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());

    queueUserJob(*ops, 2, kFileActionSave, 7, "C:\\User\\EMEM007.zvr");
    runUntilWritten(*ops, drive, "C:\\User\\WB.zvd", "User/WB.zvd");
    EXPECT_FALSE(drive.exists("User/EMEM007.zvr")) << "an empty register is not saved";
    const std::string saved = drive.read("User/WB.zvd");
    EXPECT_NE(saved.find("<Emem"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<MasterEmemLevel"), std::string::npos) << saved;

    queueUserJob(*ops, 2, kFileActionLoad, 1001, "C:\\User\\WB.zvd");
    runUntilWritten(*ops, drive, "C:\\User\\WB2.zvd", "User/WB2.zvd");
    EXPECT_TRUE(ops->stopTasks());
    const std::string text = out.text();
    EXPECT_NE(text.find("Not Saved, EMem reg:7 is Empty\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error CFileOpsManager::streamDataForSave data streaming error, DeviceID = 35000001\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Loading EMem reg:1001 File...\n"), std::string::npos) << text;
    EXPECT_EQ(drive.read("User/WB.zvd"), saved) << "a load leaves the file";
}

}  // namespace
