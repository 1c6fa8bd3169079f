// Macro files and the register questions and clears in the running tree:
// the file jobs reach suite 1's macro manager and the questions and clears
// its master E-MEM, each through the root.
#include <gtest/gtest.h>

#include <string>

#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FileOpsManager.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint32_t kMacroKind = 13;
const uint32_t kMacroMgr = CDeviceID(kDIDMacroMgr, 0, 0, 0).getIDValue();
const char kMacroText[] = "#MACRO:V1\nShow\n3 2 0 1\n";

CFileOpsJob macroJob(uint32_t action, uint32_t macro, const std::string& path) {
    CFileOpsJob job;
    job.mFileKind = kMacroKind;
    job.mAction = action;
    job.setFileId(0);
    job.setNumber(macro);
    job.setTarget(kMacroMgr);
    job.setText(path.c_str());
    return job;
}

class FileOpsOwnersOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        mRoot.reset(new CSysResourceMgr());
        mOps = mRoot->getFileOpsManager();
        ASSERT_NE(mOps, nullptr);
        mMacros = mRoot->getSuiteComm(0)->getMacroMgr();
        ASSERT_NE(mMacros, nullptr);
        mMaster = mRoot->getMasterEMem(0);
        ASSERT_NE(mMaster, nullptr);
        mOps->getSwitcherFullyOperationalParam().set(true);
    }
    void TearDown() override {
        StdoutCapture quiet;
        mRoot.reset();
    }
    // A job for the running FileOps task, done once the file is as wanted.
    void runJob(CFileOpsJob job, const std::string& file, const std::string& wanted) {
        {
            CListGuard guard(mOps->getJobs());
            ASSERT_NE(mOps->getJobs().insert(0, &job), nullptr);
        }
        mOps->getFileOpsTask()->wake();
        EXPECT_TRUE(testsupport::waitUntil([&] { return mDrive.read(file) == wanted; })) << mDrive.read(file);
    }
    // A job run here, on the test's thread: the tree's tasks are stopped
    // first, as the FileOps task owns the current job while it runs.
    bool run(const CFileOpsJob& job, std::string& text) {
        EXPECT_TRUE(mOps->stopTasks(false));
        mOps->setCurrentJob(job);
        StdoutCapture out;
        const bool done = job.mAction == kFileActionSave ? mOps->processFileSave() : mOps->processFileLoad();
        text = out.text();
        return done;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFileOpsManager* mOps = nullptr;
    CFrFeatureMacroMgr* mMacros = nullptr;
    CFrFeatureMasterEMem* mMaster = nullptr;
};

// Macro 5 goes to its user file on the FileOps task and comes back after a clear,
// byte for byte; the file is the text header with the kind's empty name and the
// manager's section.
TEST_F(FileOpsOwnersOnTheTree, MacroFileRoundTrip) {
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    ASSERT_TRUE(mMacros->getMacro(5).storeMacroText(kMacroText));
    const std::string nvCopy = "NV/suite1/macros/macro006.nva";
    ASSERT_EQ(mDrive.read(nvCopy), kMacroText);
    std::string path = "C:\\User\\show";
    CFileOpsManager::makeMacroFileName(5, path, ".zvg");
    ASSERT_EQ(path, "C:\\User\\show\\macro006.zvg");

    StdoutCapture out;
    ASSERT_TRUE(mOps->startFileOpsLoop());
    runJob(macroJob(kFileActionSave, 5, path), "User/show/macro006.zvg",
           "HEADER\tSOLVANE\t\n1\nSECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n" + std::string(kMacroText) + "#END\n<END>\n");

    EXPECT_FALSE(mOps->isMacroRegisterEmpty(kMacroMgr, 5));
    EXPECT_TRUE(mOps->clearMacroRegister(kMacroMgr, 5));
    EXPECT_TRUE(mOps->isMacroRegisterEmpty(kMacroMgr, 5));
    EXPECT_FALSE(mDrive.exists(nvCopy));

    runJob(macroJob(kFileActionLoad, 5, path), nvCopy, kMacroText);
    EXPECT_TRUE(mOps->stopTasks(false));
    EXPECT_FALSE(mOps->isMacroRegisterEmpty(kMacroMgr, 5));
    EXPECT_EQ(mMacros->getMacro(5).getName(), "Show");
    EXPECT_EQ(out.text().find("Error"), std::string::npos) << out.text();
}

// What the manager answers decides: an empty macro deletes the old file
// and succeeds, a recording macro refuses a load and stays as it was, and a
// file whose header cannot be read reaches no owner.
TEST_F(FileOpsOwnersOnTheTree, MacroFileAnswersAndBadFiles) {
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    const std::string path = "C:\\User\\show\\macro008.zvg";
    std::string text;

    mDrive.write("User/show/macro008.zvg", "an older save");
    EXPECT_TRUE(run(macroJob(kFileActionSave, 7, path), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(mDrive.exists("User/show/macro008.zvg"));

    ASSERT_TRUE(mMacros->getMacro(7).storeMacroText(kMacroText));
    ASSERT_TRUE(run(macroJob(kFileActionSave, 7, path), text)) << text;
    const std::string saved = mDrive.read("User/show/macro008.zvg");
    mMacros->learnMacro(7, true);
    ASSERT_EQ(mMacros->getStatus(), kMacroStatusRecording);
    EXPECT_FALSE(run(macroJob(kFileActionLoad, 7, path), text));
    EXPECT_EQ(text, "Error CFileOpsManager::processMacroLoad data streaming error, path = " + path + "\n");
    mMacros->learnMacro(7, true);
    ASSERT_EQ(mMacros->getStatus(), kMacroStatusIdle);
    EXPECT_EQ(mDrive.read("NV/suite1/macros/macro008.nva"), kMacroText);
    EXPECT_EQ(mDrive.read("User/show/macro008.zvg"), saved);

    const struct {
        const char* what;
        std::string bytes;
    } badHeaders[] = {
        {"a version that is no number", "HEADER\tSOLVANE\t\nV1\nSECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n#END\n<END>\n"},
        {"binary", std::string("\x00\x01\xff\x7f", 4)},
        {"cut in the header", "HEADER\tSOLVANE\t\n"},
        {"empty", ""},
    };
    for (const auto& c : badHeaders) {
        SCOPED_TRACE(c.what);
        mDrive.write("User/show/macro008.zvg", c.bytes);
        EXPECT_FALSE(run(macroJob(kFileActionLoad, 7, path), text));
        EXPECT_EQ(text, "Error: File Load failed, Invalid File type, at path =" + path + "\n");
        EXPECT_EQ(mDrive.read("NV/suite1/macros/macro008.nva"), kMacroText);
    }
    EXPECT_FALSE(run(macroJob(kFileActionLoad, 7, "C:\\User\\show\\macro009.zvg"), text));
    EXPECT_EQ(text, "Error CFileOpsManager::processMacroLoad could not open file, path = C:\\User\\show\\macro009.zvg\n");
    EXPECT_FALSE(run(macroJob(kFileActionSave, 7, "C:\\User\\none\\macro008.zvg"), text));
    EXPECT_EQ(text, "CFileOpsManager::processMacroSave could not open file to save C:\\User\\none\\macro008.zvg\n");
}

// The master answers the questions of its E-MEM and E-DPM slots and clears
// the ranges it is given (5 to 7: 4, 8 and 999 keep theirs); each clear
// also deletes the slot's stored copies.
TEST_F(FileOpsOwnersOnTheTree, RegisterQuestionsAndClearsOfTheMaster) {
    const uint32_t kept[] = {4, 8, 999};
    const uint32_t cleared[] = {5, 6, 7};
    // The external DPM's M/E group assigned to suite 1: its master owns
    // the E-DPM registers.
    CFrFeatureME* me = mRoot->getME(CMEGroup::kEDPMIndex);
    ASSERT_NE(me, nullptr);
    testsupport::FrameProgramHooks hooks;
    {
        CFrameMsg assign;
        assign.mOpType = kIOCOpTypeSuiteAssignment;
        assign.mTargetFID = me->getFrameID();
        StdoutCapture quiet;
        me->deliver(assign);
    }
    ASSERT_EQ(me->getMEGroup().getMaster(), mMaster);
    // The master's change question of an E-DPM register, as the NVDirty
    // task asks it.
    const auto dpmChanged = [&](uint32_t r) {
        CFrameMsg msg;
        msg.mOpType = 11;
        msg.mTargetDID = CFrFeatureMasterEMem::masterDID(0);
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        msg.mArgType = kMsgArgTypeRequest;
        msg.mArg[1] = r;
        EXPECT_EQ(mRoot->deliver(msg), uint32_t(kIOCSuccess));
        return msg.mArg[0] != 0;
    };
    StdoutCapture out;

    for (uint32_t r : {4u, 5u, 6u, 7u, 8u, 999u}) {
        mMaster->regOpLearn(CEMemLearnRequest::learn(CEMemReg(r, 0), false));
        EXPECT_FALSE(mOps->isRegisterEmpty(uint16_t(1 + r), r)) << r;
    }
    mDrive.write("NV/suite1/emems/EMEM005.nva", "<x/>");
    mDrive.write("NV/suite1/emems/EMEM005.nvb", "<x/>");
    EXPECT_TRUE(mOps->clearRegister(6, 5, 7));
    for (uint32_t r : cleared) EXPECT_TRUE(mOps->isRegisterEmpty(uint16_t(1 + r), r)) << r;
    for (uint32_t r : kept) EXPECT_FALSE(mOps->isRegisterEmpty(uint16_t(1 + r), r)) << r;
    EXPECT_FALSE(mDrive.exists("NV/suite1/emems/EMEM005.nva"));
    EXPECT_FALSE(mDrive.exists("NV/suite1/emems/EMEM005.nvb"));

    // The E-DPM registers of this tree hold nothing: the clear's range
    // shows in the registers it marks changed.
    for (uint32_t r = 0; r < 1000; ++r) dpmChanged(r);
    mDrive.write("NV/suite1/edpms/EDPM005.nva", "<x/>");
    mDrive.write("NV/suite1/edpms/EDPM005.nvb", "<x/>");
    EXPECT_TRUE(mOps->clearRegister(2006, 5, 7));
    for (uint32_t r : cleared) EXPECT_TRUE(dpmChanged(r)) << r;
    for (uint32_t r : kept) EXPECT_FALSE(dpmChanged(r)) << r;
    EXPECT_TRUE(mOps->isRegisterEmpty(2006, 5));
    EXPECT_FALSE(mDrive.exists("NV/suite1/edpms/EDPM005.nva"));
    EXPECT_FALSE(mDrive.exists("NV/suite1/edpms/EDPM005.nvb"));
    EXPECT_EQ(out.text(), "");
}

// An owner that cannot be reached: its register counts as not empty, so
// it is saved, and a clear still deletes the slot's stored copies.
TEST_F(FileOpsOwnersOnTheTree, UnreachableOwners) {
    const uint32_t nowhere = CDeviceID(kDIDMasterEMemLevel, 200, 0).getIDValue();
    const uint16_t id = CFileOpsManager::getFileId(17, false, 5);
    mOps->getSlot(id).setOwner(nowhere);
    mDrive.write("NV/suite1/edpms/EDPM005.nva", "<x/>");
    mDrive.write("NV/suite1/edpms/EDPM005.nvb", "<x/>");
    StdoutCapture out;
    EXPECT_FALSE(mOps->isRegisterEmpty(id, 5));
    EXPECT_FALSE(mOps->clearRegister(id, 5, 5));
    EXPECT_FALSE(mDrive.exists("NV/suite1/edpms/EDPM005.nva"));
    EXPECT_FALSE(mDrive.exists("NV/suite1/edpms/EDPM005.nvb"));
    const uint32_t nowhereMacros = CDeviceID(kDIDMacroMgr, 0, 3, 0).getIDValue();
    EXPECT_FALSE(mOps->isMacroRegisterEmpty(nowhereMacros, 5));
    EXPECT_FALSE(mOps->clearMacroRegister(nowhereMacros, 5));
    const std::string text = out.text();
    for (const char* operation : {"isRegisterEmpty", "clearRegister"})
        EXPECT_NE(text.find(std::string("Error CFileOpsManager::") + operation + " IOC error = 2; targetDID = " +
                            std::to_string(nowhere) + "\n"),
                  std::string::npos)
            << text;
    for (const char* operation : {"isMacroRegisterEmpty", "clearMacroRegister"})
        EXPECT_NE(text.find(std::string("Error CFileOpsManager::") + operation + " IOC error = 2; targetDID = " +
                            std::to_string(nowhereMacros) + "\n"),
                  std::string::npos)
            << text;
}

}  // namespace

namespace {

// The suite state's abort reaches the file operations manager through the
// root: a single queued panel job of the aborted kind and suite is taken.
TEST_F(FileOpsOwnersOnTheTree, AnAbortTakesASingleQueuedPanelJob) {
    ASSERT_TRUE(mOps->stopTasks(false));
    CFileOpsJob job;
    job.mFileKind = 2;
    job.mAction = kFileActionSave;
    job.setText("C:\\User\\show\\x.zvr");
    {
        CListGuard guard(mOps->getJobs());
        ASSERT_NE(mOps->getJobs().insert(0, &job), nullptr);
    }
    EXPECT_EQ(mRoot->abortFileKind(5, 0), 0u);
    EXPECT_EQ(mRoot->abortFileKind(2, 1), 0u);
    EXPECT_EQ(mRoot->abortFileKind(2, 0), 1u);
    CListGuard guard(mOps->getJobs());
    EXPECT_TRUE(mOps->getJobs().isEmpty());
}

}  // namespace
