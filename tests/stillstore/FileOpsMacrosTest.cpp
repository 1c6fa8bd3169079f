// The requests of the macro files and the register questions and clears,
// and what the manager makes of answers that are not success.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nv/ListItemsJobs.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Every message answered by the test's function, and kept.
class AnsweringOwner : public CFileOpsOwner {
public:
    // The answer runs before the copy is kept, so sent holds the message as the answer left it.
    // With no answer set nothing is changed, and sent shows the request just as the manager built
    // it.
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t result = answer ? answer(msg) : uint32_t(kIOCSuccess);
        sent.push_back(msg);
        return result;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    bool isIOCReady() const override { return true; }

    std::function<uint32_t(CFrameMsg&)> answer;
    std::vector<CFrameMsg> sent;
};

class FileOpsMacrosTest : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User"));
    }
    // Makes the job current directly, past the lists and the job selection, so the result is that
    // of processFileSave or processFileLoad alone. The job is not finished here: it stays current
    // until the next call replaces it or finishJob clears it.
    bool runMacroJob(uint32_t action, uint32_t fileId, std::string& text) {
        CFileOpsJob job;
        job.mFileKind = 13;
        job.mAction = action;
        job.setFileId(fileId);
        job.setNumber(5);
        job.setTarget(kTarget);
        job.setText("C:\\User\\macro006.zvg");
        manager->setCurrentJob(job);
        StdoutCapture out;
        const bool done = action == kFileActionSave ? manager->processFileSave() : manager->processFileLoad();
        text = out.text();
        return done;
    }

    // The IOC error lines print this identifier in decimal and the save's streaming error prints
    // it in hexadecimal, as 77000123.
    static constexpr uint32_t kTarget = 0x77000123;
    // Members are destroyed in reverse order, so the manager goes first, while its owner and the
    // drive it works on still exist.
    testsupport::TempDrive drive;
    AnsweringOwner owner;
    std::unique_ptr<CFileOpsManager> manager;
};

// Each question and clear as its owner reads it: the register words, the
// request flag and data type 2, the identifier to resolve.
TEST_F(FileOpsMacrosTest, RequestsAsTheOwnersReadThem) {
    // Slot 6 is E-MEM register 5 (1 + 5) and slot 2006 is E-DPM register 5 (2001 + 5). The slot
    // chooses the owner and the operation: 36 and 34 for the first, 37 and 35 for the second.
    const uint32_t master = manager->getSlot(6).owner;
    const uint32_t dpmMaster = manager->getSlot(2006).owner;
    manager->isRegisterEmpty(6, 5);
    manager->isRegisterEmpty(2006, 5);
    manager->clearRegister(6, 5, 7);
    manager->clearRegister(2006, 5, 7);
    manager->isMacroRegisterEmpty(kTarget, 5);
    manager->clearMacroRegister(kTarget, 5);
    // A clear carries its last argument in word 0 and the register in word 1: clearRegister(6, 5,
    // 7) gives 7, 5. A question, and both macro requests, carry the number in word 0 and leave
    // word 1 at 0.
    const struct {
        uint32_t op, target, word0, word1;
    } expected[] = {
        {36, master, 5, 0}, {37, dpmMaster, 5, 0}, {34, master, 7, 5}, {35, dpmMaster, 7, 5},
        {36, kTarget, 5, 0}, {34, kTarget, 5, 0},
    };
    ASSERT_EQ(owner.sent.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CFrameMsg& m = owner.sent[i];
        EXPECT_EQ(m.mOpType, expected[i].op);
        EXPECT_EQ(m.mTargetDID.getIDValue(), expected[i].target);
        EXPECT_EQ(m.mArg[0], expected[i].word0);
        EXPECT_EQ(m.mArg[1], expected[i].word1);
        EXPECT_EQ(m.mArgType, kMsgArgTypeRequest);
        EXPECT_EQ(m.mDataType, 2u);
        EXPECT_EQ(m.mResolveTarget, 1);
    }
}

// The empty answers: a byte in word 1 from the master; from the macro
// manager a byte in word 0 marked as one, so that an owner that leaves the
// request's macro number there is no answer.
TEST_F(FileOpsMacrosTest, EmptyAnswers) {
    // Each question must read its own word. In the first row only word 1 is set, so only the
    // register is empty; in the second only word 0 is, with the byte type. The third keeps a
    // nonzero 5 in word 0, but its type is still that of a request, so the macro is not taken as
    // empty.
    const struct {
        uint32_t arg0, arg1, argType;
        bool registerEmpty, macroEmpty;
    } cases[] = {
        {0, 1, kMsgArgTypeBool, true, false},
        {1, 0, kMsgDataByte, false, true},
        {5, 0, kMsgArgTypeRequest, false, false},
    };
    for (const auto& c : cases) {
        // The function refers to this turn's row, so it must be replaced before the next row is
        // tried.
        owner.answer = [&](CFrameMsg& msg) {
            msg.mArg[0] = c.arg0;
            msg.mArg[1] = c.arg1;
            msg.mArgType = c.argType;
            return uint32_t(kIOCSuccess);
        };
        EXPECT_EQ(manager->isRegisterEmpty(6, 5), c.registerEmpty) << c.arg0 << " " << c.arg1;
        EXPECT_EQ(manager->isMacroRegisterEmpty(kTarget, 5), c.macroEmpty) << c.arg0 << " " << c.arg1;
    }
}

// Any other result than success: the operation's line, false.
TEST_F(FileOpsMacrosTest, OwnersThatDoNotAnswer) {
    owner.answer = [](CFrameMsg&) { return uint32_t(kIOCOpTypeNotSupported); };
    const std::string master = std::to_string(manager->getSlot(6).owner);
    const std::string macros = std::to_string(kTarget);
    const struct {
        std::function<bool()> call;
        std::string text;
    } cases[] = {
        {[&] { return manager->isRegisterEmpty(6, 5); },
         "Error CFileOpsManager::isRegisterEmpty IOC error = 7; targetDID = " + master + "\n"},
        {[&] { return manager->clearRegister(6, 5, 7); },
         "Error CFileOpsManager::clearRegister IOC error = 7; targetDID = " + master + "\n"},
        {[&] { return manager->isMacroRegisterEmpty(kTarget, 5); },
         "Error CFileOpsManager::isMacroRegisterEmpty IOC error = 7; targetDID = " + macros + "\n"},
        {[&] { return manager->clearMacroRegister(kTarget, 5); },
         "Error CFileOpsManager::clearMacroRegister IOC error = 7; targetDID = " + macros + "\n"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(out.text(), c.text);
    }
}

// The macro file jobs: op 12 for a job with a file id, 14 without, 15 to
// load; refusals and streaming errors keep the old file.
TEST_F(FileOpsMacrosTest, MacroJobsAndTheirFailures) {
    owner.answer = [](CFrameMsg& msg) {
        *static_cast<std::ostream*>(msg.mCustomData) << "body\n";
        return uint32_t(kIOCSuccess);
    };
    std::string text;
    EXPECT_TRUE(runMacroJob(kFileActionSave, 0, text)) << text;
    EXPECT_TRUE(runMacroJob(kFileActionSave, 1, text)) << text;
    // The body stands once although two saves ran: the second save replaced the file instead of
    // adding to it. The lines before the body come from the manager, since the owner streams only
    // the body.
    EXPECT_EQ(drive.read("User/macro006.zvg"), "HEADER\tSOLVANE\t\n1\nbody\n");
    // The answer above writes to mCustomData as an output stream, which suits a save only, so it
    // is taken away before the load.
    owner.answer = nullptr;
    EXPECT_TRUE(runMacroJob(kFileActionLoad, 0, text)) << text;
    ASSERT_EQ(owner.sent.size(), 3u);
    const uint32_t ops[] = {14, 12, 15};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(owner.sent[i].mOpType, ops[i]);
        EXPECT_EQ(owner.sent[i].mTargetDID.getIDValue(), kTarget);
        EXPECT_EQ(owner.sent[i].mArg[0], 5u);
        EXPECT_EQ(owner.sent[i].mDataType, uint32_t(kMsgDataTextStream));
    }

    const std::string path = "C:\\User\\macro006.zvg";
    // Each operation fails in two ways: the delivery's own result, or a delivery that succeeds
    // with a handler status other than 0. Both must make the job fail, each with its own line.
    const struct {
        uint32_t action, result;
        uint16_t streamError;
        std::string text;
    } failures[] = {
        {kFileActionSave, kIOCTargetNotResolved, 0,
         "Error CFileOpsManager::processMacroSave IOC error = 2; targetDID = " + std::to_string(kTarget) + "\n"},
        {kFileActionSave, kIOCSuccess, 1, "Error CFileOpsManager::processMacroSave data streaming error, DeviceID = 77000123\n"},
        {kFileActionLoad, kIOCTargetNotResolved, 0, "Error CFileOpsManager::processMacroLoad IOC error = 2; path = " + path + "\n"},
        {kFileActionLoad, kIOCSuccess, 1, "Error CFileOpsManager::processMacroLoad data streaming error, path = " + path + "\n"},
    };
    for (const auto& f : failures) {
        owner.answer = [&](CFrameMsg& msg) {
            // Part of a body is written before the save fails, so the comparison with the old
            // contents below shows that an unfinished body does not reach the stored file.
            if (msg.mOpType == kIOCOpTypeUserFileSave) *static_cast<std::ostream*>(msg.mCustomData) << "half";
            msg.mHandlerStatus = f.streamError;
            return f.result;
        };
        EXPECT_FALSE(runMacroJob(f.action, 0, text));
        EXPECT_EQ(text, f.text);
        EXPECT_EQ(drive.read("User/macro006.zvg"), "HEADER\tSOLVANE\t\n1\nbody\n");
    }
    // Finishing clears the current job. Without one, both macro procedures must return false
    // instead of working on the job before.
    manager->finishJob(true);
    EXPECT_FALSE(manager->processMacroSave());
    EXPECT_FALSE(manager->processMacroLoad());
}

}  // namespace
