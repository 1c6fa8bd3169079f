#include "stillstore/FileOpsManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/ReportFacility.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/fileapi.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The resource manager as the manager sees it: what it was sent.
class FixtureOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        std::lock_guard<std::mutex> lock(mMutex);
        sent.push_back(msg);
        return kIOCSuccess;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int target, const std::string& text, int16_t seconds, int mode) override {
        std::lock_guard<std::mutex> lock(mMutex);
        posted.push_back(std::to_string(target) + "|" + text + "|" + std::to_string(seconds) + "|" +
                         std::to_string(mode));
    }
    std::vector<CFrameMsg> sent;
    std::vector<std::string> posted;

private:
    std::mutex mMutex;
};

// An E-MEM register NV document, as a save writes it.
void writeEMemDocument(const char* path) {
    CNVFile file(2);
    ASSERT_TRUE(nvSaveXmlDocument(path));
}

class FileOpsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
    }
    void TearDown() override {
        manager.reset();
        gNVLoadMode = 0;
    }
    // Ages a host file: a larger age is older.
    void age(const std::string& relative, int seconds) {
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(drive.host(relative), now - std::chrono::seconds(seconds));
    }
    // Queues a job straight into the panel and NV save list.
    void queueJob(uint32_t kind, uint32_t action, uint32_t fileId, const std::string& path) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = action;
        job.setFileId(fileId);
        job.setTarget(CFrFeatureMasterEMem::masterDID(0).getIDValue());
        job.setText(path.c_str());
        CListGuard guard(manager->getJobs());
        ASSERT_NE(manager->getJobs().insert(0, &job), nullptr);
    }
    int runAll() {
        int jobs = 0;
        while (manager->processNextJob()) ++jobs;
        return jobs;
    }

    testsupport::TempDrive drive;
    FixtureOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
};

TEST(FileOpsNames, BuildersDirectoriesAndFileIds) {
    struct NameCase {
        const char* what;
        std::string (*make)();
        const char* expected;
    } const names[] = {
        {"E-MEM 5", [] { std::string p = "C:\\User\\bank"; CFileOpsManager::makeEMemFileName(5, p, ".zvr"); return p; },
         "C:\\User\\bank\\EMEM005.zvr"},
        {"E-MEM 1000", [] { std::string p = "C:\\User\\bank"; CFileOpsManager::makeEMemFileName(1000, p, ".zvr"); return p; },
         "C:\\User\\bank\\EMEM1000.zvr"},
        {"working buffer with a dot", [] { std::string p = "C:\\User\\show.zvr"; CFileOpsManager::makeEMemFileName(1001, p, ".zvr"); return p; },
         "C:\\User\\show.zvd"},
        {"working buffer without", [] { std::string p = "C:\\User\\show"; CFileOpsManager::makeEMemFileName(1001, p, ".zvr"); return p; },
         "C:\\User\\show.zvd"},
        {"macro 0 with a backslash", [] { std::string p = "C:\\User\\"; CFileOpsManager::makeMacroFileName(0, p, ".zvg"); return p; },
         "C:\\User\\macro001.zvg"},
        {"macro 0 without", [] { std::string p = "C:\\User"; CFileOpsManager::makeMacroFileName(0, p, ".zvg"); return p; },
         "C:\\User\\macro001.zvg"},
        {"macro 999 changes nothing", [] { std::string p = "C:\\User"; CFileOpsManager::makeMacroFileName(999, p, ".zvg"); return p; },
         "C:\\User"},
        {"macro -1 changes nothing", [] { std::string p = "C:\\User"; CFileOpsManager::makeMacroFileName(-1, p, ".zvg"); return p; },
         "C:\\User"},
        {"R-MEM 7", [] { std::string p = "C:\\R"; CFileOpsManager::makeRMemFileName(7, p, ".zvy"); return p; }, "C:\\R\\RMEM07.zvy"},
        {"cue 7", [] { std::string p = "C:\\Q"; CFileOpsManager::makeCueFileName(7, p, ".zvb"); return p; }, "C:\\Q\\CMEM007.zvb"},
        {"E-DPM 12", [] { std::string p = "C:\\D"; CFileOpsManager::makeEdpmFileName(12, p, ".zvi"); return p; }, "C:\\D\\EDPM012.zvi"},
        {"folder of a path", [] { return CFileOpsManager::getDirectoryOfPath("C:\\User\\show.zvd"); }, "C:\\User"},
        {"folder with slashes", [] { return CFileOpsManager::getDirectoryOfPath("C:/User/show.zvd"); }, "C:/User"},
        {"folder of a bare name", [] { return CFileOpsManager::getDirectoryOfPath("show.zvd"); }, "C:"},
        {"separator beyond 255", [] { return CFileOpsManager::getDirectoryOfPath(std::string(300, 'x') + "\\f"); }, "C:"},
        {"register folder of the working buffer", [] { return CFileOpsManager::getRegisterDirectory(1001, "C:\\User\\show.zvd"); }, "C:\\User"},
        {"register folder of a range", [] { return CFileOpsManager::getRegisterDirectory(4, "C:\\User\\bank"); }, "C:\\User\\bank"},
    };
    for (const NameCase& c : names) EXPECT_EQ(c.make(), c.expected) << c.what;

    struct IdCase {
        uint32_t kind;
        bool suite2;
        uint32_t number;
        uint16_t id;
        const char* console;
    } const ids[] = {
        {2, false, 0, 1, ""},         {2, false, 999, 1000, ""},     {2, true, 0, 1001, ""},
        {2, true, 1001, 4054, ""},    {2, false, 1001, 4052, ""},    {17, false, 5, 2006, ""},
        {17, true, 1001, 4055, ""},   {5, false, 0, 4063, ""},       {5, true, 99, 4262, ""},
        {15, false, 7, 4270, ""},     {15, true, 7, 5270, ""},       {13, false, 3, 0, ""},
        {3, false, 0, 0, "Unsupported file type\n"},
        // Beyond its kind's range a number would name another suite's file.
        {2, false, 1000, 0, ""},      {5, false, 100, 0, ""},
    };
    CFileOpsManager* manager;
    {
        StdoutCapture quiet;
        manager = new CFileOpsManager(CDeviceID(kDIDSystem, 5), CFrameID(), nullptr);
    }
    for (const IdCase& c : ids) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.number));
        StdoutCapture out;
        const uint16_t id = CFileOpsManager::getFileId(c.kind, c.suite2, c.number);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(out.text(), c.console);
        if (id == 0) continue;
        bool suite2 = !c.suite2;
        uint32_t number = 12345;
        ASSERT_TRUE(manager->getFileIdRegister(id, suite2, number));
        EXPECT_EQ(suite2, c.suite2);
        EXPECT_EQ(number, c.number);
    }
    bool suite2 = true;
    uint32_t number = 1;
    EXPECT_FALSE(manager->getFileIdRegister(4060, suite2, number)) << "the configuration is no register";
    EXPECT_EQ(manager->getSlot(6).firstCopy, "C:\\NV\\suite1\\emems\\EMEM005.nva");
    EXPECT_EQ(manager->getSlot(4060).tempName, "C:\\NV\\SysConfg.nvt");
    EXPECT_EQ(manager->getNextSlot(), 4030);
    delete manager;
}

// The copy read and the copy written, and what the save's choice moved.
TEST_F(FileOpsManagerTest, CopySelection) {
    const std::string f = "NV/suite1/emems/EMEM005.nva";
    const std::string s = "NV/suite1/emems/EMEM005.nvb";
    const std::string t = "NV/suite1/emems/EMEM005.nvt";
    const FileSlot& slot = manager->getSlot(6);
    struct Case {
        const char* what;
        int firstAge, secondAge, tempAge;  // seconds; -1 none
        const char* load;                  // F, S or ""
        const char* save;
        bool firstAfter, secondAfter, tempAfter;
    } const cases[] = {
        {"none", -1, -1, -1, "", "F", false, false, false},
        {"first only", 10, -1, -1, "F", "S", true, false, false},
        {"second only", -1, 10, -1, "S", "F", false, true, false},
        {"first newer", 10, 20, -1, "F", "S", true, false, true},
        {"second newer", 20, 10, -1, "S", "F", false, true, true},
        {"a tie", 10, 10, -1, "S", "F", false, true, true},
        {"a stale temporary", 10, 20, 30, "F", "S", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : {f, s, t}) std::filesystem::remove(drive.host(name));
        const auto seed = [&](const std::string& name, int ageSeconds) {
            if (ageSeconds < 0) return;
            drive.write(name, name);
            age(name, ageSeconds);
        };
        seed(f, c.firstAge);
        seed(s, c.secondAge);
        seed(t, c.tempAge);
        const auto named = [&](const char* which) {
            return std::string(which) == "F" ? slot.firstCopy : std::string(which) == "S" ? slot.secondCopy : "";
        };
        EXPECT_EQ(manager->selectLoadCopy(6), named(c.load));
        EXPECT_EQ(manager->selectSaveCopy(6), named(c.save));
        EXPECT_EQ(drive.exists(f), c.firstAfter);
        EXPECT_EQ(drive.exists(s), c.secondAfter);
        EXPECT_EQ(drive.exists(t), c.tempAfter);
        // The newer copy is never touched.
        if (c.firstAge >= 0 && c.secondAge >= 0 && c.firstAge < c.secondAge) {
            EXPECT_EQ(drive.read(f), f);
        }
        if (c.firstAge >= 0 && c.secondAge >= 0 && c.secondAge <= c.firstAge) {
            EXPECT_EQ(drive.read(s), s);
        }
    }
}

TEST_F(FileOpsManagerTest, DrainMasks) {
    // Relative names of seeded files and the mask bits that delete them (0:
    // no group does).
    struct Seed {
        const char* name;
        uint16_t groups;
    } const seeds[] = {
        {"NV/suite1/emems/EMEM000.nva", 16},
        {"NV/suite2/emems/EMEM999.nvb", 16},
        {"NV/suite1/emems/EMEM000.nvt", 0},
        {"NV/suite1/edpms/EDPM000.nva", 32},
        {"NV/CacheS1.nva", 1024},
        {"NV/CacheS2.nvb", 1024},
        {"NV/User4Prf.nva", 256},
        {"NV/User3Prf.nva", 0},
        {"NV/Nodes.nva", 0},
        {"NV/nodes.nvb", 0},
        {"NV/SysConfg.nva", 1},
        {"NV/suite1/macros/macro001.nva", 256},
        {"NV/suite2/macros/macro999.nva", 256},
        {"NV/suite2/macros/macro999.zvg", 0},
    };
    for (uint16_t mask : {uint16_t(16), uint16_t(256), uint16_t(1024), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(mask);
        for (const Seed& seed : seeds) drive.write(seed.name, "x");
        manager->requestNVDrain(mask);
        EXPECT_FALSE(manager->isDrainDone());
        StdoutCapture out;
        EXPECT_TRUE(manager->processNextJob());
        EXPECT_EQ(out.sofar(), "NV RAM has been drained.\n");
        // Once: no job and nothing to call again for afterwards.
        EXPECT_FALSE(manager->processNextJob());
        EXPECT_EQ(out.text(), "NV RAM has been drained.\n");
        EXPECT_TRUE(manager->isDrainDone());
        for (const Seed& seed : seeds) EXPECT_EQ(drive.exists(seed.name), (seed.groups & mask) == 0) << seed.name;
    }
    EXPECT_EQ(owner.posted, std::vector<std::string>(4, "2|NV RAM has been drained.|32767|0"));
}

// A copy that does not load goes aside (replacing an older reject of its
// name) and the other copy is read; an operator's own file stays.
TEST_F(FileOpsManagerTest, FailedLoads) {
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    struct Case {
        const char* what;
        const char* newer;  // the first copy's contents (the newer copy)
    } const cases[] = {
        {"not XML", "garbage"},
        {"empty", ""},
        {"another kind", "<?xml version=\"1.0\"?><SystemConfig/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSlot& slot = manager->getSlot(6);
        slot.loaded.store(false);
        drive.write("DUMP/XFiles/EMEM005.nva", "an older reject");
        drive.write("NV/suite1/emems/EMEM005.nva", c.newer);
        writeEMemDocument("C:\\NV\\suite1\\emems\\EMEM005.nvb");
        age("NV/suite1/emems/EMEM005.nvb", 60);
        ASSERT_TRUE(manager->addLoadJob(6, false));
        StdoutCapture out;
        EXPECT_EQ(runAll(), 2) << "the newer copy, then the other";
        out.text();
        EXPECT_TRUE(slot.loaded.load());
        EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM005.nva"));
        EXPECT_EQ(drive.read("DUMP/XFiles/EMEM005.nva"), c.newer);
        EXPECT_TRUE(drive.exists("NV/suite1/emems/EMEM005.nvb"));
    }
    // Both copies bad: both go aside and the slot ends loaded.
    manager->getSlot(7).loaded.store(false);
    drive.write("NV/suite1/emems/EMEM006.nva", "bad");
    drive.write("NV/suite1/emems/EMEM006.nvb", "worse");
    ASSERT_TRUE(manager->addLoadJob(7, false));
    {
        StdoutCapture out;
        EXPECT_EQ(runAll(), 2);
    }
    EXPECT_TRUE(manager->getSlot(7).loaded.load());
    EXPECT_EQ(drive.read("DUMP/XFiles/EMEM006.nvb"), "worse");
    // No copy at all: nothing queued, the slot counts as loaded.
    manager->getSlot(8).loaded.store(false);
    EXPECT_FALSE(manager->addLoadJob(8, false));
    EXPECT_TRUE(manager->getSlot(8).loaded.load());

    // A user file: the job fails with the fault back and the file stays.
    manager->getSwitcherFullyOperationalParam().set(true);
    drive.write("User/show.zvr", "not XML");
    queueJob(2, kFileActionLoad, 0, "C:\\User\\show.zvr");
    {
        StdoutCapture out;
        EXPECT_EQ(runAll(), 1);
    }
    EXPECT_EQ(drive.read("User/show.zvr"), "not XML");
    EXPECT_FALSE(drive.exists("DUMP/XFiles/show.zvr"));
}

TEST_F(FileOpsManagerTest, IncorrectActionAndThrownJobs) {
    CReportFacility facility("VGA");
    facility.setMask(4, 2);  // the console only
    CReportFacility* const saved = gVGAReportFacility;
    gVGAReportFacility = &facility;
    manager->getSwitcherFullyOperationalParam().set(true);
    drive.write("NV/suite1/emems/EMEM005.nva", "kept");
    queueJob(2, kFileActionNone, 6, "C:\\NV\\suite1\\emems\\EMEM005.nva");
    StdoutCapture out;
    EXPECT_TRUE(manager->processNextJob());
    EXPECT_NE(out.text().find("Error while processing file: Incorrect Action."), std::string::npos);
    // Finished as failed: the NV copy went aside.
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM005.nva"));
    EXPECT_EQ(drive.read("DUMP/XFiles/EMEM005.nva"), "kept");
    EXPECT_FALSE(manager->processNextJob()) << "an empty list";
    gVGAReportFacility = saved;
}

TEST_F(FileOpsManagerTest, StatusSelectsTheJobsItPermits) {
    manager->getSwitcherFullyOperationalParam().set(true);
    queueJob(2, kFileActionLoad, 0, "C:\\User\\a.zvr");
    queueJob(2, kFileActionSave, 0, "C:\\User\\b.zvr");
    const auto front = [&] {
        CListGuard guard(manager->getJobs());
        auto* job = dynamic_cast<CFileOpsJob*>(manager->getJobs().first());
        return job ? job->getText() : std::string();
    };
    EXPECT_FALSE(manager->frontPermittedJob(kNoOperationPermitted));
    EXPECT_TRUE(manager->frontPermittedJob(kLoadPermitted));
    EXPECT_EQ(front(), "C:\\User\\a.zvr");
    EXPECT_TRUE(manager->frontPermittedJob(kSavePermitted));
    EXPECT_EQ(front(), "C:\\User\\b.zvr") << "the save moved to the front";
    manager->selectNextJob(kSavePermitted);
    EXPECT_TRUE(manager->hasCurrentJob());
    EXPECT_EQ(manager->getCurrentJob().getText(), "C:\\User\\b.zvr");
    EXPECT_EQ(manager->getCurrentJob().getState(), 1u);
    manager->finishJob(true);
    EXPECT_FALSE(manager->hasCurrentJob());
    manager->selectNextJob(kSavePermitted);
    EXPECT_FALSE(manager->hasCurrentJob()) << "only a load is left";
    EXPECT_EQ(manager->getJobs().count(), 1);
}

TEST(FileOpsDiskSpace, LargeDisksDoNotWrap) {
    testsupport::TempDrive drive;
    struct Case {
        const char* bytes;
        uint64_t free;
        uint32_t published;
    } const cases[] = {
        {"5368709120", 5368709120ull, 0xFFFFFFFFu},
        {"4294967296", 4294967296ull, 0xFFFFFFFFu},
        {"1048576", 1048576ull, 1048576u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        testsupport::SettingsGuard settings{{"disk_free_bytes", c.bytes}};
        EXPECT_EQ(CFileOpsManager::getFreeDiskSpace(), c.free);
        StdoutCapture quiet;
        CFileOpsManager manager(CDeviceID(kDIDSystem, 5), CFrameID(), nullptr);
        EXPECT_EQ(manager.getFrameCDriveFreeSpace().get(), c.published);
    }
}

TEST_F(FileOpsManagerTest, FoldersEndAtTheRoot) {
    drive.write("User/file", "x");
    for (const char* path : {"C:\\User\\deep\\er\\folder", "C:\\user", "C:\\User\\file", "C:\\User\\file\\below"}) {
        SCOPED_TRACE(path);
        const bool folder = std::string(path).find("file") == std::string::npos;
        StdoutCapture out;
        if (folder) EXPECT_TRUE(CFileOpsManager::findOrCreateDirectory(path));
        else CFileOpsManager::findOrCreateDirectory(path);
        EXPECT_EQ(CFileOpsManager::enterDirectory(path), folder);
        out.text();
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        EXPECT_STREQ(current, "C:\\");
    }
    EXPECT_EQ(drive.read("User/file"), "x") << "a file in the way stays as it was";
    drive.write("WRKMCRO/one.zvg", "1");
    drive.write("WRKMCRO/two.zvg", "2");
    drive.write("WRKMCRO/keep/three.zvg", "3");
    CFileOpsManager::loadDirectory("C:\\WRKMCRO");
    EXPECT_FALSE(drive.exists("WRKMCRO/one.zvg"));
    EXPECT_FALSE(drive.exists("WRKMCRO/two.zvg"));
    EXPECT_TRUE(drive.exists("WRKMCRO/keep/three.zvg")) << "only the folder's own files";
    CFileOpsManager::loadDirectory("C:\\Missing");
    // A reject whose path holds no folder stays where it is.
    StdoutCapture out;
    EXPECT_FALSE(CFileOpsManager::moveToRejectFolder("loose.nva"));
    EXPECT_NE(out.text().find("no file name"), std::string::npos);
}

TEST_F(FileOpsManagerTest, SuiteStateTexts) {
    manager->sendProgressText(7, "Saving", 30, 0);
    manager->sendDeviceStatusText(CDeviceID(kDIDSystem, 9), "Disk full", 0xFFFFFFFFu, 0x7FFFFFFFu);
    ASSERT_EQ(owner.sent.size(), 2u);
    struct Expect {
        int16_t action;
        int16_t cpid;
        uint32_t sender;
        const char* text;
        uint32_t low, high;
    } const expects[] = {
        {4, 7, 0xFFFFFFFFu, "Saving", 30, 0},
        {3, -1, CDeviceID(kDIDSystem, 9).getIDValue(), "Disk full", 0xFFFFFFFFu, 0x7FFFFFFFu},
    };
    for (size_t i = 0; i < 2; ++i) {
        const CFrameMsg& m = owner.sent[i];
        EXPECT_EQ(m.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(m.mCustomAction, expects[i].action);
        EXPECT_TRUE(m.mTargetDID == CDeviceID(kDIDSystem, 2, 0, 0));
        EXPECT_EQ(m.mCPID, expects[i].cpid);
        EXPECT_EQ(m.mSenderDID.getIDValue(), expects[i].sender);
        EXPECT_EQ(m.mText, expects[i].text);
        EXPECT_EQ(m.mArg[1], expects[i].low);
        EXPECT_EQ(m.mArg[2], expects[i].high);
    }
}

// The FileOps task runs the jobs; a thread that queues jobs while a save
// is under way is never held up by it.
class FileOpsThreads : public FileOpsManagerTest {};

TEST_F(FileOpsThreads, QueueDuringASave) {
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    manager->getSwitcherFullyOperationalParam().set(true);
    std::unique_ptr<CNVFile> held(new CNVFile(2));  // the save waits for the document
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\NV\\suite1\\emems"));
    StdoutCapture out;
    ASSERT_TRUE(manager->startFileOpsTask());
    ASSERT_TRUE(manager->addSaveJob(6, true));
    manager->getFileOpsTask()->wake();
    const auto queued = [&] {
        CListGuard guard(manager->getJobs());
        return manager->getJobs().count();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued() == 0; })) << "the task took the save";
    for (uint16_t id = 7; id < 12; ++id) EXPECT_TRUE(manager->addSaveJob(id, true));
    EXPECT_EQ(queued(), 5);
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM005.nva")) << "still waiting";
    held.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return queued() == 0 && drive.exists("NV/suite1/emems/EMEM010.nva"); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return manager->getSlot(11).loaded.load(); }));
    EXPECT_TRUE(manager->stopTasks());
    out.text();
    for (const char* name : {"EMEM005.nva", "EMEM006.nva", "EMEM010.nva"})
        EXPECT_TRUE(drive.exists(std::string("NV/suite1/emems/") + name)) << name;
}

}  // namespace
