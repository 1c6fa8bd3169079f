/*
 * Drives the macro manager and checks the macro files, the queued run requests and the replies it
 * leaves behind. Most tests build one manager directly on a temporary drive without a play task,
 * send it calls or messages, then read the files back as text and drain the request queue. Macro
 * files are read when a manager starts, so a test that writes files must build the manager again
 * before using them. The last fixture builds the whole system tree instead and sends its events
 * through a suite's hub. Numbers in calls count from 0, those in file names from 1.
 */
#include "transitions/FrFeatureMacroMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "emem/EMemXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/crt.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kDir = "nv/suite1/macros/";
// One complete step line with its newline, so that expected files can be built by appending it and
// compared byte for byte.
const std::string kStep = "7 b 0 7c 0 0 77 0 0 0 0 1e 2\n";

// Turns the zero-based number into the one-based file name: 0 gives macro001.nva and 998 gives
// macro999.nva.
std::string fileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "macro%03d.nva", n + 1);
    return name;
}

class MacroMgr : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    // Destroys the old manager before building the next. A single reset(new ...) would construct
    // the new one while the old one was still alive on the same drive.
    void make() {
        mgr.reset();
        // No play task: the tests of the run rules look at the queued
        // requests themselves.
        mgr.reset(new CFrFeatureMacroMgr(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID(), nullptr, nullptr, false));
    }
    // Writes the version line, the name line and then the steps. Without a name the macro is
    // called after its zero-based number, so macro 1 is "N1" although its file is macro002.nva.
    void write(int n, const std::string& steps, const std::string& name = "") {
        drive.write(kDir + fileName(n), "#MACRO:V1\n" + (name.empty() ? "N" + std::to_string(n) : name) + "\n" + steps);
    }
    // The tests take an empty result to mean that the macro was deleted or never written.
    std::string file(int n) const { return drive.read(kDir + fileName(n)); }
    // The requests waiting for the play task, taken out.
    std::vector<MacroPlayRequest> requests() {
        std::vector<MacroPlayRequest> out;
        MacroPlayRequest r{};
        // The waiting count is checked first, so receive is called only when something is queued;
        // a short read ends the loop. The queue is empty afterwards, so a second call returns only
        // what was queued in between.
        while (mgr->getRequestFifo().waiting() > 0 && mgr->getRequestFifo().receive(&r, sizeof r) == sizeof r)
            out.push_back(r);
        return out;
    }
    // Sends the event synchronously. The message only points at the event on this stack frame, so
    // both are valid just for the length of the call. The control point comes back as mSender in a
    // queued run.
    uint32_t event(uint16_t id, std::vector<uint8_t> data, uint16_t cp = 9) {
        CpiEventData ev(id, mgr->getDID());
        ev.setData(data.data(), data.size());
        ev.mControlPoint = cp;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &ev;
        return mgr->processMsg(msg);
    }
    // The stream travels as a void pointer, which drops its type. Callers therefore cast to
    // std::istream* or std::ostream* first: the two bases of a stringstream can lie at different
    // addresses, and the pointer must be read back as the type it was given as.
    CFrameMsg fileMsg(uint32_t op, int32_t number, void* stream) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mDataType = kMsgDataTextStream;
        msg.mCustomData = stream;
        msg.mArg[0] = uint32_t(number);
        return msg;
    }

    // Declared before the manager, so it is destroyed after it and the files are still there while
    // the manager shuts down.
    testsupport::TempDrive drive;
    std::unique_ptr<CFrFeatureMacroMgr> mgr;
};

// The manager's two register parameters count once each in the E-MEM
// memory statistics, in their own family and no other.
TEST(MacroMgrParams, EachCountsOnceInItsFamily) {
    const struct {
        CMemoryCheck::eCounter family;
        // Each function creates one parameter and lets it go again at once. The count is still
        // expected to be one higher afterwards, so mObjects counts objects made, not objects
        // alive.
        void (*build)();
    } cases[] = {
        {CMemoryCheck::kUShort104B, [] { CMacroNumberRegParam number; }},
        {CMemoryCheck::kBool96, [] { CMacroEnableRegParam enable; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CMemoryCheck::name(c.family));
        // Counts are compared with a snapshot because anything built earlier in the same process
        // may already have raised them.
        uint32_t before[CMemoryCheck::kCounterCount];
        for (int f = 0; f < CMemoryCheck::kCounterCount; ++f)
            before[f] = CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects;
        c.build();
        for (int f = 0; f < CMemoryCheck::kCounterCount; ++f) {
            // Adds one for the expected family and zero for the others, so a parameter counted in
            // a wrong family fails as well.
            EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects, before[f] + (f == c.family ? 1u : 0u))
                << CMemoryCheck::name(CMemoryCheck::eCounter(f));
        }
    }
}

TEST_F(MacroMgr, StartUpMakesTheFolderAndReadsEveryHeader) {
    write(0, kStep, "First");
    write(998, kStep, "Last");
    // The manager from SetUp started before these two files existed; only a new one reads their
    // headers.
    make();
    EXPECT_EQ(mgr->getMacro(0).getName(), "First");
    EXPECT_EQ(mgr->getMacro(998).getName(), "Last");
    // Macro 1 has no file, which shows as size 0 rather than as an error.
    EXPECT_EQ(mgr->getMacro(1).getSize(), 0u);
    EXPECT_FALSE(mgr->getMacro(0).isOpen());
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    EXPECT_EQ(mgr->getCurrent(), kNoMacro);
    // The abort flag is set whenever these tests look at an idle manager, here after start-up and
    // later after a playing macro is stopped.
    EXPECT_TRUE(mgr->isAbortSet());
    // The parameters answer through the registry.
    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetParamObject;
    get.mPID = kPIDMacroName;
    // The fourth field of the device ID picks the macro, here 998, the highest number.
    get.mTargetDID = CDeviceID(kDIDMacroMgr, 0, 0, 998, 0);
    EXPECT_EQ(mgr->processMsg(get), kIOCSuccess);
    // Compares addresses: the reply must be the macro's own name parameter, not a copy of it.
    EXPECT_EQ(get.mResultParam, &mgr->getMacro(998).getNameParam());
}

TEST_F(MacroMgr, AFileInTheFolderPathIsReportedAndStartUpGoesOn) {
    // Releases the fixture's manager before a second temporary drive takes over.
    mgr.reset();
    testsupport::TempDrive blocked;
    // A plain file takes the name of the first folder in the path, so the folders below it cannot
    // be made.
    blocked.write("nv", "not a folder");
    // Has to start before the constructor runs, since the message is printed during construction.
    testsupport::StdoutCapture capture;
    CFrFeatureMacroMgr plain(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID(), nullptr, nullptr, false);
    EXPECT_NE(capture.text().find("Cannot create NV macro directory!\n"), std::string::npos);
    plain.learnMacro(3, false);
    EXPECT_EQ(plain.getStatus(), kMacroStatusRecording) << "recording writes nothing but starts";
    // Learning the number that is already recording stops it. With no folder to write to, the
    // macro ends with size 0.
    plain.learnMacro(3, false);
    EXPECT_EQ(plain.getStatus(), kMacroStatusIdle);
    EXPECT_EQ(plain.getMacro(3).getSize(), 0u);
    EXPECT_EQ(blocked.read("nv"), "not a folder");
}

TEST_F(MacroMgr, RunAndLearnByStatus) {
    write(1, kStep);
    write(2, "3 1 0\n");
    make();
    // Idle: a plain run queues once until the play task takes it; an
    // extended run always queues; out-of-range numbers do nothing.
    mgr->runMacro(1, false, -1, false, -1, 9);
    mgr->runMacro(2, false, -1, false, -1, 9);
    // The 3 arrives as the capture command, the 5 as the capture slot and the 9 as the sender.
    mgr->runMacro(2, true, 3, false, 5, 9);
    mgr->runMacro(-1, false, -1, false, -1, 9);
    mgr->runMacro(1500, true, -1, false, -1, 9);
    std::vector<MacroPlayRequest> r = requests();
    // Two of five calls remain: the plain run of 1 and the extended run of 2. The plain run of 2
    // is dropped because a plain run is already waiting, and -1 and 1500 are out of range, even
    // with the extended flag.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].mNumber, 1);
    EXPECT_EQ(r[0].mSender, 9);
    EXPECT_EQ(r[1].mNumber, 2);
    EXPECT_EQ(r[1].mCaptureCommand, 3);
    EXPECT_EQ(r[1].mCaptureSlot, 5);
    // 999 extended only releases captured messages, in any status.
    mgr->runMacro(999, true, 1, false, 2, 9);
    // 999 is one past the last macro, yet in the extended form it is queued like any other
    // request.
    ASSERT_EQ(requests().size(), 1u);

    // Learn 999 does nothing; learn 1 records, learning another appends it,
    // learning 1 again or -1 stops.
    mgr->learnMacro(999, false);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    // The append flag keeps the existing steps, which is why kStep still leads the file checked
    // below.
    mgr->learnMacro(1, true);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    EXPECT_EQ(mgr->getCurrent(), 1);
    // While recording, running another macro copies its steps to the end of the recording: the
    // single line of macro 2 lands after kStep.
    mgr->runMacro(2, false, -1, false, -1, 9);
    mgr->learnMacro(999, false);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    // Running the macro that is being recorded ends the recording instead of appending the macro
    // to itself.
    mgr->runMacro(1, false, -1, false, -1, 9);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    EXPECT_EQ(file(1), "#MACRO:V1\nN1\n" + kStep + "3 1 0\n");
    EXPECT_TRUE(requests().empty()) << "nothing is queued while recording";
    EXPECT_EQ(mgr->getCurrent(), 1) << "current stays after a recording";

    // A new recording of an unnamed macro names it after its number.
    mgr->learnMacro(4, false);
    mgr->learnMacro(-1, false);
    // Number 4 is named M005: one is added and the result is padded to three digits, as in the
    // file name.
    EXPECT_EQ(file(4), "#MACRO:V1\nM005\n");
}

TEST_F(MacroMgr, EventsInShortAndLongForms) {
    write(1, kStep);
    write(300, kStep);
    make();
    // Run, short form: u8 number, u8 extension flag.
    EXPECT_EQ(event(kEIDRun, {1, 0}, 7), kIOCEventSuccess);
    // Long form with the extension: u16 number, flag, command, start, slot.
    EXPECT_EQ(event(kEIDRun, {1, 44, 1, 2, 1, 0, 3}, 7), kIOCEventSuccess);
    // Extended but short of its fields: ignored. 999 from a panel: -1.
    event(kEIDRun, {0, 1, 1});
    // 3 * 256 + 231 = 999, which becomes -1 and so queues nothing.
    event(kEIDRun, {3, 231, 0});
    std::vector<MacroPlayRequest> r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].mNumber, 1);
    EXPECT_EQ(r[0].mSender, 7);
    EXPECT_EQ(r[1].mNumber, 300);
    EXPECT_EQ(r[1].mCaptureCommand, 2);
    EXPECT_EQ(r[1].mCaptureSlot, 3);

    // Learn, long form with append; above 999 stops as -1.
    event(kEIDLearn, {1, 44, 1});
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    EXPECT_EQ(mgr->getCurrent(), 300);
    // 0xffff is 65535, far above 999, so this stops the recording whichever macro it belongs to.
    event(kEIDLearn, {0xff, 0xff, 0});
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);

    // Copy (op 1) 300 to 5 in the long form, swap (op 2) 1 and 6 short.
    event(kEIDCopySwap, {1, 1, 44, 0, 5});
    EXPECT_EQ(file(5), file(300));
    event(kEIDCopySwap, {2, 1, 6});
    // Macro 6 was empty, so the swap leaves macro 1 without a file. The size held for macro 6 must
    // match the length of its new file.
    EXPECT_EQ(file(1), "");
    EXPECT_EQ(mgr->getMacro(6).getSize(), file(6).size());
    // Delete, short and long; a delay does nothing; missing data ignored.
    event(kEIDDelete, {5});
    EXPECT_EQ(file(5), "");
    event(kEIDDelete, {1, 44});
    EXPECT_EQ(file(300), "");
    event(kEIDMacroDelay, {0, 30, 2});
    event(kEIDCopySwap, {});
    // An event message that carries no event data is answered with a failure, unlike an event
    // whose data is merely too short.
    CFrameMsg bare;
    bare.mOpType = kIOCOpTypeEvent;
    EXPECT_EQ(mgr->processMsg(bare), kIOCFail);
}

TEST_F(MacroMgr, BusyMacrosAreNotTouched) {
    write(1, kStep);
    write(2, "3 1 0\n");
    make();
    // Recording in append mode keeps the old step, so any change let through by the calls below
    // would show in the file at the end.
    mgr->learnMacro(1, true);
    mgr->deleteMacro(1);
    mgr->copyMacro(2, 1);
    mgr->swapMacros(1, 2);
    mgr->copyMacro(1, 3);
    EXPECT_EQ(file(3), "") << "the recording macro is not a copy source either";
    mgr->copyMacro(2, 3);
    EXPECT_EQ(file(3), file(2)) << "others are";
    // A user-file load of the recording macro is refused (result word 1).
    std::stringstream text("SECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n#MACRO:V1\nX\n#END\n<END>\n");
    CFrameMsg load = fileMsg(kIOCOpTypeUserFileLoad, 1, static_cast<std::istream*>(&text));
    mgr->processMsg(load);
    EXPECT_EQ(load.mHandlerStatus, 1);
    CFrameMsg clear;
    clear.mOpType = kIOCOpTypeClearMacro;
    clear.mArg[0] = 1;
    mgr->processMsg(clear);
    EXPECT_EQ(clear.mHandlerStatus, 1);
    mgr->learnMacro(1, false);
    // None of the refused delete, copy, swap, load and clear calls left a trace: name and step are
    // those written at the start.
    EXPECT_EQ(file(1), "#MACRO:V1\nN1\n" + kStep);

    // Idle: deleting the current macro resets current.
    mgr->deleteMacro(1);
    EXPECT_EQ(file(1), "");
    EXPECT_EQ(mgr->getCurrent(), kNoMacro);
    // Swapping two empty macros changes nothing.
    mgr->swapMacros(7, 8);
    EXPECT_EQ(file(7) + file(8), "");
}

TEST_F(MacroMgr, PlayingRunsAbortQueueOrAreIgnored) {
    write(1, kStep);
    write(2, kStep);
    make();
    // Playing is started by hand, as no play task exists here to take a request from the queue.
    EXPECT_TRUE(mgr->startPlaying(1));
    EXPECT_EQ(mgr->getStatus(), kMacroStatusPlaying);
    // During playing a plain run of another macro is dropped, while the extended run below is
    // still queued.
    mgr->runMacro(2, false, -1, false, -1, 9);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusPlaying);
    EXPECT_TRUE(requests().empty());
    mgr->runMacro(2, true, -1, false, -1, 9);
    EXPECT_EQ(requests().size(), 1u);
    mgr->learnMacro(2, false);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusPlaying);
    // A plain run of the very macro that is playing stops it: the status falls back to idle and
    // the abort flag is set.
    mgr->runMacro(1, false, -1, false, -1, 9);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    EXPECT_TRUE(mgr->isAbortSet());
}

TEST_F(MacroMgr, UserFileSections) {
    write(3, kStep, "Saved");
    make();
    std::stringstream out;
    CFrameMsg save = fileMsg(kIOCOpTypeUserFileSave, 3, static_cast<std::ostream*>(&out));
    EXPECT_EQ(mgr->processMsg(save), kIOCSuccess);
    EXPECT_EQ(save.mHandlerStatus, 0);
    // The macro's file is copied unchanged between the begin tag and "#END"; only the lines around
    // it are added.
    EXPECT_EQ(out.str(), "SECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n#MACRO:V1\nSaved\n" + kStep + "#END\n<END>\n");

    std::stringstream in(out.str());
    // The number in the message picks the target, so text saved from macro 3 loads as macro 10,
    // name included.
    CFrameMsg load = fileMsg(kIOCOpTypeUserFileLoad, 10, static_cast<std::istream*>(&in));
    EXPECT_EQ(mgr->processMsg(load), kIOCSuccess);
    EXPECT_EQ(load.mHandlerStatus, 0);
    EXPECT_EQ(file(10), file(3));
    EXPECT_EQ(mgr->getMacro(10).getName(), "Saved");

    // An empty macro writes nothing and answers the flag and word 1.
    std::stringstream none;
    CFrameMsg empty = fileMsg(kIOCOpTypeNVSave, 11, static_cast<std::ostream*>(&none));
    mgr->processMsg(empty);
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(empty.mHandlerStatus, 1);
    EXPECT_EQ(empty.mArgType, uint32_t(kMsgDataByte));
    EXPECT_EQ(empty.mArg[0], 1u);
    // 999 is out of range and is answered with word 1, like an empty macro.
    CFrameMsg outOfRange = fileMsg(kIOCOpTypeUserFileSave, 999, static_cast<std::ostream*>(&none));
    mgr->processMsg(outOfRange);
    EXPECT_EQ(outOfRange.mHandlerStatus, 1);

    struct Case {
        std::string text;
        // The byte count runs to the end of the text without the last newline: 18 for the first
        // line, 2 for the second and 7 for the begin tag make 27. "nothing" gives 7.
        std::string report;
        // A complete header with a wrong section or tag is reported but leaves the word at 0. Text
        // that ends before a header is found gives 1.
        uint16_t word;
    } cases[] = {
        {"SECTION\tOTHER\t\"1\"\n1\n<BEGIN>\n", "FileOps Error: Missing expected section\n, Bytes read 27, error Message: Error in CFrFeatureMacroMgr.\n", 0},
        {"SECTION\tMACRO\t\"2\"\n1\n<BEGIN>\n", "FileOps Error: Invalid Section Tag\n, Bytes read 27, error Message: Error in CFrFeatureMacroMgr.\n", 0},
        {"nothing", "FileOps Error: Missing expected section\n, Bytes read 7, error Message: Error in CFrFeatureMacroMgr.\n", 1},
    };
    for (const Case& c : cases) {
        std::stringstream bad(c.text);
        CFrameMsg msg = fileMsg(kIOCOpTypeUserFileLoad, 12, static_cast<std::istream*>(&bad));
        // Made anew in each pass, so a case is compared with its own output only.
        testsupport::StdoutCapture capture;
        mgr->processMsg(msg);
        EXPECT_EQ(capture.text(), c.report) << c.text;
        EXPECT_EQ(msg.mHandlerStatus, c.word) << c.text;
    }

    // A section cut before its macro's "#END" or its "<END>" is refused
    // before anything is written: the macro stays as it was.
    const std::string kept = file(10);
    const struct {
        std::string text;
        const char* report;
    } cut[] = {
        {"SECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n#MACRO:V1\nCut\n" + kStep, "FileOps Error: Abrupt End of File\n"},
        {"SECTION\tMACRO\t\"1\"\n1\n<BEGIN>\n#MACRO:V1\nCut\n" + kStep + "#END\n", "FileOps Error: Missing Section End\n"},
    };
    for (const auto& c : cut) {
        std::stringstream bad(c.text);
        CFrameMsg msg = fileMsg(kIOCOpTypeUserFileLoad, 10, static_cast<std::istream*>(&bad));
        testsupport::StdoutCapture capture;
        mgr->processMsg(msg);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the output must begin with the report, and more may follow.
        EXPECT_EQ(capture.text().rfind(c.report, 0), 0u) << capture.text();
        EXPECT_EQ(msg.mHandlerStatus, 1);
        EXPECT_EQ(file(10), kept);
        EXPECT_EQ(mgr->getMacro(10).getName(), "Saved");
    }

    // Is-empty and clear.
    CFrameMsg ask;
    ask.mOpType = kIOCOpTypeIsMacroEmpty;
    // The same argument carries the question and the answer: the number goes in, and 0 for filled
    // or 1 for empty comes out. It must be set again before each ask.
    ask.mArg[0] = 10;
    mgr->processMsg(ask);
    EXPECT_EQ(ask.mArg[0], 0u);
    CFrameMsg clear;
    clear.mOpType = kIOCOpTypeClearMacro;
    clear.mArg[0] = 10;
    EXPECT_EQ(mgr->processMsg(clear), kIOCSuccess);
    EXPECT_EQ(file(10), "");
    ask.mArg[0] = 10;
    mgr->processMsg(ask);
    EXPECT_EQ(ask.mArg[0], 1u);
    // A number out of range is answered as empty.
    ask.mArg[0] = uint32_t(-1);
    mgr->processMsg(ask);
    EXPECT_EQ(ask.mArg[0], 1u);

    testsupport::StdoutCapture capture;
    CFrameMsg other;
    other.mOpType = kIOCOpTypeOpActionCustom;
    EXPECT_EQ(mgr->processMsg(other), kIOCOpTypeNotSupported);
    EXPECT_EQ(capture.text(), "ERROR: CMacroMgr::processMsg() called with un-supported optype.\n");
}

TEST_F(MacroMgr, EMemRunsOnceAnEffectReachesAnotherRegister) {
    write(1, kStep);
    make();
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    // The ready message comes before any register is learned or recalled, and the sublevel is
    // looked at only after it.
    EXPECT_EQ(mgr->processMsg(ready), kIOCSuccess);
    EXPECT_EQ(mgr->getSublevel()->getSublevelType(), kMacroSublevelType);
    // Sets the manager's current number and enable values, which a following learn stores in a
    // register. A failing ASSERT leaves only this lambda, not the test.
    auto set = [&](bool enabled) {
        CPISetData number(kPIDEMemMacroNumber, mgr->getDID().getIDValue(), kSetCmdAbs, true);
        number.setUInt16(1);
        CPISetData enable(kPIDEMemMacroEnable, mgr->getDID().getIDValue(), kSetCmdAbs, true);
        enable.setBool(enabled);
        ASSERT_EQ(mgr->getObjMap().processSetMessage(&number), 0);
        ASSERT_EQ(mgr->getObjMap().processSetMessage(&enable), 0);
    };
    // Register 5 runs macro 1, register 6 holds it disabled.
    const CEMemReg r5(5, 0), r6(6, 0);
    set(true);
    mgr->learnRegister(CEMemLearnRequest::learn(r5, false));
    set(false);
    mgr->learnRegister(CEMemLearnRequest::learn(r6, false));
    mgr->recallRegister(r6);
    EXPECT_TRUE(requests().empty()) << "not enabled in register 6";
    mgr->recallRegister(r5);
    // Takes the first run out, so the count below belongs to the second recall alone.
    requests();
    mgr->recallRegister(r5);
    EXPECT_EQ(requests().size(), 1u) << "a plain recall runs every time";

    CEMemRecallRequest step;
    step.mTarget = r5;
    int runs = 0;
    // Two runs are expected from four steps: one on first reaching register 5, none for the
    // repeat, none in register 6 where the macro is disabled, and one on coming back to 5. The
    // queue is drained after each step.
    for (const CEMemReg& from : {r5, r5, r6, r5}) {
        step.mSource = from;
        mgr->recallFromRequest(step);
        runs += int(requests().size());
    }
    EXPECT_EQ(runs, 2) << "an effect runs when it reaches another register";
    step.mLeave = true;
    step.mSource = r6;
    mgr->recallFromRequest(step);
    EXPECT_TRUE(requests().empty()) << "no keyframes: nothing";
    step.mLeave = false;
    step.mTransition = true;
    mgr->recallFromRequest(step);
    EXPECT_TRUE(requests().empty()) << "inside a segment: nothing";
    // The source is still register 6, which is disabled, so the one run can only come from the
    // target, register 5.
    step.mCut1 = true;
    mgr->recallFromRequest(step);
    EXPECT_EQ(requests().size(), 1u) << "a segment's start recalls the to-register";

    std::string label;
    mgr->getLabel(label);
    EXPECT_EQ(label, "Macro");
}

TEST_F(MacroMgr, RegisterXmlCarriesNumberThenEnable) {
    write(1, kStep);
    make();
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    mgr->processMsg(ready);
    CPISetData number(kPIDEMemMacroNumber, mgr->getDID().getIDValue(), kSetCmdAbs, true);
    number.setUInt16(1);
    CPISetData enable(kPIDEMemMacroEnable, mgr->getDID().getIDValue(), kSetCmdAbs, true);
    enable.setBool(true);
    mgr->getObjMap().processSetMessage(&number);
    mgr->getObjMap().processSetMessage(&enable);
    const CEMemReg r9(9, 0);
    mgr->learnRegister(CEMemLearnRequest::learn(r9, false));

    CNVXmlDoc::instance().newDocument("Reg");
    // The register target is a global that tells the XML code which register is meant. It is saved
    // here and put back once the second manager has read its data.
    const CRegisterTarget saved = gRegisterTarget;
    gRegisterTarget = CRegisterTarget();
    // Must name the register learned above, 9, or another register's values would be written.
    gRegisterTarget.set(9, 0, 0);
    mgr->writeRegisterXml(CNVXmlDoc::instance().getRoot());
    std::ostringstream text;
    CNVXmlDoc::instance().getRoot().node().print(text, "", pugi::format_raw);
    const size_t first = text.str().find("<RegParam");
    const size_t bool_ = text.str().find("datatype=\"Bool\">true</RegParam>");
    ASSERT_NE(first, std::string::npos) << text.str();
    ASSERT_NE(bool_, std::string::npos) << text.str();
    // If the number element is missing, find returns npos, the largest size_t, so this comparison
    // fails in that case too.
    EXPECT_LT(text.str().find("datatype=\"UInt16\">1</RegParam>"), bool_) << text.str();

    // Another manager takes the register from the element and runs it.
    CFrFeatureMacroMgr other(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID(), nullptr, nullptr, false);
    {
        // The master's registry already holds the first manager's sublevel.
        testsupport::StdoutCapture duplicate;
        other.processMsg(ready);
    }
    // Has to run while the document is open and the register target still points at register 9;
    // both are undone right after.
    other.readRegisterXml(CNVXmlDoc::instance().getRoot());
    gRegisterTarget = saved;
    CNVXmlDoc::instance().close();
    // This manager has learned nothing itself, so a queued run proves that both number and enable
    // came out of the XML.
    other.recallRegister(r9);
    EXPECT_EQ(other.getRequestFifo().waiting(), 1u);
}

TEST(MacroDirectory, MakeDirectoryPath) {
    testsupport::TempDrive drive;
    // A file in the root that the last two cases run into, once as a parent folder and once as the
    // folder itself.
    drive.write("plain", "x");
    // The path must start at the root, either with C: or without a drive letter. Folders that
    // already exist count as made, as the second case shows; relative paths, another drive and a
    // plain file in the way fail.
    struct Case {
        const char* path;
        bool made;
    } cases[] = {
        {"C:\\nv\\suite1\\macros", true},
        {"C:\\NV\\SUITE1\\macros", true},  // the same folders by the drive's case rule
        {"\\a\\b", true},
        {"C:x\\y", false},
        {"nv\\x", false},
        {"CC:\\x", false},
        {"D:\\x", false},
        {"C:\\plain\\sub", false},
        {"C:\\plain", false},
    };
    for (const Case& c : cases) EXPECT_EQ(makeDirectoryPath(c.path), c.made) << c.path;
    crt::FileStat st{};
    // Looks at the drive itself, so the folder is proved to exist apart from the function's own
    // answer.
    EXPECT_EQ(crt::stat("C:\\nv\\suite1\\macros", &st), 0);
    EXPECT_TRUE(st.isDirectory);
}

// Through the running tree, as suite 2's panel (the local control point of
// its surface A), which names its suite's manager as every panel does:
// suite-relative.
class MacroMgrWired : public ::testing::Test {
protected:
    static constexpr uint16_t kSuite2Panel = 4;
    void SetUp() override {
        {
            // Keeps the start-up output of the whole tree out of the test log; the inner block
            // ends the capture before the checks.
            testsupport::StdoutCapture quiet;
            root.reset(new CSysResourceMgr());
        }
        // Suites count from 0 here, so index 1 is suite 2, whose macros lie under suite2.
        hub = root->getSuiteComm(1);
        ASSERT_NE(hub, nullptr);
        mgr = hub->getMacroMgr();
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override { end(); }
    // May be called twice: a test can end the program early, and TearDown then resets an empty
    // pointer, which does nothing.
    void end() {
        testsupport::StdoutCapture quiet;
        root.reset();
    }
    auto event(uint16_t id, const std::vector<uint8_t>& bytes) {
        CpiEventData e(id, CDeviceID(kDIDMacroMgr, 0, 0, 0));
        e.setData(bytes.data(), bytes.size());
        // The device ID above names no particular suite; the panel's control point and the hub
        // decide which manager is reached.
        e.mControlPoint = kSuite2Panel;
        return hub->getAppEventObject(&e);
    }
    int16_t setName(uint32_t macro, const char* text) {
        // The macro's zero-based number goes in the fourth field of the device ID.
        CPISetData name(kPIDMacroName, CDeviceID(kDIDMacroMgr, 0, 0, macro, 0).getIDValue(), kSetCmdAbs, true);
        name.setString(text);
        name.mControlPoint = kSuite2Panel;
        return hub->processSetMessage(&name);
    }

    // Declared before the tree, so the drive outlives it and files written during shutdown can
    // still be read.
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    // This and the manager pointer lead into the tree held by root, so neither may be used after
    // end().
    CSuiteComm* hub = nullptr;
    CFrFeatureMacroMgr* mgr = nullptr;
};

// A panel's learn event and name set reach the suite's manager by the hub.
TEST_F(MacroMgrWired, PanelEventsAndNamesThroughTheHub) {
    // Short form: number 41 without append, which is file macro042.nva.
    EXPECT_EQ(event(kEIDLearn, {41, 0}), 1);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    EXPECT_EQ(mgr->getCurrent(), 41);
    EXPECT_EQ(event(kEIDLearn, {41, 0}), 1);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    EXPECT_EQ(drive.read("NV/suite2/macros/macro042.nva"), "#MACRO:V1\nM042\n");

    EXPECT_EQ(setName(41, "Opening"), int16_t(kIOCSuccess));
    // Setting the name rewrites the file at once, with no save in between.
    EXPECT_EQ(drive.read("NV/suite2/macros/macro042.nva"), "#MACRO:V1\nOpening\n");
}

// The macros' files are their only store: nothing of a macro waits for a
// later save. An end of the program during a recording keeps the steps
// recorded so far and the name a panel gave the macro meanwhile.
TEST_F(MacroMgrWired, AnEndDuringARecordingKeepsItsStepsAndItsNewName) {
    ASSERT_EQ(event(kEIDLearn, {41, 0}), 1);
    ASSERT_EQ(mgr->getStatus(), kMacroStatusRecording);
    // The delay is sent while recording is on, so it becomes a step; in the idle state the same
    // event does nothing.
    EXPECT_EQ(event(kEIDMacroDelay, {0, 3, 0}), 1);
    EXPECT_EQ(setName(41, "Opening"), int16_t(kIOCSuccess));
    // Shuts the tree down with the recording still running; no learn event has stopped it.
    end();
    const std::string text = drive.read("NV/suite2/macros/macro042.nva");
    const std::string head = "#MACRO:V1\nOpening\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Checks only how the step begins, and the next line that its newline was written too, so the
    // last line is not cut off.
    EXPECT_EQ(text.substr(head.size(), 2), "7 ") << "the delay step";
    EXPECT_EQ(text.back(), '\n');
    // No side file with this ending may be left beside the finished macro.
    EXPECT_FALSE(drive.exists("NV/suite2/macros/macro042.nva.~nv"));
}

}  // namespace
