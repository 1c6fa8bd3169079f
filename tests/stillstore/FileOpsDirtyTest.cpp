// The background saves over fake owners: the pacing of the polls over many
// cycles, the hubs' queue question, undelivered answers, a failed save
// made again, and the abort of queued panel jobs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emem/FrFeatureMasterEMem.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Every question answered with success and "no change" unless the test's
// hook answers it; documents are streamed with the set stream error.
class DirtyOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (msg.mXmlElement != nullptr) {
            ++streamed;
            msg.mHandlerStatus = streamError;
            return kIOCSuccess;
        }
        sent.push_back(msg);
        if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 2) {
            msg.mArg[0] = queuesEmpty ? 1 : 0;
            return queueResult;
        }
        return answer ? answer(msg) : uint32_t(kIOCSuccess);
    }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    size_t questions() const {
        size_t n = 0;
        for (const CFrameMsg& m : sent) n += m.mOpType == 10 || m.mOpType == 11 || m.mCustomAction != 2 ? 1 : 0;
        return n;
    }

    std::vector<CFrameMsg> sent;
    std::function<uint32_t(CFrameMsg&)> answer;
    bool queuesEmpty = true;
    uint32_t queueResult = kIOCSuccess;
    uint16_t streamError = 0;
    int streamed = 0;

private:
    std::mutex mMutex;
};

class StatusManager : public CFileOpsManager {
public:
    using CFileOpsManager::CFileOpsManager;
    int16_t checkMemoryAndDisk() override { return kAnyOperationPermitted; }
};

class FileOpsDirty : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        manager = std::make_unique<StatusManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        // An empty drive: the start-up load ends at once and enables saves.
        manager->queueRegisterLoads();
        manager->selectNVLoadJob(kAnyOperationPermitted);
        manager->getSwitcherFullyOperationalParam().set(true);
    }
    void TearDown() override { manager.reset(); }
    std::vector<uint16_t> dirtySlots() {
        std::vector<uint16_t> ids;
        for (uint16_t id = 1; id <= CFileOpsManager::kLastFileId; ++id)
            if (manager->getSlot(id).dirty.load()) ids.push_back(id);
        return ids;
    }
    void queuePanelJob(uint32_t kind, uint32_t suite, uint32_t surface, uint32_t fileId = 0) {
        CFileOpsJob job;
        job.mFileKind = kind;
        job.mAction = kFileActionSave;
        job.setFirstQualifier(suite);
        job.setSurface(surface);
        job.setFileId(fileId);
        job.setText("C:\\User\\x");
        CListGuard guard(manager->getJobs());
        ASSERT_NE(manager->getJobs().insert(0, &job), nullptr);
    }

    testsupport::TempDrive drive;
    DirtyOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
};

// With nothing changed, SysConfg.nv is marked on cycles 14 and 28 and the
// partitions are asked on cycle 29 only; every cycle asks the same owners.
// A request waiting in a hub, or a queue question that is not delivered,
// stops every poll of that cycle.
TEST_F(FileOpsDirty, PacingOverThirtyCycles) {
    std::vector<int> configMarked;
    std::vector<int> partitionsAsked;
    size_t perCycle = 0;
    for (int cycle = 1; cycle <= 30; ++cycle) {
        owner.sent.clear();
        manager->updateNVFlags();
        if (manager->getSlot(4060).dirty.exchange(false)) configMarked.push_back(cycle);
        size_t partitions = 0;
        for (const CFrameMsg& m : owner.sent) partitions += m.mTargetDID.getKind() == kDIDMEPartition ? 1 : 0;
        if (partitions != 0) {
            EXPECT_EQ(partitions, 10u);
            partitionsAsked.push_back(cycle);
        } else if (perCycle == 0) {
            perCycle = owner.sent.size();
        } else {
            EXPECT_EQ(owner.sent.size(), perCycle) << cycle;
        }
    }
    EXPECT_EQ(configMarked, (std::vector<int>{14, 28}));
    EXPECT_EQ(partitionsAsked, (std::vector<int>{29}));
    EXPECT_GT(perCycle, 3000u) << "both masters' registers and more";
    EXPECT_EQ(dirtySlots(), std::vector<uint16_t>{});

    const struct {
        bool empty;
        uint32_t result;
        std::string text;
    } stops[] = {
        {false, kIOCSuccess, ""},
        {true, kIOCTargetNotResolved,
         "ERROR:CFileOpsManager::updateNVFlags deliver() failed with result " + std::to_string(kIOCTargetNotResolved) + "\n"},
    };
    owner.answer = [](CFrameMsg& msg) {
        msg.mArg[0] = 1;
        return uint32_t(kIOCSuccess);
    };
    for (const auto& stop : stops) {
        owner.sent.clear();
        owner.queuesEmpty = stop.empty;
        owner.queueResult = stop.result;
        StdoutCapture out;
        manager->updateNVFlags();
        EXPECT_EQ(out.text(), stop.text);
        ASSERT_EQ(owner.sent.size(), 1u) << "the queue question alone";
        EXPECT_EQ(owner.sent[0].mCustomAction, 2);
        EXPECT_EQ(owner.sent[0].mRouteLocal, 1);
        EXPECT_EQ(dirtySlots(), std::vector<uint16_t>{});
    }
}

// An answer is taken only from a question delivered with success: an owner
// that says "changed" and fails, or a failing one after an owner that said
// "changed", marks nothing, in every kind of poll.
TEST_F(FileOpsDirty, UndeliveredAnswersMarkNothing) {
    const uint32_t master1 = manager->getSlot(1).owner;
    const uint32_t aux1 = manager->getSlot(4051).owner;
    const uint32_t panel6 = (uint32_t(kDIDRemAuxPnl) << 24) | (6u << 4);
    owner.answer = [&](CFrameMsg& msg) -> uint32_t {
        const uint32_t target = msg.mTargetDID.getIDValue();
        if (msg.mOpType == 36) {
            msg.mArg[1] = 0;
            return kIOCSuccess;
        }
        if (msg.mOpType == kIOCOpTypeGetParamObject) return kIOCSuccess;
        // Changed but not delivered.
        if ((msg.mOpType == 10 && target == master1 && msg.mArg[1] == 4) || target == aux1 || target == panel6) {
            msg.mArg[0] = 1;
            return kIOCFail;
        }
        // Changed, and the next one fails leaving the answer as it was.
        if (msg.mOpType == 10 && target == master1 && msg.mArg[1] == 8) {
            msg.mArg[0] = 1;
            return kIOCSuccess;
        }
        return msg.mOpType == 10 && target == master1 && msg.mArg[1] == 9 ? uint32_t(kIOCFail) : uint32_t(kIOCSuccess);
    };
    manager->updateNVFlags();
    EXPECT_EQ(dirtySlots(), (std::vector<uint16_t>{9}));
}

// A save that could not be written gives the owner's change away: the slot
// is marked again at the next cycle, however the owner answers, and is
// written then; a save that was written is not made again.
TEST_F(FileOpsDirty, FailedSaveIsMadeAgainAtTheNextCycle) {
    const uint32_t master1 = manager->getSlot(1).owner;
    bool learned = true;
    owner.answer = [&](CFrameMsg& msg) -> uint32_t {
        if (msg.mOpType == 36) {
            msg.mArg[1] = 0;
            return kIOCSuccess;
        }
        if (msg.mOpType == 10 && msg.mTargetDID.getIDValue() == master1 && msg.mArg[1] == 4 && learned) {
            learned = false;
            msg.mArg[0] = 1;
        }
        return kIOCSuccess;
    };
    StdoutCapture quiet;
    owner.streamError = 1;
    manager->updateNVFlags();
    EXPECT_TRUE(manager->processNextJob());
    EXPECT_EQ(owner.streamed, 1);
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM004.nva"));
    EXPECT_FALSE(drive.exists("NV/suite1/emems/EMEM004.nvb"));

    owner.streamError = 0;
    manager->updateNVFlags();
    EXPECT_EQ(dirtySlots(), (std::vector<uint16_t>{5}));
    EXPECT_TRUE(manager->processNextJob());
    EXPECT_TRUE(drive.exists("NV/suite1/emems/EMEM004.nva") || drive.exists("NV/suite1/emems/EMEM004.nvb"));
    manager->updateNVFlags();
    EXPECT_FALSE(manager->processNextJob());
    EXPECT_EQ(owner.streamed, 2);
}

// The suite state's abort takes the aborted kind's queued panel jobs of
// that suite, a single one too; other kinds, the other suite and NV saves
// stay.
TEST_F(FileOpsDirty, AbortRemovesTheQueuedPanelJobsOfItsKind) {
    manager->stopTasks(false);
    queuePanelJob(2, 0, 3);
    EXPECT_EQ(manager->abortFileKind(2, 0), 1u);
    EXPECT_TRUE(manager->getJobs().isEmpty());

    queuePanelJob(2, 0, 3);
    queuePanelJob(2, 0, 7);
    queuePanelJob(5, 0, 3);
    queuePanelJob(2, 1, 3);
    queuePanelJob(2, 0, 3, 6);
    EXPECT_EQ(manager->abortFileKind(2, 0), 2u);
    std::vector<std::string> left;
    for (CListItem* item = manager->getJobs().first(); item; item = manager->getJobs().next(item)) {
        auto* job = dynamic_cast<CFileOpsJob*>(item);
        left.push_back(std::to_string(job->getFileKind()) + "/" + std::to_string(job->getFirstQualifier()) + "/" +
                       std::to_string(job->getFileId()));
    }
    EXPECT_EQ(left, (std::vector<std::string>{"5/0/0", "2/1/0", "2/0/6"}));
    EXPECT_EQ(manager->getAbortCount(), 2u);
}

}  // namespace
