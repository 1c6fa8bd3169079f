// Recording panel messages into macros, capture slots, and playback on the
// play task with delay steps counted in fields.
#include "transitions/FrFeatureMacroMgr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"
#include "transitions/MacroCapture.h"

namespace {

// Relative to the temporary drive's root. It is joined with fileName() both to write a macro
// before a run and to read a recording back.
constexpr const char* kDir = "nv/suite1/macros/";
// Identity the managers under test are built with. It is also the target of steps meant for the
// manager itself, so a step carrying it must not reach the hub in playback.
const CDeviceID kManagerDID(kDIDMacroMgr, 0, 0, 0);

// Puts the kind in the top byte and the rest below it, so did(2) gives 0x02000001. A low value
// above 0xffffff would spill into the kind.
uint32_t did(uint32_t kind, uint32_t low = 1) { return kind << 24 | low; }

// Macro numbers count from 0 in the code but from 1 on the drive: fileName(4) is macro005.nva. The
// default names in recorded headers shift the same way, hence M005 for macro 4.
std::string fileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "macro%03d.nva", n + 1);
    return name;
}

// The panel bytes of a data object, read back by the landed readers.
std::vector<uint8_t> wire(CpiData& data) {
    // Starts with 16 bytes more than the reported total, then shrinks to the length streamOut()
    // returns, so the vector ends exactly at the last byte written.
    std::vector<uint8_t> bytes(data.getTotalSize() + 16);
    bytes.resize(data.streamOut(bytes.data(), uint32_t(bytes.size())));
    return bytes;
}

// The set goes out through streamOut() and back in through streamIn(), so tests work with an
// object in the state the reader leaves, not the one the constructor leaves. The caller owns the
// result and must keep it alive while a CFrameMsg points at it.
std::unique_ptr<CPISetData> setFromPanel(uint16_t pid, uint32_t target, uint32_t command = kSetCmdAbs,
                                         uint16_t value = 7) {
    CPISetData sent(pid, target, command, true);
    sent.setUInt16(value);
    std::vector<uint8_t> bytes = wire(sent);
    std::unique_ptr<CPISetData> read(new CPISetData());
    read->streamIn(bytes.data(), uint32_t(bytes.size()));
    return read;
}

// Same round trip as setFromPanel(), for events. Without a data argument the event carries the
// single byte 1.
std::unique_ptr<CpiEventData> eventFromPanel(uint16_t id, uint32_t target, std::vector<uint8_t> data = {1}) {
    CpiEventData sent(id, target);
    sent.setData(data.data(), data.size());
    std::vector<uint8_t> bytes = wire(sent);
    std::unique_ptr<CpiEventData> read(new CpiEventData());
    read->streamIn(bytes.data(), uint32_t(bytes.size()));
    return read;
}

// A message as the hub addresses it.
CFrameMsg addressed(uint32_t op, uint32_t dataType, const CDeviceID& target, CpiData& data, uint16_t cp) {
    CFrameMsg msg;
    msg.mOpType = op;
    msg.mDataType = dataType;
    msg.mTargetDID = target;
    msg.mCPID = int16_t(cp);
    // The control point goes into the data object as well as the message. FakeHub reads the sender
    // from the data, so without this line the checks on cp would not see the sender.
    data.mControlPoint = cp;
    return msg;
}
// The overloads differ in the data type, the operation code and the pointer they fill. The message
// keeps a plain pointer to the caller's object, which must outlive it.
CFrameMsg panelMessage(CPISetData& set, uint16_t cp = 12) {
    CFrameMsg msg = addressed(kIOCOpTypeSetParam, kMsgDataSetData, set.getDeviceID(), set, cp);
    msg.mSetData = &set;
    return msg;
}
CFrameMsg panelMessage(CpiEventData& event, uint16_t cp = 12) {
    CFrameMsg msg = addressed(kIOCOpTypeGetEventObject, kMsgDataEventData, event.mDeviceID, event, cp);
    msg.mEventData = &event;
    return msg;
}
CFrameMsg panelMessage(CpiListData& list, uint16_t cp = 12) {
    CFrameMsg msg = addressed(kIOCOpTypeSetList, kMsgDataListData, list.mDeviceID, list, cp);
    msg.mListData = &list;
    return msg;
}

// A step line as a recording writes it.
std::string stepLine(uint32_t kind, CpiData& data) {
    // Only the payload goes into a step line, not the full panel form that wire() produces.
    std::vector<uint8_t> payload(data.getPayloadSize());
    data.streamDataOut(payload.data(), uint32_t(payload.size()));
    char part[16];
    // Kind, count and bytes are all hexadecimal without leading zeros. Kind 3 with the payload 10
    // 0f ff becomes "3 3 10 f ff", and a count of 20 is written as 14.
    std::snprintf(part, sizeof part, "%x %zx", kind, payload.size());
    std::string line = part;
    for (uint8_t b : payload) {
        std::snprintf(part, sizeof part, " %x", b);
        line += part;
    }
    return line + "\n";
}
std::string setStep(uint16_t pid, uint32_t target, uint16_t value = 7) {
    return stepLine(3, *setFromPanel(pid, target, kSetCmdAbs, value));
}
// Writes events as kind 8, while recordings write them as kind 7. Playback accepts 8 as shown by
// the tests that use this helper, and the recording tests therefore build their expected lines
// with stepLine(7, ...) instead.
std::string eventStep(uint16_t id, uint32_t target, std::vector<uint8_t> data = {1}) {
    return stepLine(8, *eventFromPanel(id, target, data));
}
// kEIDMacroDelay to the manager: u16 amount, i8 unit.
std::string delayStep(uint16_t amount, int8_t unit) {
    // The amount is sent high byte first: 300 with unit 1 gives the bytes 1, 44, 1. The manager
    // reads it as signed, so amounts from 32768 up count as negative.
    return eventStep(kEIDMacroDelay, kManagerDID.getIDValue(), {uint8_t(amount >> 8), uint8_t(amount), uint8_t(unit)});
}

// What playback and releases hand to the hub.
struct Delivered {
    // Set by the sink method that was called: 3 for a set, 4 for a list, 8 for an event, whatever
    // kind number the step line had.
    uint32_t kind;
    uint32_t id;  // PID, list identifier or event identifier
    uint16_t cp;
    // Filled for sets only; lists and events leave it at 0.
    uint16_t value;
};

// Records deliveries in order. They arrive on the play task while the test thread polls, so the
// list is guarded by a mutex and handed out as a copy.
class FakeHub : public CMacroStepSink {
public:
    void deliverSet(CPISetData& set) override {
        add({3, set.getPID(), set.mControlPoint, set.getUInt16()});
        // The hook runs after the delivery is recorded and with the lock released. It can
        // therefore block or call back into the manager while the test thread still reads count()
        // and got().
        if (mOnSet) mOnSet(set);
    }
    void deliverList(CpiListData& list) override { add({4, uint32_t(list.mListID), list.mControlPoint, 0}); }
    void deliverEvent(CpiEventData& event) override { add({8, event.mEventID, event.mControlPoint, 0}); }
    std::vector<Delivered> got() {
        std::lock_guard<std::mutex> g(mLock);
        return mGot;
    }
    size_t count() {
        std::lock_guard<std::mutex> g(mLock);
        return mGot.size();
    }
    // Stays 0 until something has been delivered since construction or the last clear().
    // taskAsleep() depends on that to know which thread to look at.
    int threadId() const { return mThread.load(); }
    void clear() {
        std::lock_guard<std::mutex> g(mLock);
        mGot.clear();
        // Forgetting the thread makes taskAsleep() fail until the next delivery, so a later check
        // cannot pass on the strength of an earlier run.
        mThread = 0;
    }
    // Runs on the play task at each delivered set.
    std::function<void(CPISetData&)> mOnSet;

private:
    void add(const Delivered& d) {
        mThread = testsupport::currentThreadId();
        std::lock_guard<std::mutex> g(mLock);
        mGot.push_back(d);
    }
    std::mutex mLock;
    std::vector<Delivered> mGot;
    std::atomic<int> mThread{0};
};

// Fixture with a live play task, a recording sink and a temporary drive. Fields do not pass by
// themselves here: a delay advances only when a test calls ticks().
class MacroPlay : public ::testing::Test {
protected:
    void SetUp() override {
        gReferenceRate = 60;
        make();
    }
    void TearDown() override {
        // The manager goes first, so its play task is gone before the global rate is put back.
        mgr.reset();
        gReferenceRate = 60;
    }
    // Tests that need macro files write them first and call this again, so the new manager is
    // built with the files in place. The old manager is destroyed before the new one exists; the
    // two would otherwise share the drive and the hub.
    void make() {
        mgr.reset();
        testsupport::StdoutCapture started;
        mgr.reset(new CFrFeatureMacroMgr(kManagerDID, CFrameID()));
        // The task prints this line from its own thread, so the test has to wait for it. The sink
        // is attached only afterwards and before any run, so no step can be played without it.
        EXPECT_TRUE(started.waitFor("playMacroTask started for suite 1\n"));
        mgr->setStepSink(&hub);
    }
    // Adds a valid two-line header with the name M, so callers pass step lines only. An empty
    // string gives a macro that has a header and no steps.
    void write(int n, const std::string& steps) { drive.write(kDir + fileName(n), "#MACRO:V1\nM\n" + steps); }
    // Both conditions are needed. The status can still be idle just after a request, before the
    // task has taken it up, and the last step can be delivered while the macro is still playing.
    // The count is a lower limit, so tests check the exact number afterwards.
    bool idleWith(size_t delivered) {
        return testsupport::waitUntil(
            [&] { return hub.count() >= delivered && mgr->getStatus() == kMacroStatusIdle; });
    }
    // The play task sleeps (in a delay or on the FIFO) once it has done what
    // it could.
    bool taskAsleep() { return hub.threadId() != 0 && testsupport::waitUntilBlocked(hub.threadId()); }
    // Each call counts as one field and runs on the caller's thread, which is the play task when a
    // hook calls it.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) mgr->tickDelay();
    }

    // Members are destroyed in reverse order, so the manager declared last goes before the hub and
    // the drive its play task uses.
    testsupport::TempDrive drive;
    FakeHub hub;
    std::unique_ptr<CFrFeatureMacroMgr> mgr;
};

}  // namespace

TEST(MacroRecordFilter, Table) {
    struct Case {
        const char* what;
        // Evaluated in the loop below, so each case builds its own data, keeps it alive during the
        // shouldRecord() call and frees it afterwards.
        std::function<bool()> recorded;
        bool expected;
    };
    auto set = [](uint16_t pid, uint32_t target, uint32_t command = kSetCmdAbs) {
        // Captures by value, because the returned function runs after this outer call has ended
        // and its parameters are gone.
        return [=] {
            std::unique_ptr<CPISetData> data = setFromPanel(pid, target, command);
            return CFrFeatureMacroMgr::shouldRecord(panelMessage(*data));
        };
    };
    auto event = [](uint16_t id, uint32_t target) {
        return [=] {
            std::unique_ptr<CpiEventData> data = eventFromPanel(id, target);
            return CFrFeatureMacroMgr::shouldRecord(panelMessage(*data));
        };
    };
    auto list = [](uint32_t target) {
        return [=] {
            CpiListData data(3, 0, CDeviceID(target), 1, 0);
            return CFrFeatureMacroMgr::shouldRecord(panelMessage(data));
        };
    };
    const uint32_t me = did(kDIDME);
    // The PID and event cases probe the filter at its edges. 4537 is recorded between the refused
    // 4536 and 4538, and events 1200 and 1211 are refused while 1212 is recorded. For the manager
    // and zero the default is reversed: only the delay, or the two test pattern signals, get
    // through.
    const Case cases[] = {
        {"absolute set", set(100, me), true},
        {"relative set", set(100, me, kSetCmdRel), false},
        {"detent", set(100, me, kSetCmdDetent), false},
        {"factory default", set(100, me, kSetCmdFactoryDefault), false},
        {"toggle", set(100, me, kSetCmdToggle), false},
        {"PID 0", set(0, me), false},
        {"lever arm", set(kPIDLeverArm, me), false},
        {"4535", set(4535, me), false},
        {"4536", set(4536, me), false},
        {"4537", set(4537, me), true},
        {"4538", set(4538, me), false},
        {"4546", set(4546, me), false},
        {"4547", set(4547, me), true},
        {"6070", set(6070, me), false},
        {"6071", set(6071, me), true},
        {"6072", set(6072, me), false},
        {"6076", set(6076, me), false},
        {"6079", set(6079, me), false},
        {"6636", set(6636, me), false},
        {"6639", set(6639, me), false},
        {"6640", set(6640, me), true},
        {"zero: top signal", set(kPIDTestPatternTopSignal, did(kDIDZero)), true},
        {"zero: bottom signal", set(kPIDTestPatternBottomSignal, did(kDIDZero)), true},
        {"zero: other", set(100, did(kDIDZero)), false},
        {"set to the manager", set(kPIDMacroName, kManagerDID.getIDValue()), false},
        {"suite profile list", list(did(kDIDSuiteProfileForDevice)), true},
        {"source rules list", list(did(kDIDSourceRules)), true},
        {"other list", list(me), false},
        {"event", event(2, me), true},
        {"event to zero", event(2, did(kDIDZero)), false},
        {"event 125", event(125, me), false},
        {"event 1200", event(1200, me), false},
        {"event 1211", event(1211, me), false},
        {"event 1212", event(1212, me), true},
        {"delay to the manager", event(kEIDMacroDelay, kManagerDID.getIDValue()), true},
        {"run to the manager", event(kEIDRun, kManagerDID.getIDValue()), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.recorded(), c.expected) << c.what;

    // Without their data, or of another type: never.
    CFrameMsg bare;
    // The target is one that is recorded in the table above, so the missing data or the operation
    // type is what refuses these messages. A set operation without set data must be turned down,
    // not dereferenced.
    bare.mOpType = kIOCOpTypeSetParam;
    bare.mTargetDID = CDeviceID(me);
    EXPECT_FALSE(CFrFeatureMacroMgr::shouldRecord(bare));
    bare.mOpType = kIOCOpTypeEvent;
    EXPECT_FALSE(CFrFeatureMacroMgr::shouldRecord(bare));
    bare.mOpType = kIOCOpTypeGetParamObject;
    EXPECT_FALSE(CFrFeatureMacroMgr::shouldRecord(bare));
}

TEST(MacroRecording, StepsArePanelPayloadsAndFromMacroPasses) {
    testsupport::TempDrive drive;
    CFrFeatureMacroMgr mgr(kManagerDID, CFrameID(), nullptr, nullptr, false);
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 0x1234);
    std::unique_ptr<CPISetData> rel = setFromPanel(100, did(kDIDME), kSetCmdRel);
    std::unique_ptr<CpiEventData> ev = eventFromPanel(2, did(kDIDME), {9, 8});
    std::unique_ptr<CpiEventData> delay =
        eventFromPanel(kEIDMacroDelay, kManagerDID.getIDValue(), {0, 5, 1});
    CpiListData profile(3, 0, CDeviceID(did(kDIDSuiteProfileForDevice)), 1, 0);
    CFrameMsg setMsg = panelMessage(*a);

    // Not recording: everything passes, nothing is written.
    EXPECT_TRUE(mgr.recordCplMessage(setMsg, false));
    // learnMacro() toggles: the first call opens the recording and the second call with the same
    // number closes it. The file is read only after the second.
    mgr.learnMacro(4, false);
    ASSERT_EQ(mgr.getStatus(), kMacroStatusRecording);
    // The result says whether the message goes on to the hub, not whether it was written. The
    // relative set below returns true as well, although it leaves no step.
    EXPECT_TRUE(mgr.recordCplMessage(setMsg, false));
    CFrameMsg relMsg = panelMessage(*rel);
    EXPECT_TRUE(mgr.recordCplMessage(relMsg, false));
    CFrameMsg evMsg = panelMessage(*ev);
    EXPECT_TRUE(mgr.recordCplMessage(evMsg, false));
    CFrameMsg delayMsg = panelMessage(*delay);
    EXPECT_TRUE(mgr.recordCplMessage(delayMsg, false));
    CFrameMsg listMsg = panelMessage(profile);
    EXPECT_TRUE(mgr.recordCplMessage(listMsg, false));
    // Played or released messages are never recorded.
    EXPECT_TRUE(mgr.recordCplMessage(setMsg, true));
    mgr.learnMacro(4, false);
    // Four steps in arrival order. The relative set is missing because of the filter and the
    // second pass of the first set because it came from a macro. The delay is written although its
    // target is the manager.
    EXPECT_EQ(drive.read(std::string(kDir) + fileName(4)),
              "#MACRO:V1\nM005\n" + stepLine(3, *a) + stepLine(7, *ev) + stepLine(7, *delay) + stepLine(4, profile));
    // The size kept in memory counts header and steps and has to match the bytes on the drive.
    EXPECT_EQ(mgr.getMacro(4).getSize(), drive.read(std::string(kDir) + fileName(4)).size());
}

TEST(MacroRecording, NoFileWritesNothingAndTheStepReaching4MiBIsTheLast) {
    {
        testsupport::TempDrive blocked;
        // A plain file named nv stands where the folder should be, so the macro folder cannot be
        // created and the recording has no file to open.
        blocked.write("nv", "not a folder");
        testsupport::StdoutCapture quiet;
        CFrFeatureMacroMgr mgr(kManagerDID, CFrameID(), nullptr, nullptr, false);
        mgr.learnMacro(2, false);
        std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME));
        CFrameMsg msg = panelMessage(*a);
        EXPECT_TRUE(mgr.recordCplMessage(msg, false));
        EXPECT_EQ(mgr.getMacro(2).getSize(), 0u);
        // The status still says recording, so a second learnMacro() would be needed to end it even
        // though nothing is being stored.
        EXPECT_EQ(mgr.getStatus(), kMacroStatusRecording);
    }
    testsupport::TempDrive drive;
    CFrFeatureMacroMgr mgr(kManagerDID, CFrameID(), nullptr, nullptr, false);
    CPISetData big(kPIDFrameName, did(kDIDME), kSetCmdAbs, true);
    // A byte of text becomes three characters in the step line (" 78" for x). With the text kept
    // whole, a line is about 180,000 characters and some 24 steps reach 4 MiB.
    big.setString(std::string(60000, 'x'));
    CFrameMsg msg = panelMessage(big);
    mgr.learnMacro(6, false);
    // Taken right after the start, when only the header counts. The limit applies to the steps
    // alone, so the header is subtracted in the checks below.
    const uint32_t header = mgr.getMacro(6).getSize();
    uint32_t before = 0;
    int steps = 0;
    // The bound of 100 steps is far above what the limit needs and only stops the loop if the
    // recording never ends by itself.
    while (mgr.getStatus() == kMacroStatusRecording && steps < 100) {
        before = mgr.getMacro(6).getSize();
        mgr.recordCplMessage(msg, false);
        ++steps;
    }
    EXPECT_EQ(mgr.getStatus(), kMacroStatusIdle);
    const uint32_t size = mgr.getMacro(6).getSize();
    EXPECT_GE(size - header, kMacroStepLimit);
    // Together with the check above, this pins the rule. The step that crosses the limit is
    // written whole, and the one before it had not reached the limit yet.
    EXPECT_LT(before - header, kMacroStepLimit) << "a step after the one that reached 4 MiB";
    EXPECT_EQ(drive.read(std::string(kDir) + fileName(6)).size(), size);
    // Once the recording has ended itself, further messages leave the macro's size unchanged.
    mgr.recordCplMessage(msg, false);
    EXPECT_EQ(mgr.getMacro(6).getSize(), size);
}

TEST(MacroCaptureSet, BeginEndHoldTakeAndResize) {
    CMacroCaptureSet set;
    EXPECT_EQ(set.getSlotCount(), kMacroCaptureSlots);
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 1);
    std::unique_ptr<CPISetData> b = setFromPanel(101, did(kDIDME), kSetCmdAbs, 2);
    std::unique_ptr<CpiEventData> ev = eventFromPanel(2, did(kDIDME));
    CFrameMsg am = panelMessage(*a, 12);
    CFrameMsg bm = panelMessage(*b, 13);
    CFrameMsg em = panelMessage(*ev, 14);

    // A false result means the message was not taken and should go its normal way.
    EXPECT_FALSE(set.captureMessage(am)) << "no active slot";
    // Numbers outside the slots are ignored: neither call makes a slot active.
    set.beginCapture(-1);
    set.beginCapture(4096);
    EXPECT_FALSE(set.isActive());
    set.beginCapture(7);
    // Set, event, set: mixing the types shows that one common order is kept, not one list for each
    // type.
    EXPECT_TRUE(set.captureMessage(am));
    EXPECT_TRUE(set.captureMessage(em));
    EXPECT_TRUE(set.captureMessage(bm));
    // A list cannot be held: reported and dropped, still taken.
    CpiListData list(3, 0, CDeviceID(did(kDIDSourceRules)), 1, 0);
    CFrameMsg lm = panelMessage(list);
    {
        testsupport::StdoutCapture out;
        EXPECT_TRUE(set.captureMessage(lm));
        EXPECT_EQ(out.text(), "cannot record\n");
    }
    ASSERT_NE(set.getCapture(7), nullptr);
    // Four messages were taken but three are held, because the list was dropped.
    EXPECT_EQ(set.getCapture(7)->size(), 3u);
    // Any slot in range ends the active one; out of range does nothing.
    set.endCapture(5000);
    EXPECT_EQ(set.getActiveSlot(), 7);
    set.endCapture(3);
    EXPECT_FALSE(set.isActive());
    EXPECT_FALSE(set.captureMessage(am));

    // Released in arrival order, each in its own sender's name.
    FakeHub hub;
    // Ownership moves to the caller and the slot is left without a capture. That is why
    // getCapture() is null here and a second take further down returns null too.
    std::unique_ptr<CMacroCapture> held = set.takeCapture(7);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(set.getCapture(7), nullptr);
    held->replayHeldMessages(hub);
    const std::vector<Delivered> got = hub.got();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 100u);
    // 12 and 14 are the control points given when the messages were built. A release keeps each
    // sender and does not use that of whoever asked for it.
    EXPECT_EQ(got[0].cp, 12);
    EXPECT_EQ(got[0].value, 1);
    EXPECT_EQ(got[1].kind, 8u);
    EXPECT_EQ(got[1].cp, 14);
    EXPECT_EQ(got[2].id, 101u);
    EXPECT_EQ(got[2].value, 2);
    EXPECT_EQ(set.takeCapture(7), nullptr);

    // Beginning a slot that holds messages discards them.
    set.beginCapture(9);
    set.captureMessage(am);
    set.beginCapture(9);
    // The slot still has a capture, but a fresh one: a slot begun again is empty rather than null.
    EXPECT_EQ(set.getCapture(9)->size(), 0u);
    // Resize: lower slots keep their captures, an active slot beyond ends.
    set.captureMessage(am);
    // Slot 100 becomes active and slot 9 keeps its one message. Cutting to 50 slots then removes
    // the active slot, which ends the capture, and leaves slot 9 as it was.
    set.beginCapture(100);
    set.resizeSlots(50);
    EXPECT_EQ(set.getSlotCount(), 50);
    EXPECT_FALSE(set.isActive());
    ASSERT_NE(set.getCapture(9), nullptr);
    EXPECT_EQ(set.getCapture(9)->size(), 1u);
    // A negative count is treated as zero slots, not as an error or a huge size.
    set.resizeSlots(-3);
    EXPECT_EQ(set.getSlotCount(), 0);
}

// Through the manager: a run with capture start holds the sender's sets and
// events (also while they are recorded); messages to the manager pass.
TEST_F(MacroPlay, CapturedMessagesAreReleasedBeforeTheMacroPlays) {
    write(3, setStep(300, did(kDIDME)));
    make();
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 1);
    std::unique_ptr<CpiEventData> ev = eventFromPanel(2, did(kDIDME));
    std::unique_ptr<CpiEventData> toManager = eventFromPanel(kEIDMacroDelay, kManagerDID.getIDValue(), {0, 1, 0});
    CFrameMsg am = panelMessage(*a);
    CFrameMsg em = panelMessage(*ev);
    CFrameMsg mm = panelMessage(*toManager);

    // After the macro number and a flag come the capture command, whether a capture starts, the
    // slot and the requester's control point. Here no macro (-1) and no command (-1) are given,
    // and slot 11 begins holding.
    mgr->runMacro(-1, true, -1, true, 11, 12);
    mgr->learnMacro(5, false);
    // False keeps the message from the hub, since the slot now holds it. It is written to the
    // recording all the same, as the file check below shows.
    EXPECT_FALSE(mgr->recordCplMessage(am, false));
    EXPECT_FALSE(mgr->recordCplMessage(em, false));
    // A message to the manager is recorded but not held, so a capture cannot block control of the
    // macros themselves.
    EXPECT_TRUE(mgr->recordCplMessage(mm, false));
    EXPECT_TRUE(mgr->recordCplMessage(am, true)) << "from a macro: neither recorded nor held";
    // A run of -1 would end the recording: 999 ends the capture only (no
    // release with command 1).
    mgr->runMacro(kMacroReleaseCaptured, true, 1, false, 0, 12);
    EXPECT_TRUE(mgr->recordCplMessage(am, false)) << "the capture ended";
    mgr->learnMacro(5, false);
    // Held and recorded alike.
    EXPECT_EQ(drive.read(std::string(kDir) + fileName(5)),
              "#MACRO:V1\nM006\n" + stepLine(3, *a) + stepLine(7, *ev) + stepLine(7, *toManager) + stepLine(3, *a));
    EXPECT_EQ(hub.count(), 0u);

    // Release (command 2) of slot 11, then macro 3, in the requester's name.
    mgr->runMacro(3, true, kMacroCaptureRelease, false, 11, 20);
    ASSERT_TRUE(idleWith(3));
    const std::vector<Delivered> got = hub.got();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 100u);
    EXPECT_EQ(got[0].cp, 12);
    EXPECT_EQ(got[1].kind, 8u);
    EXPECT_EQ(got[2].id, 300u);
    EXPECT_EQ(got[2].cp, 20);
    // The release took the capture out of its slot, so the same messages cannot be released twice.
    EXPECT_EQ(mgr->getCaptureSet(0).getCapture(11), nullptr);
}

// 999 only releases; during a recording the status stays recording and the
// recording goes on.
TEST_F(MacroPlay, AReleaseOnlyRequestLeavesARecordingAlone) {
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 1);
    CFrameMsg am = panelMessage(*a);
    // The slot is filled before the recording starts, so the held set is not in the file; the
    // single step expected at the end comes from the later call.
    mgr->runMacro(-1, true, -1, true, 2, 12);
    EXPECT_FALSE(mgr->recordCplMessage(am, false));
    mgr->learnMacro(8, false);
    mgr->runMacro(kMacroReleaseCaptured, true, kMacroCaptureRelease, false, 2, 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hub.count() == 1; }));
    // The delivery is seen before the task has finished the request. Waiting until it sleeps lets
    // any wrong change of status happen before the status is checked.
    ASSERT_TRUE(taskAsleep());
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    // True, because the release also ended the capture: the message passes to the hub and is
    // recorded again.
    EXPECT_TRUE(mgr->recordCplMessage(am, false));
    mgr->learnMacro(8, false);
    EXPECT_EQ(drive.read(std::string(kDir) + fileName(8)), "#MACRO:V1\nM009\n" + stepLine(3, *a));
}

// A GPI run that begins the slot again while the slot's messages are being
// released replaces the slot, not the list being released.
TEST_F(MacroPlay, ACaptureBegunDuringItsReleaseLeavesTheReleaseWhole) {
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 1);
    std::unique_ptr<CPISetData> b = setFromPanel(101, did(kDIDME), kSetCmdAbs, 2);
    CFrameMsg am = panelMessage(*a);
    CFrameMsg bm = panelMessage(*b);
    mgr->runMacro(-1, true, -1, true, 3, 12);
    EXPECT_FALSE(mgr->recordCplMessage(am, false));
    EXPECT_FALSE(mgr->recordCplMessage(bm, false));
    hub.mOnSet = [&](CPISetData& set) {
        // Runs on the play task between the first and second held message. Were the list still
        // owned by the slot, beginning the slot anew would destroy it and PID 101 would never
        // arrive.
        if (set.getPID() == 100) mgr->runMacro(-1, true, -1, true, 3, 12);
    };
    mgr->runMacro(kMacroReleaseCaptured, true, kMacroCaptureRelease, false, 3, 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hub.count() == 2; }));
    const std::vector<Delivered> got = hub.got();
    EXPECT_EQ(got[0].id, 100u);
    EXPECT_EQ(got[1].id, 101u);
    // Wait for the release to end before the test thread looks at the capture set.
    ASSERT_TRUE(taskAsleep());
    ASSERT_NE(mgr->getCaptureSet(0).getCapture(3), nullptr);
    EXPECT_EQ(mgr->getCaptureSet(0).getCapture(3)->size(), 0u) << "the new capture";
    EXPECT_EQ(mgr->getCaptureSet(0).getActiveSlot(), 3);
}

TEST_F(MacroPlay, StepsRouteByKindInTheSendersNameAndManagerStepsAreSkipped) {
    CpiListData list(3, 0, CDeviceID(did(kDIDSuiteProfileForDevice)), 1, 0);
    CpiListData managerList(3, 0, kManagerDID, 1, 0);
    // Eight steps, of which four reach the hub. The set, list and run event addressed to the
    // manager are skipped, and the delay of 0 is consumed without waiting.
    write(1, setStep(100, did(kDIDME), 5) + stepLine(4, list) + eventStep(2, did(kDIDME)) +
                 setStep(kPIDMacroName, kManagerDID.getIDValue()) + stepLine(4, managerList) +
                 eventStep(kEIDRun, kManagerDID.getIDValue(), {2, 0}) + delayStep(0, 0) + setStep(101, did(kDIDME)));
    write(2, "");
    make();
    // The last argument is the requester's control point; every played step must carry it,
    // whatever sender the step had when it was recorded.
    mgr->runMacro(1, false, -1, false, -1, 33);
    ASSERT_TRUE(idleWith(4));
    const std::vector<Delivered> got = hub.got();
    ASSERT_EQ(got.size(), 4u);
    const uint32_t kinds[] = {3, 4, 8, 3};
    // The list's entry is 3 because that is the identifier it was built with, not its step kind.
    const uint32_t ids[] = {100, 3, 2, 101};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, kinds[i]) << i;
        EXPECT_EQ(got[i].id, ids[i]) << i;
        EXPECT_EQ(got[i].cp, 33) << i;
    }
    EXPECT_EQ(got[0].value, 5);
    EXPECT_EQ(mgr->getCurrent(), 1);

    // Header only: playing and back, current set, nothing delivered.
    const uint16_t statusChanges = mgr->getStatusParam().getChangeCount();
    mgr->runMacro(2, false, -1, false, -1, 33);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return mgr->getCurrent() == 2 && mgr->getStatus() == kMacroStatusIdle; }));
    // The subtraction is done in int, so the cast back to 16 bits keeps the difference right if
    // the counter wraps.
    EXPECT_EQ(uint16_t(mgr->getStatusParam().getChangeCount() - statusChanges), 2) << "playing, then idle";
    EXPECT_EQ(hub.count(), 4u);
}

TEST(MacroDelay, FieldsByUnitAndRate) {
    struct Case {
        uint32_t rate;
        int32_t amount;
        int32_t unit;
        int32_t fields;
    };
    // Unit 0 counts fields, unit 1 doubles the amount and unit 2 counts tenths of a second: 30 at
    // 50 Hz is 30 * 50 / 10 = 150. Other units give 0. Negative amounts are not clamped here:
    // 32768 read as 16 signed bits is -32768, doubled to -65536.
    const Case cases[] = {
        {60, 7, 0, 7},    {50, 7, 0, 7},    {60, 5, 1, 10},  {50, 5, 1, 10},  {50, 10, 2, 50},
        {60, 10, 2, 60},  {50, 30, 2, 150}, {60, 1, 2, 6},   {50, 1, 2, 5},   {60, 0, 0, 0},
        {60, -3, 0, -3},  {60, int16_t(uint16_t(32768)), 1, -65536},          {60, 5, 3, 0},
        {60, 5, -1, 0},
    };
    for (const Case& c : cases) {
        gReferenceRate = c.rate;
        EXPECT_EQ(CFrFeatureMacroMgr::delayToFields(c.amount, c.unit), c.fields)
            << c.rate << " Hz, " << c.amount << " unit " << c.unit;
    }
    gReferenceRate = 60;
}

// Delays on stepped fields: a delay of d fields ends on the d-th field.
TEST_F(MacroPlay, DelaysWaitTheirFields) {
    struct Case {
        uint32_t rate;
        uint16_t amount;
        int8_t unit;
        int32_t fields;
    };
    const Case cases[] = {{60, 5, 1, 10}, {50, 10, 2, 50}, {60, 10, 2, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.amount) + " unit " + std::to_string(c.unit));
        gReferenceRate = c.rate;
        write(1, setStep(100, did(kDIDME)) + delayStep(c.amount, c.unit) + setStep(101, did(kDIDME)));
        make();
        mgr->runMacro(1, false, -1, false, -1, 12);
        // The countdown must be loaded before the first tick; ticks given earlier would not count
        // towards this delay and the sums below would be off.
        ASSERT_TRUE(testsupport::waitUntil([&] { return mgr->getDelayCount() == c.fields; }));
        ASSERT_TRUE(taskAsleep());
        // One tick short of the delay: with 10 fields, 9 ticks leave 1, the second set is still
        // held back and the status stays playing.
        ticks(c.fields - 1);
        EXPECT_EQ(mgr->getDelayCount(), 1);
        EXPECT_EQ(hub.count(), 1u);
        EXPECT_EQ(mgr->getStatus(), kMacroStatusPlaying);
        ticks(1);
        ASSERT_TRUE(idleWith(2));
        EXPECT_EQ(hub.got()[1].id, 101u);
        // Empties the list and forgets the old play task, since the next case builds a new manager
        // and counts from zero.
        hub.clear();
    }
    // Nothing to wait for: amount 0, a negative amount, another unit.
    write(1, delayStep(0, 1) + delayStep(40000, 1) + delayStep(5, 3) + setStep(102, did(kDIDME)));
    make();
    mgr->runMacro(1, false, -1, false, -1, 12);
    ASSERT_TRUE(idleWith(1));
}

// Abort during a delay ends the wait at once; what is left of the countdown
// does not end the next macro's delay.
TEST_F(MacroPlay, AbortEndsTheDelayAndLeavesNoStaleCountdown) {
    write(1, setStep(100, did(kDIDME)) + delayStep(100, 0) + setStep(101, did(kDIDME)));
    write(2, setStep(200, did(kDIDME)) + delayStep(10, 0) + setStep(201, did(kDIDME)));
    make();
    mgr->runMacro(1, false, -1, false, -1, 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return mgr->getDelayCount() == 100; }));
    // 30 of 100 fields pass, which leaves 70 on the countdown when the abort comes.
    ticks(30);
    mgr->runMacro(1, false, -1, false, -1, 12);  // the playing macro again: abort
    EXPECT_EQ(mgr->getStatus(), kMacroStatusIdle);
    EXPECT_TRUE(mgr->isAbortSet());
    // Macro 2 begins; while its first set is delivered the fields go on
    // past where the old countdown would have ended.
    hub.mOnSet = [&](CPISetData& set) {
        // 80 ticks are more than the 70 left. If the old countdown were still running it would end
        // here and leave its signal behind, and macro 2's delay would then return at once.
        if (set.getPID() == 200) ticks(80);
    };
    mgr->runMacro(2, false, -1, false, -1, 12);
    // A count of exactly 10 shows that macro 2's delay loaded its own value and took none of the
    // 80 ticks given before it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return hub.count() == 2 && mgr->getDelayCount() == 10; }));
    ASSERT_TRUE(taskAsleep());
    std::vector<Delivered> got = hub.got();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 100u) << "macro 1 played no step after the abort";
    EXPECT_EQ(got[1].id, 200u);
    EXPECT_EQ(mgr->getStatus(), kMacroStatusPlaying) << "macro 2's delay still waits";
    ticks(10);
    ASSERT_TRUE(idleWith(3));
    EXPECT_EQ(hub.got()[2].id, 201u);
}

// A delete right after an abort, while the play task still delivers its
// step and has the file open, waits for the close and then removes the file.
TEST_F(MacroPlay, DeleteAfterAbortWaitsForTheClose) {
    write(1, setStep(100, did(kDIDME)) + setStep(101, did(kDIDME)));
    make();
    std::atomic<bool> inside{false}, release{false};
    hub.mOnSet = [&](CPISetData&) {
        // Tells the test that the task is inside a delivery, then keeps it there with the macro
        // file open until release is set.
        inside = true;
        testsupport::waitUntil([&] { return release.load(); });
    };
    mgr->runMacro(1, false, -1, false, -1, 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return inside.load(); }));
    mgr->runMacro(1, false, -1, false, -1, 12);  // abort
    // The status turns idle as soon as the abort is requested, although the task is still in its
    // step. An idle status alone does not mean that the file is closed.
    ASSERT_EQ(mgr->getStatus(), kMacroStatusIdle);
    std::atomic<int> deleter{0};
    std::thread remove([&] {
        // The thread publishes its identifier so the test can see that it really blocks in
        // deleteMacro() instead of returning early.
        deleter = testsupport::currentThreadId();
        mgr->deleteMacro(1);
    });
    // The outcome is stored and asserted only after the join. A failing ASSERT here would leave
    // the function with a joinable thread, and its destructor would terminate the program.
    const bool waiting = testsupport::waitUntil([&] { return deleter.load() != 0; }) &&
                         testsupport::waitUntilBlocked(deleter.load());
    release = true;
    remove.join();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(std::filesystem::exists(drive.host(std::string(kDir) + fileName(1))));
    EXPECT_EQ(mgr->getCurrent(), kNoMacro);
    // The second step was not played after the abort, even though the task was let go.
    EXPECT_EQ(hub.count(), 1u);
}

// A GPI input's runs with capture commands, a recording panel and releases
// on the play task, all at once (run under ThreadSanitizer too).
TEST(MacroThreads, GpiRunsRecordingAndReleasesTogether) {
    testsupport::TempDrive drive;
    FakeHub hub;
    std::unique_ptr<CFrFeatureMacroMgr> mgr;
    {
        testsupport::StdoutCapture quiet;
        mgr.reset(new CFrFeatureMacroMgr(kManagerDID, CFrameID()));
    }
    mgr->setStepSink(&hub);
    // The recording is opened before the threads start and has to last through everything they do.
    mgr->learnMacro(0, false);
    std::atomic<bool> done{false};
    std::thread gpi([&] {
        // Macro 1 is empty: each run appends nothing to the recording.
        for (int i = 0; !done.load(); ++i) {
            // Each round begins one of eight slots and then ends the capture with command 1, while
            // the other thread releases the same slots. Begin, end and release therefore meet on
            // the same slot again and again.
            mgr->runMacro(1, true, -1, true, i % 8, 12);
            mgr->runMacro(1, true, 1, false, i % 8, 12);
        }
    });
    std::thread releases([&] {
        for (int i = 0; !done.load(); ++i) mgr->runMacro(kMacroReleaseCaptured, true, kMacroCaptureRelease, false, i % 8, 12);
    });
    std::unique_ptr<CPISetData> a = setFromPanel(100, did(kDIDME), kSetCmdAbs, 1);
    CFrameMsg am = panelMessage(*a);
    // Whether a message is held or passed depends on timing, so the result is not checked. It is
    // recorded either way.
    for (int i = 0; i < 2000; ++i) mgr->recordCplMessage(am, false);
    done = true;
    gpi.join();
    releases.join();
    EXPECT_EQ(mgr->getStatus(), kMacroStatusRecording);
    mgr->learnMacro(0, false);
    const std::string text = drive.read(std::string(kDir) + fileName(0));
    const std::string line = stepLine(3, *a);
    // Exactly 2000 lines after the header: a lost, doubled or torn line, or one from a played or
    // released message, would change the length.
    EXPECT_EQ(text.size(), std::string("#MACRO:V1\nM001\n").size() + 2000 * line.size());
    mgr.reset();
}

// Through the running tree: a panel records a frame-name set, and a run
// event plays it back on the suite's play task into the system
// configuration; a delay counts down on the resource manager's field step.
TEST(MacroPlayWired, RecordedThroughTheHubAndPlayedIntoTheTree) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    CFrFeatureMacroMgr* mgr = hub->getMacroMgr();
    ASSERT_NE(mgr->getPlayTask(), nullptr);
    EXPECT_STREQ(mgr->getPlayTask()->getName(), "taskMacroPlay0");
    EXPECT_STREQ(root->getSuiteComm(1)->getMacroMgr()->getPlayTask()->getName(), "taskMacroPlay1");
    // Reads the parameter anew at each call, so it can be used for polling.
    auto frameName = [&] { return root->getSystemConfig()->getFrameNameParam().get(); };
    // The frame-name sets come from the local node's panel, logged in as EIC.
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*root));

    CpiEventData learn(kEIDLearn, kManagerDID);
    const uint8_t number[] = {9, 0};
    learn.setData(number, sizeof number);
    learn.mControlPoint = panel;
    // The same learn event is sent again after the steps, where it ends the recording.
    EXPECT_EQ(hub->getAppEventObject(&learn), 1);
    CPISetData name(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    name.mControlPoint = panel;
    name.setString("Recorded");
    EXPECT_EQ(hub->processSetMessage(&name), int16_t(kIOCSuccess));
    CpiEventData delay(kEIDMacroDelay, kManagerDID);
    // Amount 0, 3 high byte first, then unit 0: three fields.
    const uint8_t threeFields[] = {0, 3, 0};
    delay.setData(threeFields, sizeof threeFields);
    delay.mControlPoint = panel;
    EXPECT_EQ(hub->getAppEventObject(&delay), 1);
    // The object is reused with another text. The first step is not affected, as its payload was
    // written when that message passed.
    name.setString("After the delay");
    EXPECT_EQ(hub->processSetMessage(&name), int16_t(kIOCSuccess));
    EXPECT_EQ(hub->getAppEventObject(&learn), 1);
    ASSERT_EQ(mgr->getStatus(), kMacroStatusIdle);

    // The live sets have left the name at the last recorded value, so it is changed first;
    // otherwise the final check would hold even if nothing were played.
    name.setString("Changed");
    EXPECT_EQ(hub->processSetMessage(&name), int16_t(kIOCSuccess));
    CpiEventData run(kEIDRun, kManagerDID);
    run.setData(number, sizeof number);
    run.mControlPoint = panel;
    EXPECT_EQ(hub->getAppEventObject(&run), 1);
    // The first step has been applied and the delay is loaded. Only now may the fields be stepped,
    // or they would pass before the countdown starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return frameName() == "Recorded" && mgr->getDelayCount() == 3; }));
    // The fields come from the resource manager here, not from tickDelay(), so this also covers
    // its path to the suite's manager.
    for (int i = 0; i < 3; ++i) root->runMacroTiming();
    ASSERT_TRUE(testsupport::waitUntil([&] { return mgr->getStatus() == kMacroStatusIdle; }));
    EXPECT_EQ(frameName(), "After the delay");
    testsupport::StdoutCapture quiet;
    // Taken down while the capture above still exists, so output of the shutdown does not reach
    // the test log.
    root.reset();
}
