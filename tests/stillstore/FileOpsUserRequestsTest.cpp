// Panel file requests: fetching them from the hubs, the jobs and clears
// they make, and the progress texts and disk status of their jobs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nv/ListItemsJobs.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Answers every message by the test's function and keeps it; resolves
// every identifier to itself for the surfaces a suite has.
class RequestOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t result = answer ? answer(msg) : uint32_t(kIOCSuccess);
        sent.push_back(msg);
        return result;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    bool isIOCReady() const override { return true; }
    bool resolveForSurface(const CDeviceID& logical, int16_t, CDeviceID& resolved) const override {
        resolved = logical;
        return true;
    }
    // The suite state's texts and disk statuses, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const CFrameMsg& m : sent)
            if (m.mOpType == kIOCOpTypeOpActionCustom && m.mCustomAction == 4) out.push_back(m.mText);
        return out;
    }
    std::vector<std::pair<int, uint32_t>> statuses() const {
        std::vector<std::pair<int, uint32_t>> out;
        for (const CFrameMsg& m : sent)
            if (m.mOpType == kIOCOpTypeOpActionCustom && m.mCustomAction >= 5 && m.mTargetDID == CDeviceID(kDIDSystem, 2, 0, 0))
                out.emplace_back(m.mCustomAction, m.mArg[0]);
        return out;
    }

    std::function<uint32_t(CFrameMsg&)> answer;
    std::vector<CFrameMsg> sent;
};

void touchFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

class FileOpsUserRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User"));
        ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\NV\\suite1\\emems"));
    }
    CPIFileData request(uint16_t header, uint16_t kind, uint16_t first, uint16_t last, int16_t offset,
                        uint16_t surface = 3) {
        CPIFileData r(header);
        r.mControlPoint = surface;
        r.mFileType = kind;
        r.mFirst = first;
        r.mLast = last;
        r.mOffset = uint16_t(offset);
        r.mFileName = "C:\\User";
        return r;
    }
    std::string add(const CPIFileData& r) {
        manager->getUserRequest() = r;
        StdoutCapture out;
        manager->addUserFileJobs();
        return out.text();
    }
    std::vector<CFileOpsJob> jobs() {
        std::vector<CFileOpsJob> out;
        CKeyedListObj& list = manager->getJobs();
        for (CListItem* item = list.first(); item; item = list.next(item)) {
            CFileOpsJob job;
            job.copyFrom(*static_cast<CFileOpsJob*>(item));
            out.push_back(job);
        }
        return out;
    }
    // A job of the kind and number just run, ended well or not.
    void finish(uint32_t kind, uint32_t action, uint32_t number, bool succeeded, uint16_t surface = 3) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = action;
        job.setNumber(number);
        job.setSurface(surface);
        manager->setCurrentJob(job);
        manager->finishJob(succeeded);
    }

    testsupport::TempDrive drive;
    RequestOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
};

// Registers 5-7 with offset 10: saved into files 15-17; loaded from files
// 5-7 into registers 15-17, whose slots alone are cleared and marked, so
// that register 5's stored copies stay.
TEST_F(FileOpsUserRequestsTest, OffsetMovesFilesOnSaveAndRegistersOnLoad) {
    add(request(7, 2, 5, 7, 10));
    std::vector<CFileOpsJob> saved = jobs();
    ASSERT_EQ(saved.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[i].getNumber(), 5 + i);
        EXPECT_EQ(saved[i].getText(), "C:\\User\\EMEM0" + std::to_string(15 + i) + ".zvr");
        EXPECT_EQ(saved[i].mAction, uint32_t(kFileActionSave));
        EXPECT_EQ(saved[i].getSurface(), 3);
        EXPECT_EQ(saved[i].getFileId(), 0u);
    }
    EXPECT_EQ(manager->getProgressTotal(CFileOpsManager::kGroupEMem, 3), 3);
    manager->getJobs().clear();

    for (const char* name : {"EMEM005.zvr", "EMEM006.zvr", "EMEM007.zvr"}) touchFile(std::string("C:\\User\\") + name);
    // Register r's slot is r + 1; each copy marks its slot.
    for (uint16_t id : {6, 16, 17, 18}) touchFile(manager->getSlot(id).firstCopy);
    owner.sent.clear();
    add(request(2, 2, 5, 7, 10));
    std::vector<CFileOpsJob> loaded = jobs();
    ASSERT_EQ(loaded.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded[i].getNumber(), 15 + i);
        EXPECT_EQ(loaded[i].getText(), "C:\\User\\EMEM00" + std::to_string(5 + i) + ".zvr");
    }
    ASSERT_FALSE(owner.sent.empty());
    EXPECT_EQ(owner.sent[0].mOpType, 34u);
    EXPECT_EQ(owner.sent[0].mArg[1], 15u);
    EXPECT_EQ(owner.sent[0].mArg[0], 17u);
    EXPECT_TRUE(CFileOpsManager::fileExists(manager->getSlot(6).firstCopy));
    EXPECT_FALSE(manager->getSlot(6).loaded.load());
    for (uint16_t id : {16, 17, 18}) {
        EXPECT_FALSE(CFileOpsManager::fileExists(manager->getSlot(id).firstCopy)) << id;
        EXPECT_TRUE(manager->getSlot(id).loaded.load()) << id;
    }
}

// Requests that queue nothing: each its text, deletion or clear.
TEST_F(FileOpsUserRequestsTest, RequestsWithoutJobs) {
    // Every register empty: the old files go, the request completes at once.
    touchFile("C:\\User\\EMEM001.zvr");
    owner.answer = [](CFrameMsg& m) {
        if (m.mOpType == 36) m.mArg[1] = 1;
        return uint32_t(kIOCSuccess);
    };
    add(request(7, 2, 1, 2, 0));
    EXPECT_TRUE(jobs().empty());
    EXPECT_FALSE(CFileOpsManager::fileExists("C:\\User\\EMEM001.zvr"));
    EXPECT_EQ(owner.texts(), std::vector<std::string>{"E-MEM Save Complete"});
    EXPECT_EQ(owner.statuses(), (std::vector<std::pair<int, uint32_t>>{{9, 0}}));

    // No file of an R-MEM load: each destination cleared, then complete.
    owner.sent.clear();
    owner.answer = nullptr;
    add(request(2, 5, 3, 4, 0));
    EXPECT_TRUE(jobs().empty());
    int clears = 0;
    for (const CFrameMsg& m : owner.sent) clears += m.mOpType == 34;
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(owner.texts(), std::vector<std::string>{"R-MEM Load Complete"});

    // An illegal range: the console line, the text that stays, status 1.
    owner.sent.clear();
    const std::string out = add(request(7, 2, 990, 999, 5));
    EXPECT_NE(out.find("E|R-MEM request rejected - illegal range 990-999 Offset: 5"), std::string::npos);
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(owner.texts(), std::vector<std::string>{"Invalid range in disk request"});
    EXPECT_EQ(owner.sent.back().mArg[2], 0x7FFFFFFFu);
    EXPECT_EQ(owner.statuses(), (std::vector<std::pair<int, uint32_t>>{{9, 1}}));

    // First above last, and an unsupported kind.
    EXPECT_NE(add(request(2, 5, 9, 3, 0)).find("illegal range 9-3"), std::string::npos);
    for (uint16_t kind : {8, 9, 11, 12, 19, 65535}) {
        const std::string text = add(request(7, kind, 0, 0, 0));
        EXPECT_NE(text.find("File type "), std::string::npos) << kind;
        EXPECT_NE(text.find(" not supported."), std::string::npos) << kind;
    }
    EXPECT_TRUE(jobs().empty());
}

// The progress of a request's jobs as they end, and of single files.
TEST_F(FileOpsUserRequestsTest, ProgressTextsAndDiskStatus) {
    add(request(7, 2, 0, 6, 0));
    ASSERT_EQ(jobs().size(), 7u);
    owner.sent.clear();
    for (int i = 0; i < 3; ++i) finish(2, kFileActionSave, uint32_t(i), true);
    EXPECT_EQ(owner.texts().back(), "E-MEM Save 42% done");
    EXPECT_EQ(owner.sent.back().mArg[2], 0x7FFFFFFFu);
    EXPECT_TRUE(owner.statuses().empty());
    for (int i = 3; i < 7; ++i) finish(2, kFileActionSave, uint32_t(i), i != 5);
    const std::vector<std::string> texts = owner.texts();
    EXPECT_EQ(texts[5], "E-MEM Save 85% done with error");
    EXPECT_EQ(texts.back(), "E-MEM Save Complete");
    EXPECT_EQ(owner.statuses(), (std::vector<std::pair<int, uint32_t>>{{9, 0}}));

    const struct {
        uint32_t kind, action, number;
        bool succeeded;
        const char* text;
        std::vector<std::pair<int, uint32_t>> statuses;
    } singles[] = {
        {14, kFileActionLoad, 0, false, "Panel Config Load completed with error", {{17, 1}}},
        {10, kFileActionSave, 0, true, "Remote Aux Assign Save Complete", {}},
        {2, kFileActionSave, 1001, true, nullptr, {}},
        {8, kFileActionLoad, 0, true, nullptr, {}},
    };
    for (const auto& c : singles) {
        owner.sent.clear();
        finish(c.kind, c.action, c.number, c.succeeded);
        EXPECT_EQ(owner.texts(), c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.kind;
        EXPECT_EQ(owner.statuses(), c.statuses) << c.kind;
    }

    // Twelve macros to load, one done.
    for (int i = 0; i < 12; ++i) touchFile("C:\\User\\macro0" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".zvg");
    add(request(2, 13, 0, 11, 0));
    owner.sent.clear();
    finish(13, kFileActionLoad, 0, true);
    EXPECT_EQ(owner.texts(), std::vector<std::string>{"Macro Load 08% done"});
    EXPECT_EQ(CFileOpsManager::makeProgressSuffix(100, false, true), "Load Complete with error");
}

// The working buffer (identifier 1001), whatever range comes with it: one
// file. The E-MEM one is saved unasked and uncounted; the E-DPM one is
// asked and counted; loads clear nothing and mark the buffer's slot.
TEST_F(FileOpsUserRequestsTest, WorkingBufferRequests) {
    const struct {
        uint16_t header, kind;
        bool empty, filePresent;
        const char* job;  // the one job's path, or none
        int questions;
        int16_t total;
        uint16_t slot;
    } cases[] = {
        {7, 2, true, false, "C:\\User\\show.zvd", 0, 0, 4052},
        {7, 17, false, false, "C:\\User\\show.zvr\\EDPM1001.zvi", 1, 1, 4053},
        {7, 17, true, true, nullptr, 1, 0, 4053},
        {2, 2, false, true, "C:\\User\\show.zvd", 0, 1, 4052},
        {2, 17, false, false, nullptr, 0, 0, 4053},
    };
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show.zvr"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + "/" + std::to_string(c.kind));
        manager->getJobs().clear();
        manager->getSlot(c.slot).loaded.store(false);
        owner.sent.clear();
        owner.answer = [&c](CFrameMsg& m) {
            if (m.mOpType == 36 || m.mOpType == 37) m.mArg[1] = c.empty;
            return uint32_t(kIOCSuccess);
        };
        const std::string file = c.kind == 2 ? "C:\\User\\show.zvd" : "C:\\User\\show.zvr\\EDPM1001.zvi";
        if (c.filePresent) touchFile(file);
        CPIFileData r = request(c.header, c.kind, 0, 999, 5);
        r.setDID(1001);
        r.mFileName = "C:\\User\\show.zvr";
        add(r);
        const std::vector<CFileOpsJob> queued = jobs();
        ASSERT_EQ(queued.size(), c.job ? 1u : 0u);
        if (c.job) {
            EXPECT_EQ(queued[0].getText(), c.job);
            EXPECT_EQ(queued[0].getNumber(), 1001u);
        }
        int questions = 0, clears = 0;
        for (const CFrameMsg& m : owner.sent) {
            questions += m.mOpType == 36 || m.mOpType == 37;
            clears += m.mOpType == 34 || m.mOpType == 35;
        }
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(clears, 0);
        EXPECT_TRUE(owner.texts().empty());
        const int group = c.kind == 2 ? CFileOpsManager::kGroupEMem : CFileOpsManager::kGroupEdpm;
        EXPECT_EQ(manager->getProgressTotal(group, 3), c.total);
        EXPECT_EQ(manager->getSlot(c.slot).loaded.load(), c.header == 2);
        if (c.header == 7 && !c.job) {
            EXPECT_FALSE(CFileOpsManager::fileExists(file)) << "an empty buffer's file goes";
        }
    }
}

// Every surface is counted, whatever its number: one above 100 gets its
// running count and its end, and another surface's request in the same
// group keeps counts of its own.
TEST_F(FileOpsUserRequestsTest, EverySurfaceIsCounted) {
    add(request(7, 5, 0, 2, 0, 150));
    add(request(7, 5, 3, 3, 0, 3));
    EXPECT_EQ(jobs().size(), 4u);
    EXPECT_EQ(manager->getProgressTotal(CFileOpsManager::kGroupRMem, 150), 3);
    EXPECT_EQ(manager->getProgressTotal(CFileOpsManager::kGroupRMem, 3), 1);
    owner.sent.clear();
    for (uint32_t i = 0; i < 3; ++i) finish(5, kFileActionSave, i, true, 150);
    EXPECT_EQ(owner.texts(), (std::vector<std::string>{"R-MEM Save 33% done", "R-MEM Save 66% done", "R-MEM Save Complete"}));
    EXPECT_EQ(owner.statuses(), (std::vector<std::pair<int, uint32_t>>{{10, 0}}));
    EXPECT_EQ(manager->getProgressDone(CFileOpsManager::kGroupRMem, 3), 0);
}

// Fetching: only once saves are enabled, one request per delivery until
// the hub has none, never past 200 jobs; a hub that leaves the answer
// unset is no request.
TEST_F(FileOpsUserRequestsTest, FetchingFromTheHubs) {
    int queued = 2;
    int fetches = 0;
    owner.answer = [&](CFrameMsg& m) {
        if (m.mOpType != kIOCOpTypeOpActionCustom || m.mCustomAction != 1) return uint32_t(kIOCSuccess);
        ++fetches;
        EXPECT_EQ(m.mTargetDID, CDeviceID(kDIDSystem, 7, 0, 0));
        EXPECT_EQ(m.mRouteLocal, 1);
        if (queued > 0) {
            --queued;
            *static_cast<CPIFileData*>(m.mCustomData) = CPIFileData(7);
            CPIFileData& r = *static_cast<CPIFileData*>(m.mCustomData);
            r.mFileType = 5;
            r.mFirst = r.mLast = uint16_t(queued);
            r.mFileName = "C:\\User";
            r.mType = 7;
            m.mArg[0] = 1;
        }
        // Otherwise the answer is left as it came.
        return uint32_t(kIOCSuccess);
    };
    manager->processUserRequests();
    EXPECT_EQ(fetches, 0);
    manager->getNonVolatileSavesEnabled().set(true);
    manager->processUserRequests();
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(jobs().size(), 2u);

    for (int i = 0; i < 198; ++i) {
        CFileOpsJob job;
        manager->getJobs().insert(0, &job);
    }
    queued = 1;
    manager->processUserRequests();
    EXPECT_EQ(fetches, 3);

    manager->getJobs().clear();
    owner.answer = [](CFrameMsg& m) { return m.mCustomAction == 1 ? uint32_t(kIOCFail) : uint32_t(kIOCSuccess); };
    StdoutCapture out;
    manager->processUserRequests();
    EXPECT_NE(out.text().find("ERROR:CFileOpsManager::processUserRequests deliver() failed with result "),
              std::string::npos);
}

}  // namespace
