/*
 * Runs CFileOpsManager against a temporary drive and a recording owner, from file names and copy
 * selection through streaming, change polls and start-up to threads, status, messages and the
 * console page. FixtureOwner splits deliveries in two: a message with a document is streamed to a
 * real master or noted with the global settings of that moment, and one without is kept and may be
 * answered by the test. StatusManager replaces the measured memory and disk status, which decides
 * the jobs that may run. Jobs are queued and run one by one on the test's thread, or made current
 * and processed directly; the thread tests start the manager's task or threads of their own.
 * Register target, load mode and report facility are globals, so tests that change them put them
 * back.
 */
#include "stillstore/FileOpsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <streambuf>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/ReportFacility.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIListData.h"
#include "frame/runtime/MenuTree.h"
#include "api/cpi/ListChange.h"
#include "platform/fileapi.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The resource manager as the manager sees it: what it was sent. A
// streaming message (it carries a document) is answered as set up and
// recorded with the job's settings the owner reads during delivery.
class FixtureOwner : public CFileOpsOwner {
public:
    // The last two fields are copies of gRegisterTarget and gNVLoadMode. They have to be taken
    // during delivery, because the next job sets the globals anew.
    struct Seen {
        uint32_t opType;
        uint32_t target;
        uint32_t qualifier;
        uint32_t argType;
        int16_t cpid;
        uint8_t routeLocal;
        uint32_t logicalSender;
        uint16_t reg;
        int loadMode;
    };
    // The lock is held throughout, also while answer or master runs. The mutex is not recursive,
    // so an answer must not come back into deliver or postStatusMessage.
    uint32_t deliver(CFrameMsg& msg) override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (msg.mXmlElement == nullptr) {
            // The queue question gets its reply in word 0 before answer is called, so a test's
            // function may still overrule it. Left alone, queuesEmpty being true lets the poll go
            // on.
            const bool queueQuery = msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 2;
            // The hubs' file queues, as a test sets them, unless it answers.
            if (queueQuery) msg.mArg[0] = queuesEmpty ? 1 : 0;
            // The queue question is left out of the events; otherwise a poll would add entries
            // among the run signals and releases that the start-up test compares exactly.
            if (msg.mOpType == kIOCOpTypeOpActionCustom && !queueQuery)
                events.push_back("action " + std::to_string(msg.mCustomAction));
            // The copy is kept before answer runs, so sent shows the question and not the reply.
            // The poll test reads the register numbers from word 1 of these copies.
            sent.push_back(msg);
            return answer ? answer(msg) : uint32_t(kIOCSuccess);
        }
        events.push_back("op " + std::to_string(msg.mOpType) + " " + std::to_string(msg.mTargetDID.getIDValue()));
        // With a master set, its own result and status count; result, streamError and seen are
        // bypassed.
        if (master != nullptr) return master->deliver(msg);
        seen.push_back({msg.mOpType, msg.mTargetDID.getIDValue(), msg.mArg[0], msg.mArgType, msg.mCPID,
                        msg.mRouteLocal, msg.mLogicalSenderDID.getIDValue(), gRegisterTarget.mRegister,
                        gNVLoadMode});
        // A handler can report a streaming fault although the delivery itself succeeded.
        // streamError plays the first and result the second, so a test can fail either one alone.
        msg.mHandlerStatus = streamError;
        return result;
    }
    void releaseConnectionSemaphore() override {
        ++releases;
        events.push_back("release");
    }
    bool isIOCReady() const override { return iocReady; }
    // Joins the four arguments with bars, so that one string comparison covers them all: "2|NV RAM
    // has been drained.|32767|0" is target 2, the text, 32767 seconds and mode 0.
    void postStatusMessage(int target, const std::string& text, int16_t seconds, int mode) override {
        std::lock_guard<std::mutex> lock(mMutex);
        posted.push_back(std::to_string(target) + "|" + text + "|" + std::to_string(seconds) + "|" +
                         std::to_string(mode));
    }
    std::vector<CFrameMsg> sent;
    // The run signal, the releases and the streamed loads, in their order.
    std::vector<std::string> events;
    std::vector<std::string> posted;
    std::vector<Seen> seen;
    // When set, answers the messages without a document (under the lock).
    std::function<uint32_t(CFrameMsg&)> answer;
    // When set, the streaming goes to this master as in the tree.
    CFrFeatureMasterEMem* master = nullptr;
    uint32_t result = kIOCSuccess;
    uint16_t streamError = 0;
    bool queuesEmpty = true;
    int releases = 0;
    bool iocReady = true;

private:
    std::mutex mMutex;
};

// A manager whose memory and disk status a test chooses.
class StatusManager : public CFileOpsManager {
public:
    using CFileOpsManager::CFileOpsManager;
    // Consulted when a job is chosen and again when a save is processed. A test can therefore
    // permit the selection and then refuse the write.
    int16_t checkMemoryAndDisk() override { return status; }
    int16_t status = kAnyOperationPermitted;
};

// An E-MEM register NV document, as a save writes it.
void writeEMemDocument(const char* path) {
    // nvSaveXmlDocument is given only a path: the document it writes is the one this object sets
    // up, so the object must live until the save has returned. The 2 is the file kind of E-MEM
    // registers.
    CNVFile file(2);
    ASSERT_TRUE(nvSaveXmlDocument(path));
}

// Gives each test a fresh drive, owner and manager. The manager is declared after the two it uses,
// and TearDown ends it explicitly before they go.
class FileOpsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        auto made = std::make_unique<StatusManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        // The raw pointer is taken before ownership moves to manager. It gives access to status,
        // which the base class lacks, and is valid only as long as manager holds the object.
        statusManager = made.get();
        manager = std::move(made);
    }
    void TearDown() override {
        manager.reset();
        // Streaming a job sets this global, and it would otherwise carry over into the next test.
        gNVLoadMode = 0;
    }
    // Ages a host file: a larger age is older.
    void age(const std::string& relative, int seconds) {
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(drive.host(relative), now - std::chrono::seconds(seconds));
    }
    // Queues a job straight into the panel and NV save list.
    void queueJob(uint32_t kind, uint32_t action, uint32_t fileId, const std::string& path) {
        // The target is suite 1's E-MEM master whatever the kind. File id 0 makes the job one for
        // an operator's file, any other id one for that NV slot.
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = action;
        job.setFileId(fileId);
        job.setTarget(CFrFeatureMasterEMem::masterDID(0).getIDValue());
        job.setText(path.c_str());
        CListGuard guard(manager->getJobs());
        // Inserting at 0 puts the job behind those already queued: after a.zvr and b.zvr the
        // selection test finds a.zvr in front. The guard is held because the manager's tasks use
        // the same list.
        ASSERT_NE(manager->getJobs().insert(0, &job), nullptr);
    }
    // Counts the jobs that were taken, failed ones included. A failed NV load queues the slot's
    // other copy, so one addLoadJob can give 2.
    int runAll() {
        int jobs = 0;
        while (manager->processNextJob()) ++jobs;
        return jobs;
    }

    testsupport::TempDrive drive;
    FixtureOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
    StatusManager* statusManager = nullptr;
};

// Checks the static name builders first, then the numbering of file ids in both directions. The id
// ranges follow one another without gaps between suites, so a number beyond its range has to be
// refused rather than added on.
TEST(FileOpsNames, BuildersDirectoriesAndFileIds) {
    struct NameCase {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so each row carries its own
        // call. The builders change the path in place, which is why each lambda starts from a
        // local string and returns it.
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
    // Three digits are a minimum, so 5 gives EMEM005 and 1000 gives EMEM1000. Number 1001 is the
    // working buffer: it names no register file but gives the path itself the ending .zvd. Macro
    // files count from 1, so macro 0 is macro001, and 999, which would need a fourth digit, leaves
    // the path alone.
    for (const NameCase& c : names) EXPECT_EQ(c.make(), c.expected) << c.what;

    // A file id is the first id of the kind and suite plus the register number. Kind 5 starts at
    // 4063 with 100 registers a suite, so suite 2's register 99 is 4063 + 100 + 99 = 4262. Kind 2
    // in suite 1 starts at 1, so a number of 1000 would give 1001, the first register of suite 2;
    // it gives 0 instead. Number 1001 stands apart, with a slot of its own in each suite.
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
    // A plain pointer lets the manager be built inside the quiet block and used after it, so the
    // constructor's output stays out of the captures below. It is deleted at the end of the test.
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
        // An id of 0 means no file, so there is nothing to turn back into a register.
        if (id == 0) continue;
        // Both outputs start with values the row does not expect, so a call that returns true
        // without setting them is noticed.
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
    // The scan for changed slots starts here and not at 0. This is why the poll test below sees
    // slot 4052 saved before slot 6.
    EXPECT_EQ(manager->getNextSlot(), 4030);
    delete manager;
}

// The copy read and the copy written, and what the save's choice moved.
TEST_F(FileOpsManagerTest, CopySelection) {
    const std::string f = "NV/suite1/emems/EMEM005.nva";
    const std::string s = "NV/suite1/emems/EMEM005.nvb";
    const std::string t = "NV/suite1/emems/EMEM005.nvt";
    const FileSlot& slot = manager->getSlot(6);
    // A load takes the newer copy and a save goes where the older or missing one is. With ages 10
    // and 20 the first is read, and the second is moved to the .nvt name before it is written
    // anew. On a tie the second counts as newer. A temporary file already present is not replaced,
    // and the older copy then stays in place.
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
        // The file's name is also its contents, so a later read tells which file is really there,
        // even after a rename.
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
        // The load is asked first because it moves nothing. The save's choice may set the older
        // copy aside, after which only one copy would be left to choose from.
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

// Drains with single groups and with all bits set. Seeds with group 0 must outlast even 0xFFFF:
// the temporary file, the nodes, User3Prf and a macro file with an operator's ending.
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
        // All seeds are written again for each mask, since the drain before removed some of them.
        for (const Seed& seed : seeds) drive.write(seed.name, "x");
        // The request only notes the mask. The files go when the next job is processed, so the
        // drain must still read as not done right after the request.
        manager->requestNVDrain(mask);
        EXPECT_FALSE(manager->isDrainDone());
        StdoutCapture out;
        EXPECT_TRUE(manager->processNextJob());
        EXPECT_EQ(out.sofar(), "NV RAM has been drained.\n");
        // Once: no job and nothing to call again for afterwards.
        EXPECT_FALSE(manager->processNextJob());
        EXPECT_EQ(out.text(), "NV RAM has been drained.\n");
        EXPECT_TRUE(manager->isDrainDone());
        // A seed survives when it shares no bit with the mask. For 256 the fourth user profile and
        // both .nva macro files go, as 256 & 256 is not 0, while the E-MEM files stay, as 16 & 256
        // is 0.
        for (const Seed& seed : seeds) EXPECT_EQ(drive.exists(seed.name), (seed.groups & mask) == 0) << seed.name;
    }
    // One text for each of the four masks, although processNextJob was called twice each time.
    EXPECT_EQ(owner.posted, std::vector<std::string>(4, "2|NV RAM has been drained.|32767|0"));
}

// A copy that does not load goes aside (replacing an older reject of its
// name) and the other copy is read; an operator's own file stays.
TEST_F(FileOpsManagerTest, FailedLoads) {
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    // A real master does the streaming here, so the good copy is loaded by the code that loads it
    // in the running tree and not just reported as loaded.
    owner.master = &master;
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
        // The turn before left the slot loaded, and a queued job whose slot is already loaded is
        // dropped without running.
        slot.loaded.store(false);
        drive.write("DUMP/XFiles/EMEM005.nva", "an older reject");
        drive.write("NV/suite1/emems/EMEM005.nva", c.newer);
        writeEMemDocument("C:\\NV\\suite1\\emems\\EMEM005.nvb");
        // Making the good copy 60 seconds older forces the bad first copy to be tried first.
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
    // Slot 7 is E-MEM 6. With no copy left after two failures the slot must still count as loaded,
    // or the start-up would wait for it without end.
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
    // File id 0 marks an operator's file. It has no second copy, so a single job runs, and its
    // failure must not move the file to the reject folder.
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
    // The facility is a local object, so the global has to be put back before the test returns.
    // The checks in between are EXPECTs, which do not leave the test early and skip that step.
    CReportFacility* const saved = gVGAReportFacility;
    gVGAReportFacility = &facility;
    manager->getSwitcherFullyOperationalParam().set(true);
    drive.write("NV/suite1/emems/EMEM005.nva", "kept");
    // Slot 6 makes this an NV file, so a job that is finished as failed has its path moved to the
    // reject folder even though nothing was read from it.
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

// The background save's poll asks, once the hubs hold no panel request, in
// order: the E-MEM registers of suite 1, the E-DPM registers of the suite
// that holds them (the first without a resource manager), suite 2's E-MEM
// registers, both suites' source rules, the caches, both working buffers,
// the R-MEM and cue registers, the source memories, the system
// configuration, the panel and suite profiles, the aux buses' source
// memories (custom action 120), the remote aux panels and the still-store
// inputs (custom action 10), each register with its slot's number; the user
// profiles and the E-DPM working buffers are asked nothing. A
// changed owner's slot is marked; a changed register that is now empty
// loses both copies instead; an undelivered answer marks nothing, nor does
// a remote aux panel the configuration places on no surface. The marked
// slots are saved in cyclic order from the scan cursor.
TEST_F(FileOpsManagerTest, ChangedOwnersMarkTheirSlots) {
    const uint32_t master1 = manager->getSlot(1).owner;
    const uint32_t master2 = manager->getSlot(1001).owner;
    const uint32_t keyer = manager->getSlot(4001).owner;
    // Builds the identifier by hand: the device kind in the top byte and the panel number shifted
    // left by 4, so panel 3 ends in 0x30.
    const auto remAux = [](uint32_t panel) { return (uint32_t(kDIDRemAuxPnl) << 24) | (panel << 4); };
    // Each row is one owner that says it has changed. A question matches by operation, target and
    // the number in word 1; result is what the delivery returns along with the answer, so a row
    // can say "changed" and still fail.
    const struct Changed {
        uint32_t op, target, number, result;
    } changed[] = {
        {10, master1, 5, kIOCSuccess},            // slot 6
        {10, master1, 7, kIOCSuccess},            // slot 8, empty
        {10, master1, 8, kIOCTargetNotResolved},  // slot 9, not delivered
        {11, master1, 3, kIOCSuccess},            // slot 2004
        {10, master2, 9, kIOCSuccess},            // slot 1010
        {10, master1, 1001, kIOCSuccess},         // slot 4052
        {10, keyer, 0, kIOCSuccess},              // slot 4001
        {10, manager->getSlot(6264).owner, 0, kIOCSuccess},  // suite 2's profile
        {10, manager->getSlot(6271).owner, 0, kIOCSuccess},  // the third panel's profile
        {10, remAux(3), 0, kIOCSuccess},          // on no surface
        {9, manager->getSlot(4056).owner, 0, kIOCSuccess},
        {9, manager->getSlot(4058).owner, 0, kIOCFail},
    };
    owner.answer = [&](CFrameMsg& msg) -> uint32_t {
        if (msg.mOpType == 36) {
            // The working buffer reads empty too: it is saved all the same.
            msg.mArg[1] = msg.mTargetDID.getIDValue() == master1 && (msg.mArg[0] == 7 || msg.mArg[0] == 1001);
            return kIOCSuccess;
        }
        if (msg.mOpType == kIOCOpTypeGetParamObject) return kIOCFail;
        // A question that matches no row returns success with word 0 as it was sent, which the
        // poll reads as no change.
        for (const Changed& c : changed) {
            if (msg.mOpType == c.op && msg.mTargetDID.getIDValue() == c.target && msg.mArg[1] == c.number) {
                msg.mArg[0] = 1;
                return c.result;
            }
        }
        return kIOCSuccess;
    };
    // EMEM007 is slot 8, the register that is changed and empty. Both copies are seeded so that
    // the check can tell whether only one of them was removed.
    drive.write("NV/suite1/emems/EMEM007.nva", "<x/>");
    drive.write("NV/suite1/emems/EMEM007.nvb", "<x/>");
    drive.write("NV/suite1/srcmem/EMemCwb.nva", "<x/>");
    {
        StdoutCapture out;
        manager->updateNVFlags();
        // A question that was not delivered leaves no line on the console during the poll.
        EXPECT_EQ(out.text(), "");
    }

    std::vector<uint16_t> dirty;
    for (uint16_t id = 0; id <= CFileOpsManager::kLastFileId; ++id)
        if (manager->getSlot(id).dirty.load()) dirty.push_back(id);
    // The slots follow from the table: E-MEM 5 is 1 + 5 = 6, suite 2's register 9 is 1001 + 9 =
    // 1010 and E-DPM 3 is 2001 + 3 = 2004. Missing are 8, which was emptied, and 9 and 4058, whose
    // answers were not delivered.
    EXPECT_EQ(dirty, (std::vector<uint16_t>{6, 1010, 2004, 4001, 4052, 4056, 6264, 6271}));
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM007.nva"));
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM007.nvb"));
    EXPECT_TRUE(drive.exists("NV/suite1/srcmem/EMemCwb.nva"));

    // Runs of one operation to one owner, in order.
    struct Run {
        uint32_t op, target, count;
        bool operator==(const Run& o) const { return op == o.op && target == o.target && count == o.count; }
    };
    // Several thousand questions are folded into runs, so the order can be compared by a short
    // list. A run ends when either the operation or the target changes.
    std::vector<Run> runs;
    std::vector<uint32_t> numbers;
    for (const CFrameMsg& m : owner.sent) {
        // Only the change questions count. The empty question (36) and the custom actions come in
        // between and would split the runs.
        if (m.mOpType != 10 && m.mOpType != 11) continue;
        numbers.push_back(m.mArg[1]);
        if (!runs.empty() && runs.back().op == m.mOpType && runs.back().target == m.mTargetDID.getIDValue()) {
            ++runs.back().count;
        } else {
            runs.push_back({m.mOpType, m.mTargetDID.getIDValue(), 1});
        }
    }
    const uint32_t rules = CDeviceID(kDIDSourceRules, 0, 0).getIDValue();
    // Consecutive questions to one owner make one run; an owner that is no
    // device (all-ones) is not asked.
    std::vector<Run> expected;
    // Merges neighbours by the same rule as the loop above, since slots listed apart may share an
    // owner. Without that, the two source rules slots would give two runs of 1 instead of one run
    // of 2.
    const auto ask = [&](uint32_t op, uint32_t target, uint32_t count) {
        if (target == 0xFFFFFFFFu) return;
        if (!expected.empty() && expected.back().op == op && expected.back().target == target) {
            expected.back().count += count;
        } else {
            expected.push_back({op, target, count});
        }
    };
    const auto slots = [&](uint16_t first, uint16_t last, uint32_t op) {
        for (uint16_t id = first; id <= last; ++id) ask(op, manager->getSlot(id).owner, 1);
    };
    slots(1, 1000, 10);
    slots(2001, 3000, 11);
    slots(1001, 2000, 10);
    slots(6273, 6276, 10);
    slots(4052, 4052, 10);
    slots(4054, 4054, 10);
    slots(4063, 4262, 10);
    slots(4263, 6262, 10);
    slots(4001, 4050, 10);
    slots(4060, 4060, 10);
    slots(6269, 6272, 10);
    slots(6263, 6264, 10);
    for (uint32_t panel = 0; panel < 40; ++panel) ask(10, remAux(panel), 1);
    // The expected list takes its targets from the slots themselves, so a wrong owner in a slot
    // would agree with itself. These three entries are therefore checked against identifiers built
    // independently: entries 0 to 2 are the three register blocks of 1000, then come the rules and
    // the two caches.
    EXPECT_TRUE(expected[3] == (Run{10, rules, 2}));
    EXPECT_TRUE(expected[4] == (Run{10, CDeviceID(kDIDCacheManager, 0, 0).getIDValue(), 1})) << "suite 1's cache";
    EXPECT_TRUE(expected[5] == (Run{10, CDeviceID(kDIDCacheManager, 0, 1).getIDValue(), 1})) << "suite 2's cache";
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i] == expected[i]) << i << ": " << runs[i].op << " " << std::hex << runs[i].target << std::dec
                                            << " x" << runs[i].count;
    // Runs count the questions but do not show which register each one asked for. The first 3000
    // numbers must be 0 to 999 three times: question 1007, counted from 0, asks for register 7 of
    // the second block.
    for (size_t n = 0; n < 3000; ++n) ASSERT_EQ(numbers[n], n % 1000) << n;
    // Both suites' source rules share one identifier: each is asked as
    // from its suite's surface; the suite profiles by their own.
    std::vector<int> surfaces;
    for (const CFrameMsg& m : owner.sent)
        if (m.mOpType == 10 && (m.mTargetDID.getIDValue() == rules || m.mTargetDID.getKind() == kDIDSuiteSurfaceCtlPoint))
            surfaces.push_back(m.mRouteLocal ? -1 : m.mCPID);
    EXPECT_EQ(surfaces, (std::vector<int>{2, 4, -1, -1}));
    // The custom actions: the queue question first, the aux buses' (suite
    // 2's as from surface 4), the still-store inputs'.
    std::vector<std::string> actions;
    for (const CFrameMsg& m : owner.sent)
        if (m.mOpType == kIOCOpTypeOpActionCustom)
            actions.push_back(std::to_string(m.mCustomAction) + "@" + std::to_string(m.mRouteLocal ? -1 : m.mCPID));
    std::vector<std::string> wanted = {"2@-1", "120@-1", "120@4"};
    // Each still-store input by its store number and input 1.
    for (uint16_t id = 4057; id <= 4059; ++id) {
        // The store number comes from the slot: 4057 - 4056 = 1, up to 3 for slot 4059.
        EXPECT_EQ(manager->getSlot(id).owner,
                  CDeviceID::makeStillStoreInputID(CDeviceID(kDIDStillStore, uint32_t(id - 4056)), 1).getIDValue());
        wanted.push_back("10@-1");
    }
    EXPECT_EQ(actions, wanted);
    EXPECT_EQ(owner.sent.front().mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 7, 0, 0).getIDValue());

    std::vector<uint32_t> saved;
    // Each call queues one marked slot and the loop ends when none is left. The jobs are only
    // queued and not run, so the list below shows the order of choice.
    while (manager->queueNextDirtySave(kSavePermitted)) {
    }
    for (CListItem* item = manager->getJobs().first(); item; item = manager->getJobs().next(item))
        saved.push_back(dynamic_cast<CFileOpsJob*>(item)->getFileId());
    // The scan starts at 4030, goes up to the last id and then wraps to the lowest: 4052, 4056,
    // 6264 and 6271 come first, then 6, 1010, 2004 and 4001. Slot 4001 comes last because it lies
    // just below the start.
    EXPECT_EQ(saved, (std::vector<uint32_t>{4052, 4056, 6264, 6271, 6, 1010, 2004, 4001}));
    StdoutCapture out;
    manager->setDirtyFile(-1);
    // One past the last id, 6281. The check below shows that the number is refused and not cut
    // down to the last slot.
    manager->setDirtyFile(6282);
    EXPECT_EQ(out.text(), "Error CFileOpsManager::setDirtyFile. id = -1\nError CFileOpsManager::setDirtyFile. id = 6282\n");
    EXPECT_FALSE(manager->getSlot(6281).dirty.load());
}

// The job selection looks for the first job that the status permits and not simply at the front
// one, so a save is not held up by a load that must wait for memory.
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
    // Asking is not without effect: the permitted job is moved to the front of the list, ahead of
    // the load that was queued earlier.
    EXPECT_TRUE(manager->frontPermittedJob(kSavePermitted));
    EXPECT_EQ(front(), "C:\\User\\b.zvr") << "the save moved to the front";
    manager->selectNextJob(kSavePermitted);
    EXPECT_TRUE(manager->hasCurrentJob());
    EXPECT_EQ(manager->getCurrentJob().getText(), "C:\\User\\b.zvr");
    EXPECT_EQ(manager->getCurrentJob().getState(), 1u);
    manager->finishJob(true);
    EXPECT_FALSE(manager->hasCurrentJob());
    // With saves only, the remaining load is neither run nor dropped; the count of 1 below shows
    // that it waits in the list.
    manager->selectNextJob(kSavePermitted);
    EXPECT_FALSE(manager->hasCurrentJob()) << "only a load is left";
    EXPECT_EQ(manager->getJobs().count(), 1);
}

// The free space is 64 bits wide and the published parameter 32. A plain cast would turn
// 4294967296 (2 to the 32nd) into 0 and 5368709120 into 1073741824, so a large disk would look
// full or small; the value stops at 0xFFFFFFFF instead.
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
        // The free space is published by the constructor, so the manager has to be built while
        // this row's setting is in force.
        StdoutCapture quiet;
        CFileOpsManager manager(CDeviceID(kDIDSystem, 5), CFrameID(), nullptr);
        EXPECT_EQ(manager.getFrameCDriveFreeSpace().get(), c.published);
    }
}

// Creating or entering a folder must leave the process's current directory at the root, whether it
// succeeds or not, because relative paths used afterwards depend on it.
TEST_F(FileOpsManagerTest, FoldersEndAtTheRoot) {
    drive.write("User/file", "x");
    for (const char* path : {"C:\\User\\deep\\er\\folder", "C:\\user", "C:\\User\\file", "C:\\User\\file\\below"}) {
        SCOPED_TRACE(path);
        // The two paths that contain "file" run into the seeded file. For them the result of the
        // creation is not looked at; what counts is that the folder cannot be entered and the file
        // is unharmed.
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
    // Despite its name the call deletes the files that lie directly in the folder; subfolders and
    // their contents stay.
    CFileOpsManager::loadDirectory("C:\\WRKMCRO");
    EXPECT_FALSE(drive.exists("WRKMCRO/one.zvg"));
    EXPECT_FALSE(drive.exists("WRKMCRO/two.zvg"));
    EXPECT_TRUE(drive.exists("WRKMCRO/keep/three.zvg")) << "only the folder's own files";
    // There is nothing to compare here: a folder that does not exist must simply be passed over.
    CFileOpsManager::loadDirectory("C:\\Missing");
    // A reject whose path holds no folder stays where it is.
    StdoutCapture out;
    EXPECT_FALSE(CFileOpsManager::moveToRejectFolder("loose.nva"));
    EXPECT_NE(out.text().find("no file name"), std::string::npos);
}

// Both texts go to the same device as custom actions and differ in their address: the progress
// text carries a surface and no sender, the device status a sender and no surface. The two numbers
// travel in words 1 and 2, and the extreme values show that they arrive uncut.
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
// The system configuration's answer marks SysConfg.nv on a change and on
// every fourteenth answered query in a row without one, Nodes.nv on a
// change of the nodes; an unanswered query counts for nothing.
TEST_F(FileOpsManagerTest, SystemConfigurationAnswerMarksItsTwoFiles) {
    const uint32_t config = CDeviceID(kDIDSystemConfig, 0, 0).getIDValue();
    // One variable is shared by the owner's function and poll: poll fills it before asking, so
    // each call decides the answer to its own question.
    struct Answer {
        uint32_t result, changed, nodes;
    } next{};
    owner.answer = [&](CFrameMsg& msg) -> uint32_t {
        if (msg.mOpType != 10 || msg.mTargetDID.getIDValue() != config) return kIOCSuccess;
        msg.mArg[0] = next.changed;
        msg.mArg[1] = next.nodes;
        return next.result;
    };
    const auto poll = [&](Answer answer) {
        next = answer;
        // Both marks are cleared first, so the pair returned shows only what this one question
        // marked.
        manager->getSlot(4060).dirty.store(false);
        manager->getSlot(6281).dirty.store(false);
        manager->pollSystemConfig();
        return std::make_pair(manager->getSlot(4060).dirty.load(), manager->getSlot(6281).dirty.load());
    };
    const auto none = std::make_pair(false, false);
    EXPECT_EQ(poll({kIOCSuccess, 1, 0}), std::make_pair(true, false));
    // Thirteen quiet answers, one short of the mark. Were the undelivered question that follows
    // counted, it would be the fourteenth and would mark the file at once. The next answered one
    // does so, and as it also reports changed nodes, both files are marked together.
    for (int i = 1; i < 14; ++i) EXPECT_EQ(poll({kIOCSuccess, 0, 0}), none) << i;
    EXPECT_EQ(poll({kIOCTargetNotResolved, 0, 0}), none) << "not answered: not counted";
    EXPECT_EQ(poll({kIOCSuccess, 0, 1}), std::make_pair(true, true)) << "the fourteenth quiet answer";
    EXPECT_EQ(poll({kIOCSuccess, 0, 0}), none) << "the count starts again";
}

// The same fixture under a name of its own, so that a gtest filter can pick out the tests that use
// several threads.
class FileOpsThreads : public FileOpsManagerTest {};

TEST_F(FileOpsThreads, QueueDuringASave) {
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    manager->getSwitcherFullyOperationalParam().set(true);
    std::unique_ptr<CNVFile> held(new CNVFile(2));  // the save waits for the document
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\NV\\suite1\\emems"));
    StdoutCapture out;
    ASSERT_TRUE(manager->startFileOpsLoop());
    ASSERT_TRUE(manager->addSaveJob(6, true));
    manager->getFileOpsTask()->wake();
    // The count is read under the list's guard, since the task takes jobs from the list at the
    // same time.
    const auto queued = [&] {
        CListGuard guard(manager->getJobs());
        return manager->getJobs().count();
    };
    // Waiting for the empty list makes sure the task is inside the save before more is queued.
    // Otherwise the count of 5 below could be 6.
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued() == 0; })) << "the task took the save";
    // These calls have to return while the save is still held. If queueing waited for the running
    // save, the test would stop here, because the document is released only further down.
    for (uint16_t id = 7; id < 12; ++id) EXPECT_TRUE(manager->addSaveJob(id, true));
    EXPECT_EQ(queued(), 5);
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM005.nva")) << "still waiting";
    held.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return queued() == 0 && drive.exists("NV/suite1/emems/EMEM010.nva"); }));
    // Slot 11 is EMEM010, the last one queued. The file can appear before its job is finished, so
    // the slot's mark is awaited as well before the task is stopped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return manager->getSlot(11).loaded.load(); }));
    EXPECT_TRUE(manager->stopTasks());
    out.text();
    for (const char* name : {"EMEM005.nva", "EMEM006.nva", "EMEM010.nva"})
        EXPECT_TRUE(drive.exists(std::string("NV/suite1/emems/") + name)) << name;
}

// One job, one message: its operation by kind and file id, the sender rule,
// the qualifier, the file register and the user-file flag the owner sees.
TEST_F(FileOpsManagerTest, StreamingMessageByKindAndFileId) {
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\T"));
    constexpr int16_t kLocal = -1;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // A number that no row expects from a register. A job that does not set the register target
    // leaves it at 444, which is how the table tells untouched from set to 0.
    constexpr uint16_t kUntouched = 444;
    // File id 0 means an operator's file with operations 14 and 15, or 30 and 31 for E-DPM; an NV
    // slot uses 12 and 13, or 32 and 33. A save sets the register in each row here, while loads of
    // kinds without registers leave it alone. Register 1010 becomes 999 but 1023 passes unchanged.
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t fileId;
        uint32_t number;
        bool save;
        uint32_t op;
        int16_t cpid;  // kLocal: route local
        uint16_t reg;
        int loadMode;
    } const cases[] = {
        {"user E-MEM save", 2, 0, 7, true, 14, kLocal, 7, 1},
        {"NV E-MEM load", 2, 6, 5, false, 13, kLocal, 5, 0},
        {"NV E-MEM save", 2, 6, 5, true, 12, kLocal, 5, 0},
        {"user E-MEM load", 2, 0, 5, false, 15, kLocal, 5, 1},
        {"register 1010 as 999", 2, 0, 1010, false, 15, kLocal, 999, 1},
        {"register 1023 stays", 2, 0, 1023, false, 15, kLocal, 1023, 1},
        {"user E-DPM save", 17, 0, 3, true, 30, kLocal, 3, 1},
        {"user E-DPM load", 17, 0, 3, false, 31, kLocal, 3, 1},
        {"NV E-DPM save", 17, 2004, 3, true, 32, kLocal, 3, 0},
        {"NV E-DPM load", 17, 2004, 3, false, 33, kLocal, 3, 0},
        {"R-MEM load names its register", 5, 4064, 1, false, 13, kLocal, 1, 0},
        {"cue load names its register", 15, 4264, 1, false, 13, kLocal, 1, 0},
        {"suite 2 aux source memory", 4, 4056, 0, true, 12, 4, 0, 0},
        {"suite 2 preferences by name", 3, 6264, 0, false, 13, kLocal, kUntouched, 0},
        {"suite 1 source rules", 16, 6273, 0, false, 13, 2, kUntouched, 0},
        {"suite 2 source rules", 16, 6274, 0, true, 12, 4, 0, 0},
        {"suite 1 preferences", 3, 6263, 0, true, 12, kLocal, 0, 0},
        {"user source rules", 16, 0, 0, false, 15, 3, kUntouched, 1},
        {"user suite profile names its own suite's", 3, 0, 0, true, 14, kLocal, 0, 1},
        {"user event list", 6, 0, 0, false, 15, 3, kUntouched, 1},
        {"user profile is local", 1, 0, 0, false, 15, kLocal, kUntouched, 1},
        {"nodes", 8, 6281, 0, false, 13, kLocal, kUntouched, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "C:\\T\\job.nva";
        // A load needs a readable document of its own kind, so one is written first. The save rows
        // write the file themselves.
        if (!c.save) {
            CNVFile file(int(c.kind));
            ASSERT_TRUE(nvSaveXmlDocument(path.c_str()));
        }
        CFileOpsJob job;
        job.mFileKind = c.kind;
        job.mAction = c.save ? kFileActionSave : kFileActionLoad;
        job.setFileId(c.fileId);
        job.mValueB = c.number;
        job.mValueF = 0x35000001u;
        // Only some kinds are sent as from a surface. User source rules and event lists use this
        // 3; NV source rules use 2 or 4 by their suite and ignore it, and the rest are routed
        // locally.
        job.mValueG = 3;      // the surface
        job.mValueH = 32768;  // the message qualifier
        job.setText(path.c_str());
        manager->setCurrentJob(job);
        gRegisterTarget.set(kUntouched, 0, 0);
        // Starts from the opposite of the expected mode, so a job that forgets to set it fails the
        // comparison below.
        gNVLoadMode = 1 - c.loadMode;
        owner.seen.clear();
        StdoutCapture out;
        EXPECT_TRUE(c.save ? manager->processFileSave() : manager->processFileLoad()) << out.text();
        ASSERT_EQ(owner.seen.size(), 1u);
        const FixtureOwner::Seen& m = owner.seen[0];
        EXPECT_EQ(m.opType, c.op);
        EXPECT_EQ(m.target, 0x35000001u);
        EXPECT_EQ(m.qualifier, 32768u);
        EXPECT_EQ(m.argType, 1u);
        EXPECT_EQ(m.cpid, c.cpid);
        EXPECT_EQ(m.routeLocal, c.cpid == kLocal ? 1 : 0);
        // The logical sender is checked only for messages sent as from a surface, where it must be
        // all-ones.
        if (c.cpid != kLocal) {
            EXPECT_EQ(m.logicalSender, kNone);
        }
        EXPECT_EQ(m.reg, c.reg);
        EXPECT_EQ(m.loadMode, c.loadMode);
    }
    // Puts the global back to its default for the tests that follow.
    gRegisterTarget = CRegisterTarget();
}

// A failed NV save writes nothing: the newer copy stays byte-identical and
// the older one stays aside; only a written save removes it.
TEST_F(FileOpsManagerTest, FailedSavesKeepTheStoredCopies) {
    const std::string f = "NV/suite1/emems/EMEM005.nva";
    const std::string s = "NV/suite1/emems/EMEM005.nvb";
    const std::string t = "NV/suite1/emems/EMEM005.nvt";
    struct Case {
        const char* what;
        uint32_t result;
        uint16_t streamError;
        int16_t status;
        const char* line;
        bool saved;
    } const cases[] = {
        {"stream error", kIOCSuccess, 1, kAnyOperationPermitted,
         "Error CFileOpsManager::streamDataForSave data streaming error, DeviceID = 35000001\n", false},
        {"IOC error", kIOCTargetNotResolved, 0, kAnyOperationPermitted,
         "Error CFileOpsManager::streamDataForSave IOC error = ", false},
        {"disk refuses saves", kIOCSuccess, 0, kLoadPermitted, "", false},
        {"written", kIOCSuccess, 0, kAnyOperationPermitted, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : {f, s, t}) std::filesystem::remove(drive.host(name));
        drive.write(f, "newer");
        drive.write(s, "older");
        // The first copy is now the newer one, so the save has to go to the second, whose old
        // contents are worth keeping until the write is complete.
        age(s, 60);
        owner.result = c.result;
        owner.streamError = c.streamError;
        // The selection must be permitted in each row, or there would be no job to fail. The row's
        // own status is set only afterwards, just before the file is processed.
        statusManager->status = kAnyOperationPermitted;
        manager->getSwitcherFullyOperationalParam().set(true);
        ASSERT_TRUE(manager->addSaveJob(6, false));
        manager->selectNextJob(kAnyOperationPermitted);
        ASSERT_TRUE(manager->hasCurrentJob());
        EXPECT_EQ(drive.read(t), "older") << "set aside while the job waits";
        statusManager->status = c.status;
        StdoutCapture out;
        const bool saved = manager->processFileSave();
        EXPECT_EQ(saved, c.saved);
        const std::string text = out.text();
        if (*c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        manager->finishJob(saved);
        // The first copy is untouched in all four rows. After a failure the second copy is missing
        // and its contents are under the temporary name; after a written save the second copy is
        // back and the temporary name is gone.
        EXPECT_EQ(drive.read(f), "newer");
        EXPECT_EQ(drive.exists(t), !c.saved);
        if (!c.saved) {
            EXPECT_EQ(drive.read(t), "older");
        }
        EXPECT_EQ(drive.exists(s), c.saved);
    }
}

// Kinds without streaming, a missing copy and the nodes' release.
TEST_F(FileOpsManagerTest, UnsupportedKindsMissingFilesAndTheNodesRelease) {
    // Makes a job current and processes it directly, returning its result and handing back the
    // console text. No target is set, as the cases here check texts, results and releases and not
    // the address.
    const auto run = [&](uint32_t kind, uint32_t fileId, bool save, const std::string& path, std::string& text) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = save ? kFileActionSave : kFileActionLoad;
        job.setFileId(fileId);
        job.setText(path.c_str());
        manager->setCurrentJob(job);
        StdoutCapture out;
        const bool done = save ? manager->processFileSave() : manager->processFileLoad();
        text = out.text();
        return done;
    };
    std::string text;
    // The user transitions and remote aux assignments are walked over their
    // owners (FileOpsSourceMemoryTest).
    for (uint32_t kind : {12u, 40u}) {
        SCOPED_TRACE(kind);
        // The two directions differ for an unsupported kind: the save prints its line but counts
        // as done, while the load prints its line and fails.
        EXPECT_TRUE(run(kind, 0, true, "C:\\User\\x", text));
        EXPECT_EQ(text, "ERROR: CFileOpsManager::processFileSave()  VFile filetype not supported\n");
        EXPECT_FALSE(run(kind, 0, false, "C:\\User\\x", text));
        EXPECT_EQ(text, "Error: CFileOpsManager::processFileLoad called unsupported file type = " +
                            std::to_string(kind) + "\n");
    }
    // The user files of source memories have procedures of their own: a
    // missing file reaches no owner.
    EXPECT_FALSE(run(4, 0, false, "C:\\User\\x", text));
    EXPECT_FALSE(run(9, 0, false, "C:\\User\\x", text));
    EXPECT_TRUE(owner.seen.empty());

    EXPECT_FALSE(run(2, 6, false, "C:\\NV\\suite1\\emems\\EMEM005.nva", text));
    EXPECT_EQ(text.find("CFileOpsManager"), std::string::npos) << "a missing NV copy fails without a line of its own";
    EXPECT_TRUE(owner.seen.empty());

    // The nodes release the resource manager's start once, loaded or not.
    CNVFile nodes(8);
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\NV"));
    ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\Nodes.nva"));
    struct Release {
        uint32_t result;
        uint16_t streamError;
        bool loaded;
    } const releases[] = {{kIOCSuccess, 0, true}, {kIOCSuccess, 1, false}, {kIOCTargetNotResolved, 0, false}};
    // The start of the resource manager waits for the nodes, so a failed load has to release it as
    // well. The count is set to 0 for each row, which makes a double release show as 2.
    for (const Release& r : releases) {
        owner.result = r.result;
        owner.streamError = r.streamError;
        owner.releases = 0;
        EXPECT_EQ(run(8, 6281, false, "C:\\NV\\Nodes.nva", text), r.loaded);
        EXPECT_EQ(owner.releases, 1);
    }
}

// A stored system configuration: the NV copy runs the switcher whether it
// loaded or not; an operator's file that loaded reconfigures the frame.
TEST_F(FileOpsManagerTest, SystemConfigurationLoadsTellTheResourceManager) {
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\T"));
    CNVFile config(0);
    ASSERT_TRUE(nvSaveXmlDocument("C:\\T\\SysConfg.nva"));
    struct Case {
        uint32_t fileId;
        uint16_t streamError;
        int16_t action;  // 0 none
    } const cases[] = {{4060, 0, 125}, {4060, 1, 125}, {0, 0, 126}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileId) + " " + std::to_string(c.streamError));
        owner.sent.clear();
        owner.streamError = c.streamError;
        CFileOpsJob job;
        job.mFileKind = 0;
        job.setFileId(c.fileId);
        job.setText("C:\\T\\SysConfg.nva");
        manager->setCurrentJob(job);
        StdoutCapture out;
        EXPECT_EQ(manager->processFileLoad(), c.streamError == 0);
        // An ASSERT, because the next step reads the first entry. For a failed operator's file the
        // list must be empty.
        ASSERT_EQ(owner.sent.size(), c.action ? 1u : 0u);
        if (c.action) {
            EXPECT_EQ(owner.sent[0].mCustomAction, c.action);
        }
    }
}

// ---- the start-up ----

namespace startup {

// The file ids of the NV load list, front first.
std::vector<uint32_t> loadOrder(CFileOpsManager& m) {
    // Reads the ids in list order under the list's guard and takes nothing out, so a test can look
    // at the order between two selections.
    std::vector<uint32_t> ids;
    CListGuard guard(m.getNVLoadJobs());
    for (CListItem* item = m.getNVLoadJobs().first(); item; item = m.getNVLoadJobs().next(item))
        ids.push_back(dynamic_cast<CFileOpsJob*>(item)->getFileId());
    return ids;
}

// Both ends are included: range(4263, 4463) holds 201 ids.
std::vector<uint32_t> range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

std::vector<uint32_t> joined(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace startup

// Pass 1 takes the first 201 cues and 101 registers of suite 1; suite 2
// comes in pass 2 only after its phase, else after all of suite 1.
TEST_F(FileOpsManagerTest, RegisterLoadsInPasses) {
    using namespace startup;
    // 250 cues take the slots 4263 to 4512, more than the first pass accepts, so the remaining 49
    // show where the second pass begins.
    for (int cue = 0; cue < 250; ++cue) {
        char name[40];
        std::snprintf(name, sizeof name, "NV/suite1/cues/CMEM%03d.nva", cue);
        drive.write(name, "<x/>");
    }
    drive.write("NV/suite1/emems/EMEM000.nva", "<x/>");
    drive.write("NV/suite2/emems/EMEM000.nvb", "<x/>");
    struct Case {
        bool phase2;
        // The first 201 cues are 4263 to 4463, then comes E-MEM 0 of suite 1 as slot 1. Without
        // phase 2 the rest of suite 1, 4464 to 4512, goes before suite 2's slot 1001; with it slot
        // 1001 goes first.
        std::vector<uint32_t> order;
    } const cases[] = {
        {false, joined({range(4263, 4463), {1}, range(4464, 4512), {1001}})},
        {true, joined({range(4263, 4463), {1}, {1001}, range(4464, 4512)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase2);
        StdoutCapture quiet;
        CFileOpsManager m(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        if (c.phase2) {
            // The phase has to be announced before the loads are queued, since the order is
            // settled while queueing.
            EXPECT_EQ(m.notifyStartupPhase(2), 1u);
        }
        EXPECT_FALSE(m.isLoadCompleteArmed());
        m.queueRegisterLoads();
        EXPECT_EQ(loadOrder(m), c.order);
        EXPECT_TRUE(m.isLoadCompleteArmed());
        // Slot 4513 would be cue 250, the first one without a file.
        EXPECT_TRUE(m.getSlot(4513).loaded.load()) << "no copy: loaded without a job";
    }
}

// The start of the file task on the drives it may find: the run signal
// (action 125) and the connection release come at once for a missing file
// and after its load otherwise; a bad copy goes aside and the other is read,
// so the switcher is told twice; a file of before the two copies is kept.
TEST_F(FileOpsManagerTest, StartOfTheFileTaskByDrive) {
    const std::string config = std::to_string(CDeviceID(kDIDSystemConfig, 0, 0).getIDValue());
    const std::string run = "action 125", load = "op 13 " + config;
    struct Case {
        // atStart holds what happens when the task starts and afterJobs what the queued loads
        // bring. In the row with a bad copy, the newer .nvb fails before it reaches the owner, so
        // the run signal comes without a load before it; then the .nva is streamed and the signal
        // is sent again.
        const char* what;
        std::vector<const char*> sysConfg, nodes;  // copies written, a bad one as "!name"
        std::vector<std::string> atStart, afterJobs;
        const char* kept;  // a file there at the end, "" none
    } const cases[] = {
        {"empty", {}, {}, {run, "release"}, {}, ""},
        {"SysConfg only", {"SysConfg.nva"}, {}, {"release"}, {load, run}, "NV/SysConfg.nva"},
        {"Nodes only", {}, {"Nodes.nvb"}, {run}, {load, "release"}, "NV/Nodes.nvb"},
        {"both", {"SysConfg.nvb"}, {"Nodes.nva"}, {}, {load, run, load, "release"}, "NV/Nodes.nva"},
        {"a bad first copy", {"SysConfg.nva", "!SysConfg.nvb"}, {}, {"release"}, {run, load, run},
         "DUMP/XFiles/SysConfg.nvb"},
        {"a bare name", {"SysConfg.nv"}, {}, {"release"}, {load, run}, "NV/SysConfg.nva"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDrive caseDrive;
        StdoutCapture quiet;
        FixtureOwner recorder;
        {
            // The folders first, as a running frame has them.
            CFileOpsManager folders(CDeviceID(kDIDSystem, 5), CFrameID(), &recorder);
        }
        // Counts down with each copy written: the first is 100 seconds old, the next 99. The copy
        // listed last is thus the one tried first.
        int age = 100;
        auto seed = [&](const char* name, int kind) {
            const bool bad = name[0] == '!';
            const std::string path = std::string("NV/") + (bad ? name + 1 : name);
            if (bad) {
                caseDrive.write(path, "not a document");
            } else {
                CNVFile file(kind);
                // Turns the host's form into the drive's: "NV/Nodes.nva" is cut into "NV" and
                // "Nodes.nva" and becomes "C:\NV\Nodes.nva".
                ASSERT_TRUE(nvSaveXmlDocument(("C:\\" + path.substr(0, 2) + "\\" + path.substr(3)).c_str()));
            }
            // Each later copy is newer.
            std::filesystem::last_write_time(caseDrive.host(path),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age--));
        };
        for (const char* name : c.sysConfg) seed(name, 0);
        for (const char* name : c.nodes) seed(name, 8);
        StatusManager m(CDeviceID(kDIDSystem, 5), CFrameID(), &recorder);
        // Drops whatever the constructors recorded, so that the comparison starts with the start
        // of the task.
        recorder.events.clear();
        // The task takes no job meanwhile: they are run here, one by one.
        m.status = kNoOperationPermitted;
        ASSERT_TRUE(m.startFileOpsTask());
        ASSERT_TRUE(m.stopTasks());
        m.status = kAnyOperationPermitted;
        EXPECT_EQ(recorder.events, c.atStart);
        recorder.events.clear();
        while (m.processNextJob()) {
        }
        EXPECT_EQ(recorder.events, c.afterJobs);
        if (*c.kept) {
            EXPECT_TRUE(caseDrive.exists(c.kept)) << c.kept;
        }
        // Both slots end as loaded in each row, also when the file was missing from the beginning;
        // the start-up does not wait for a file that is not there.
        EXPECT_TRUE(m.getSlot(4060).loaded.load());
        EXPECT_TRUE(m.getSlot(6281).loaded.load());
    }
}

// Before the tree takes messages only SysConfg.nv and Nodes.nv load; a
// recall during the load brings its register forward once change tracking
// is on, and is dropped before.
TEST_F(FileOpsManagerTest, LoadSelectionWaitsForTheTreeAndPromotesRecalls) {
    using namespace startup;
    for (int reg = 0; reg < 10; ++reg) {
        char name[40];
        std::snprintf(name, sizeof name, "NV/suite1/emems/EMEM%03d.nva", reg);
        drive.write(name, "<x/>");
    }
    drive.write("NV/SysConfg.nvb", "<x/>");
    // With the tree not ready the configuration may load but the registers may not. They must
    // remain queued in order, not be dropped.
    owner.iocReady = false;
    ASSERT_TRUE(manager->addLoadJob(4060, false));
    manager->queueRegisterLoads();
    manager->selectNextJob(kAnyOperationPermitted);
    ASSERT_TRUE(manager->hasCurrentJob());
    EXPECT_EQ(manager->getCurrentJob().getFileId(), 4060u);
    manager->finishJob(true);
    manager->selectNextJob(kAnyOperationPermitted);
    EXPECT_FALSE(manager->hasCurrentJob()) << "a register waits for the tree";
    EXPECT_EQ(loadOrder(*manager), range(1, 10));

    owner.iocReady = true;
    // This report comes before phase 4 and leaves no trace. The same report after phase 4 is
    // counted, while number 2000 is refused as beyond the registers.
    manager->markFileChanged(2, false, 7);
    EXPECT_EQ(manager->getQueuedChanges(), 0u) << "dropped before change tracking";
    manager->selectNextJob(kSavePermitted);
    EXPECT_FALSE(manager->hasCurrentJob()) << "saves only: no load";
    manager->selectNextJob(kAnyOperationPermitted);
    ASSERT_TRUE(manager->hasCurrentJob());
    EXPECT_EQ(manager->getCurrentJob().getFileId(), 1u);
    manager->finishJob(true);

    EXPECT_EQ(manager->notifyStartupPhase(4), 1u);
    manager->markFileChanged(2, false, 7);
    manager->markFileChanged(2, false, 2000);  // no such register
    EXPECT_EQ(manager->getQueuedChanges(), 1u);
    manager->selectNextJob(kAnyOperationPermitted);
    ASSERT_TRUE(manager->hasCurrentJob());
    // The report for E-MEM 7 moves slot 7 + 1 = 8 ahead of slot 2, which would have been next.
    EXPECT_EQ(manager->getCurrentJob().getFileId(), 8u) << "E-MEM 7 next";
    manager->finishJob(true);
    // A job whose slot was loaded meanwhile is dropped unrun.
    manager->getSlot(2).loaded.store(true);
    manager->selectNextJob(kAnyOperationPermitted);
    ASSERT_TRUE(manager->hasCurrentJob());
    EXPECT_EQ(manager->getCurrentJob().getFileId(), 3u);
    EXPECT_FALSE(manager->promoteNVLoadJob(3)) << "not behind the front";
    EXPECT_TRUE(manager->promoteNVLoadJob(10));
    // After slots 1, 8 and 3 were taken and 2 was dropped, 4 to 7, 9 and 10 are left. Promoting 10
    // puts it in front and keeps the order of the others.
    EXPECT_EQ(loadOrder(*manager), joined({{10}, range(4, 7), {9}}));
}

// The end of the load: saves enabled and said, then fully operational
// once, with the NVDirty task running; phases 3 and 4 answer 2 from then on.
TEST_F(FileOpsManagerTest, EndOfTheLoadMakesTheSwitcherFullyOperational) {
    StdoutCapture out;
    EXPECT_EQ(manager->notifyStartupPhase(3), 1u);
    EXPECT_FALSE(manager->processNextJob()) << "not armed: no end yet";
    EXPECT_TRUE(owner.posted.empty());
    // The drive is empty, so this queues no job, but it arms the end of the load. Only then may an
    // empty list be read as a finished load; before that it just means that nothing has been
    // queued yet.
    manager->queueRegisterLoads();
    // The end of the load is carried out by a call that returns false: no job was run, yet the
    // saves are enabled and the switcher becomes operational.
    EXPECT_FALSE(manager->processNextJob());
    EXPECT_TRUE(manager->getNonVolatileSavesEnabled().get());
    EXPECT_EQ(manager->getSwitcherFullyOperational(), 1u);
    EXPECT_TRUE(manager->isTrackingChanges());
    ASSERT_NE(manager->getNVDirtyTask(), nullptr);
    EXPECT_TRUE(manager->getNVDirtyTask()->isRunning());
    for (uint32_t phase : {3u, 4u}) EXPECT_EQ(manager->notifyStartupPhase(phase), 2u) << phase;
    for (uint32_t phase : {1u, 2u, 5u, 6u}) EXPECT_EQ(manager->notifyStartupPhase(phase), 1u) << phase;
    EXPECT_FALSE(manager->processNextJob());
    // Called once more on purpose. The lists below hold each text once, so the second call must do
    // nothing.
    manager->setSwitcherFullyOperational();
    const std::vector<std::string> posted = {"2|NON VOLATILE SAVES ENABLED|32767|0",
                                             "2|SWITCHER FULLY OPERATIONAL|32767|0"};
    EXPECT_EQ(owner.posted, posted);
    EXPECT_EQ(out.text(), "NON VOLATILE SAVES ENABLED\nSWITCHER FULLY OPERATIONAL\n");
}

// The operational line goes out in one write, so that no other thread's
// line comes between the text and its end of line.
TEST_F(FileOpsManagerTest, TheOperationalLineIsOneWrite) {
    // Records each write as one entry: a whole string arrives through xsputn, a single character
    // through overflow. A line end sent separately would become an entry of its own, and the
    // search for text and line end together would fail.
    struct Writes : std::streambuf {
        std::vector<std::string> seen;
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            seen.emplace_back(s, size_t(n));
            return n;
        }
        int_type overflow(int_type c) override {
            if (c != traits_type::eof()) seen.emplace_back(1, char(c));
            return c;
        }
    } writes;
    std::streambuf* saved = std::cout.rdbuf(&writes);
    manager->setSwitcherFullyOperational();
    // The stream must get its own buffer back before writes goes out of scope, or later output
    // would go to a destroyed object.
    std::cout.rdbuf(saved);
    EXPECT_NE(std::find(writes.seen.begin(), writes.seen.end(), "SWITCHER FULLY OPERATIONAL\n"), writes.seen.end());
}

// Phase 5 and the job selection on two threads at once: one start of the
// NVDirty task, one text.
TEST_F(FileOpsThreads, FullyOperationalOnceWhateverThreadComesFirst) {
    StdoutCapture quiet;
    // Which thread comes first changes from run to run, so the start is repeated 200 times, each
    // time with a new manager that has not yet become operational.
    for (int round = 0; round < 200; ++round) {
        FixtureOwner texts;
        CFileOpsManager m(CDeviceID(kDIDSystem, 5), CFrameID(), &texts);
        m.queueRegisterLoads();
        std::atomic<int> ready{0};
        // Each side reports itself and spins until both have arrived, so the two calls start as
        // close together as possible. Without it the new thread's start-up time would nearly
        // always let the selection win.
        auto go = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread phase([&] {
            go();
            m.notifyStartupPhase(5);
        });
        go();
        m.selectNextJob(kAnyOperationPermitted);
        phase.join();
        ASSERT_EQ(std::count(texts.posted.begin(), texts.posted.end(), "2|SWITCHER FULLY OPERATIONAL|32767|0"), 1)
            << round;
    }
}

// Recalls reported on two threads while the FileOps task's selection takes
// the reports: each report is queued whole or taken whole.
TEST_F(FileOpsThreads, RecallsBesideTheSelection) {
    StdoutCapture quiet;
    manager->queueRegisterLoads();
    // Ends the load on an empty drive, which turns change tracking on. Without tracking the
    // reports would be dropped and the count below would be 0.
    manager->selectNextJob(kAnyOperationPermitted);
    ASSERT_EQ(manager->getSwitcherFullyOperational(), 1u);
    queueJob(2, kFileActionLoad, 0, "C:\\User\\a.zvr");
    queueJob(2, kFileActionLoad, 0, "C:\\User\\b.zvr");
    std::atomic<bool> stop{false};
    auto recall = [&](bool suite2) {
        // Each thread reports the 1000 registers of its suite three times over. Repeated reports
        // are not merged, so both together give 2 x 3000 = 6000.
        for (int n = 0; n < 3000; ++n) manager->markFileChanged(2, suite2, uint32_t(n % 1000));
    };
    std::thread first(recall, false);
    std::thread second(recall, true);
    std::thread selection([&] {
        // Loads not permitted: the job stays and the reports are kept.
        while (!stop.load()) manager->selectNextJob(kSavePermitted);
    });
    first.join();
    second.join();
    // The selection is stopped only after both reporting threads have ended, so it runs beside
    // them for their whole time.
    stop.store(true);
    selection.join();
    EXPECT_EQ(manager->getQueuedChanges(), 6000u) << "no report lost";
    EXPECT_FALSE(manager->hasCurrentJob());
}

// The status before every job, with its warnings said once while their
// condition lasts.
TEST_F(FileOpsManagerTest, MemoryAndDiskStatus) {
    class MemoryManager : public CFileOpsManager {
    public:
        using CFileOpsManager::CFileOpsManager;
        // Replaces only the memory measurement, so that checkMemoryAndDisk itself is run. The free
        // disk space is set through the settings instead.
        float availableMemoryFraction() override { return fraction; }
        float fraction = 1.0f;
    };
    const std::string kOperational = "Not enough Operational Memory available. No File Loads or Saves possible.";
    const std::string kUser = "Not enough User Memory available. No File Loads possible.";
    const std::string kDisk = "There is not enough disk space on the frame to perform file saves.";
    const std::string kNormal = "File operations have returned to normal.";
    StdoutCapture quiet;
    MemoryManager m(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
    {
        testsupport::SettingsGuard full{{"disk_free_bytes", "1000"}};
        const uint32_t published = m.getFrameCDriveFreeSpace().get();
        // Even 1000 free bytes permit everything here, and the published value stays as it was.
        // Phase 4 below turns tracking on, and the measuring with it.
        EXPECT_EQ(m.checkMemoryAndDisk(), kAnyOperationPermitted) << "nothing measured before tracking";
        EXPECT_EQ(m.getFrameCDriveFreeSpace().get(), published);
    }
    m.notifyStartupPhase(4);
    // The steps build on one another, because a text is posted only when the condition changes.
    // 0.05 and then 0.01 are the same shortage and say it once; going from short user memory to a
    // short disk says only the new condition. 0.10 still refuses loads and 0.11 does not;
    // 251658240 bytes refuse saves and one byte more permits them.
    struct Step {
        float fraction;
        const char* freeBytes;
        int16_t result;
        std::string text;  // posted by this step, "" none
    } const steps[] = {
        {0.05f, "1000000000", kNoOperationPermitted, kOperational},
        {0.01f, "1000000000", kNoOperationPermitted, ""},
        {1.0f, "1000000000", kAnyOperationPermitted, kNormal},
        {1.0f, "1000000000", kAnyOperationPermitted, ""},
        {0.10f, "1000000000", kSavePermitted, kUser},
        {0.11f, "104857600", kLoadPermitted, kDisk},
        {1.0f, "251658241", kAnyOperationPermitted, kNormal},
        {1.0f, "251658240", kLoadPermitted, kDisk},
        {1.0f, "251658240", kLoadPermitted, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.freeBytes) + " " + std::to_string(s.fraction));
        testsupport::SettingsGuard disk{{"disk_free_bytes", s.freeBytes}};
        m.fraction = s.fraction;
        owner.posted.clear();
        EXPECT_EQ(m.checkMemoryAndDisk(), s.result);
        EXPECT_EQ(m.getDiskOperationMemoryStatus().get(), s.result);
        EXPECT_EQ(m.getFrameCDriveFreeSpace().get(), uint32_t(std::stoul(s.freeBytes)));
        const std::vector<std::string> expected =
            s.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{"2|" + s.text + "|32767|0"};
        EXPECT_EQ(owner.posted, expected);
    }
}

// Its messages: the container's handling for 1, 3 to 6; list changes that
// would add or change a job are refused; IOC ready does nothing; any other
// type is said and answered 0.
TEST_F(FileOpsManagerTest, MessagesAndTheJobLists) {
    // One message form serves all rows: the parameter id counts for the parameter rows and word 0
    // for the list rows. A row sets only what its operation reads.
    struct Case {
        const char* what;
        uint32_t opType;
        uint32_t pid;
        uint32_t listID;
        uint32_t result;
        const char* said;
    } const cases[] = {
        {"register", kIOCOpTypeRegister, 0, 0, 1, ""},
        {"parameter object", kIOCOpTypeGetParamObject, kPIDSwitcherFullyOperational, 0, 1, ""},
        {"unknown parameter", kIOCOpTypeGetParamObject, 1, 0, 0, ""},
        {"job list object", kIOCOpTypeGetListObject, 0, kLIDFileOpsJobs, 1, ""},
        {"other list object", kIOCOpTypeGetListObject, 0, kLIDFileOpsJobs + 1, 0, ""},
        {"IOC ready", kIOCOpTypeIOCReadySet, 0, 0, 0, ""},
        {"custom action", kIOCOpTypeOpActionCustom, 0, 0, 0,
         "ERROR: CFileOpsManager::processMsg() called with un-supported optype.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mPID = uint16_t(c.pid);
        msg.mTargetDID = CDeviceID(kDIDSystem, 5);
        msg.mArg[0] = c.listID;
        msg.mArg[1] = 1;
        StdoutCapture out;
        EXPECT_EQ(manager->processMsg(msg), c.result);
        EXPECT_EQ(out.text(), c.said);
        if (c.opType == kIOCOpTypeGetListObject) {
            // The list is handed back through the message itself, so it must stay null when the
            // answer is 0.
            EXPECT_EQ(msg.mResultList != nullptr, c.result == 1);
        }
    }
    // Jobs enter the list only through the manager's own procedures. A refused change must give
    // kIOCFail and leave the list empty.
    for (int32_t command : {kListCmdInsert, kListCmdModify}) {
        auto* job = new CFileOpsJob;
        job->setText("C:\\anywhere");
        CpiListData change(kLIDFileOpsJobs, 1, CDeviceID(kDIDSystem, 5), command, 0);
        change.setItem(job);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetList;
        msg.mDataType = kMsgDataListData;
        msg.mListData = &change;
        EXPECT_EQ(manager->processMsg(msg), uint32_t(kIOCFail)) << command;
        EXPECT_EQ(manager->getJobs().count(), 0);
    }
}

TEST_F(FileOpsManagerTest, ConsolePageTogglesItsSwitches) {
    using testsupport::ConsoleScript;
    CMenuTree tree;
    ConsoleScript s;
    // The answers drive the page: 2, an empty line, 2, 1 and an upper-case X, which leaves it just
    // as [x] does. The last line must remain unread, since nothing may be asked for after the
    // exit.
    s.lines = {"2", "", "2", "1", "X", "never read"};
    CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, s.context(), 0, &tree);
    EXPECT_TRUE(manager->runFeatureTests(io));
    EXPECT_EQ(s.linesLeft(), 1u);
    std::vector<std::string> shown;
    // Each page shows two switches, and the search finds the text "NV= " in both. The word after
    // it, up to a blank or line end, is the state.
    for (size_t at = s.out.find("NV= "); at != std::string::npos; at = s.out.find("NV= ", at + 1))
        shown.push_back(s.out.substr(at + 4, s.out.find_first_of(" \n", at + 4) - at - 4));
    // Five pages with two states each. The first 2 turns the second switch off, the empty line
    // draws the page again unchanged, the next 2 turns it on again, and 1 turns the first switch
    // off.
    const std::vector<std::string> expected = {"Enabled", "Enabled",  "Enabled", "Disabled", "Enabled",
                                               "Disabled", "Enabled", "Enabled", "Disabled", "Enabled"};
    EXPECT_EQ(shown, expected) << s.out;
    EXPECT_EQ(s.out.find("\nFileOpsManager FrameID: "), 0u) << s.out;
    EXPECT_NE(s.out.find(" [1] Toggle NV     [2] Toggle EMem NV\n [x] Exit\n"), std::string::npos);
    ConsoleScript ended;
    CConsoleIO gone(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, ended.context(), 0, &tree);
    EXPECT_FALSE(manager->runFeatureTests(gone)) << "the end of input leaves the page";
}

}  // namespace
