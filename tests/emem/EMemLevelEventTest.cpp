// The level event handler: the panel's bytes decoded into one call of a
// recording command part, the checks in their order, and learn and recall
// on a master E-MEM level and on the master's own level base.
#include "emem/EMemLevelCmdIface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PIEventData.h"
#include "platform/rtos.h"
#include "tests/support/TestSupport.h"

namespace {

using Iface = CEMemLevelCmdIface;

std::vector<uint8_t> withFloat(std::vector<uint8_t> bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
    return bytes;
}

class LevelEvents : public ::testing::Test {
protected:
    LevelEvents() : mMaster(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID()))
    {
        // A level counts a disk load until its first field follows the
        // master's (none).
        level().getDiskLoad().set(0);
    }
    CEMemLevel& level() { return *mMaster->levelAt(0); }
    CDeviceID levelDID() const { return CDeviceID(kDIDEMemLevels, 1, 0, 0); }
    // The panel's bytes, written and read back by the event reader, then
    // handed to the master's registry as the panel scheduler does, on a
    // thread of its own. A command that waits for a field (a recall) gets
    // fields here once that thread sleeps in its wait, and only then.
    uint32_t send(uint16_t id, const std::vector<uint8_t>& data)
    {
        CpiEventData sent(id, levelDID());
        sent.setData(data.data(), data.size());
        uint8_t bytes[64] = {};
        const uint32_t size = sent.streamDataOut(bytes, sizeof bytes);
        CpiEventData received;
        received.streamDataIn(bytes, size);
        std::atomic<bool> done{false};
        std::atomic<int> thread{0};
        std::thread panel([&] {
            thread = testsupport::currentThreadId();
            mMaster->getObjMap().processEventMessage(&received);
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                if (!done && thread != 0 && testsupport::waitUntilBlocked(thread, 0)) mMaster->DoEMem();
                return done.load();
            }));
        panel.join();
        return level().getCmdStatus().get(0);
    }
    uint32_t reg() { return level().getCurrentRegister().mRegister; }
    // The event on a thread of its own while fields run here: the level
    // base's commands wait for the field that applies them.
    bool handleOverFields(CEMemLevelBase& base, const CpiEventData& event, uint32_t& status)
    {
        std::atomic<bool> done{false};
        bool handled = false;
        std::thread command([&] {
            handled = base.handleEMemEvent(event, status);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            mMaster->DoEMem();
            std::this_thread::yield();
        }
        command.join();
        return handled;
    }

    std::unique_ptr<CFrFeatureMasterEMem> mMaster;
};

TEST_F(LevelEvents, RecallChecksAndForms)
{
    testsupport::StdoutCapture capture;
    level().setRegisterEmpty(5, false);
    level().setRegisterEmpty(999, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t status;
        uint32_t reg;  // the current register afterwards
    };
    const Case cases[] = {
        {"empty register", {0, 0, 0, 1, 6, 0}, Iface::kEMemCmdRegEmpty, kRegNone},
        {"one-byte register", {0, 0, 0, 1, 5, 0}, Iface::kEMemCmdOK, 5},
        {"dot", {0, 0, 0, 1, 0x03, 0xff, 0}, Iface::kEMemCmdDotIllegal, 5},
        {"user default", {0, 0, 0, 1, 0x03, 0xe8, 0}, Iface::kEMemCmdRegOutOfRange, 5},
        {"1500 is 999", {0, 0, 0, 1, 0x05, 0xdc, 0}, Iface::kEMemCmdOK, 999},
        {"working buffer passes the range", {0, 0, 0, 1, 0x03, 0xe9, 0}, Iface::kEMemCmdRegEmpty, 999},
        {"no data", {}, Iface::kEMemCmdOK, 999},
        {"short data", {0, 0, 0, 1, 5}, Iface::kEMemCmdOK, 999},
        {"-1 is 999, two-byte", {0, 0, 0, 1, 0xff, 0xff, 0}, Iface::kEMemCmdOK, 999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(Iface::kEIDRecall, c.data), c.status) << c.what;
        EXPECT_EQ(reg(), c.reg) << c.what;
    }
    const std::string out = capture.text();
    EXPECT_NE(out.find("E-Mem Reg:6 is not available!\n"), std::string::npos);
    EXPECT_NE(out.find("E-Mem Reg:1001 is not available!\n"), std::string::npos);
}

TEST_F(LevelEvents, RecallFlagsAndTrace)
{
    level().setRegisterEmpty(5, false);
    testsupport::StdoutCapture capture;
    level().getCmdTimers().mEventDebug = 1;
    setSwitch(gEMemMessagesOn, true);
    EXPECT_EQ(send(Iface::kEIDRecall, {0x12, 0x34, 0xab, 0xcd, 5, 0x03}), Iface::kEMemCmdOK);
    EXPECT_TRUE(level().isSequenceMode());
    EXPECT_TRUE(level().isForcedDissolve());
    EXPECT_EQ(send(Iface::kEIDRecall, {0, 0, 0, 1, 0x03, 0xff, 0}), Iface::kEMemCmdDotIllegal);
    setSwitch(gEMemMessagesOn, false);
    level().getCmdTimers().mEventDebug = 0;
    const std::string out = capture.text();
    EXPECT_NE(out.find("EMem Event 65 kEIDRecall sourceID: 0x1234abcd  Reg: 0x05 5\n 0x03 & 0x01 Seq=> On\n"
                       "      & 0x02 EffDis=> On\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Reg: 0x03ff 1023\n 0x00 & 0x01 Seq=> Off\n      & 0x02 EffDis=> Off"
                       "E-Mem: '.' operator illegal for recall register.\n\n"),
              std::string::npos)
        << out;
}

TEST_F(LevelEvents, LearnChecksAndForms)
{
    // One-byte register and a rate in 6 bytes; dissolve on.
    EXPECT_EQ(send(Iface::kEIDLearn, withFloat({9, 0x03}, 2.5f)), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 9u);
    EXPECT_TRUE(level().getEfxDissolveOn().get());
    EXPECT_FLOAT_EQ(level().getDissolveRate().get(), 2.5f);
    // Without bit 0 the rate is 1.0.
    EXPECT_EQ(send(Iface::kEIDLearn, {10, 0x80}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 10u);
    EXPECT_FLOAT_EQ(level().getDissolveRate().get(), 1.0f);
    // Seven bytes: a two-byte register.
    EXPECT_EQ(send(Iface::kEIDLearn, withFloat({0x01, 0xf4, 0x01}, 0.5f)), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 500u);

    level().setRegisterLocked(8, true);
    EXPECT_EQ(send(Iface::kEIDLearn, {8, 0}), Iface::kEMemCmdRegLocked);
    EXPECT_EQ(send(Iface::kEIDLearn, {0x03, 0xe8, 0, 0, 0, 0, 0}), Iface::kEMemCmdRegOutOfRange);
    // A rate that the data does not hold: refused like no data.
    EXPECT_EQ(send(Iface::kEIDLearn, {11, 0x01, 0}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 500u);

    // 1023 learns into the next empty register from the current one.
    EXPECT_EQ(send(Iface::kEIDLearn, {0x03, 0xff, 0, 0, 0, 0, 0}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 500u);
    level().setRegisterEmpty(500, false);
    EXPECT_EQ(send(Iface::kEIDLearn, {0x03, 0xff, 0, 0, 0, 0, 0}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 501u);
    for (uint16_t r = 0; r < kRegUserDefault; ++r) level().setRegisterEmpty(r, false);
    EXPECT_EQ(send(Iface::kEIDLearn, {0x03, 0xff, 0, 0, 0, 0, 0}), Iface::kEMemCmdNoEmptyReg);
    EXPECT_EQ(reg(), 501u);

    // A disk load refuses a learn, not a recall.
    level().getDiskLoad().set(1);
    EXPECT_EQ(send(Iface::kEIDLearn, {12, 0}), Iface::kEMemCmdNotAvailable);
    EXPECT_EQ(send(Iface::kEIDRecall, {0, 0, 0, 0, 12, 0}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 12u);
    level().getDiskLoad().set(0);

    // A run finds no keyframe in the level; an unknown event changes nothing.
    EXPECT_EQ(send(Iface::kEIDRun, {}), Iface::kEMemCmdRegEmpty);
    EXPECT_EQ(send(5, {}), Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 12u);
}

// The master's own level: the commands run over its enabled levels.
TEST_F(LevelEvents, MasterLevelBase)
{
    CEMemLevelBase& base = mMaster->getMasterLevel();
    CpiEventData recall(Iface::kEIDRecall, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t bytes[] = {0, 0, 0, 0, 5, 0};
    recall.setData(bytes, sizeof bytes);
    uint32_t status = 99;
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) mMaster->getMasterLevelStatus().set(id, false);
    // Held since the base's last refresh: it still answers empty.
    level().setRegisterEmpty(5, false);
    EXPECT_TRUE(base.handleEMemEvent(recall, status));
    EXPECT_EQ(status, Iface::kEMemCmdRegEmpty);
    EXPECT_EQ(reg(), kRegNone);

    // The base answers from its refreshed view of the levels.
    mMaster->getMasterLevelStatus().set(0, true);
    mMaster->refreshRegisterStatus();
    EXPECT_TRUE(handleOverFields(base, recall, status));
    EXPECT_EQ(status, Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 5u);

    // Learn 1023: the first register after the current one (the base took
    // its level's 5) that is empty in every enabled level.
    CpiEventData learn(Iface::kEIDLearn, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t learnBytes[] = {0x03, 0xff, 0, 0, 0, 0, 0};
    learn.setData(learnBytes, sizeof learnBytes);
    level().setRegisterEmpty(6, false);
    mMaster->refreshRegisterStatus();
    EXPECT_EQ(base.getCurrentRegister().mRegister, 5u);
    EXPECT_TRUE(handleOverFields(base, learn, status));
    EXPECT_EQ(status, Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 7u);
}

// The field work looks the started commands up and empties their set in
// one step under the start-ID mutex, so that an ID a command adds meanwhile
// is never emptied unseen: while another thread holds the mutex, no level
// has left the end of its effect yet.
TEST_F(LevelEvents, FieldServesTheStartIDsInOneStep)
{
    CEMemLevel& ending = *mMaster->levelAt(7);
    ending.getSeqMachine().enter(eSeqState::kEndOfEffect);
    std::atomic<int> fieldThread{0};
    std::atomic<bool> done{false};
    std::thread field;
    {
        CSyncGuard held(mMaster->getStartIDMutex(), INFINITE);
        field = std::thread([&] {
            fieldThread = testsupport::currentThreadId();
            mMaster->DoEMem();
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return fieldThread.load() != 0; }));
        EXPECT_TRUE(testsupport::waitUntilBlocked(fieldThread.load()));
        EXPECT_EQ(ending.getSeqMachine().getState(), eSeqState::kEndOfEffect);
        EXPECT_FALSE(done.load());
    }
    field.join();
    EXPECT_EQ(ending.getSeqMachine().getState(), eSeqState::kIdle);
}

// A command part that records each call with its arguments; its answers
// are set per case.
class Recorder : public CEMemLevelCmdIface {
public:
    bool diskLoadDone = true;
    bool effectEmpty = false;
    bool effectRunning = false;
    bool trace = false;
    uint32_t current = 5;
    uint32_t nextEmpty = 7;
    std::set<uint32_t> empty{3};
    std::set<uint32_t> locked{4};
    CEMemClearTimers timers;

    void learn(uint32_t reg, bool dissolve, float rate, bool panel, bool hold, uint32_t unused) override
    {
        note() << "learn " << reg << ' ' << dissolve << ' ' << rate << ' ' << panel << ' ' << hold << ' ' << unused;
    }
    uint32_t recall(uint32_t reg, bool sequence, bool dissolve, bool autoRun, bool reverse) override
    {
        note() << "recall " << reg << ' ' << sequence << ' ' << dissolve << ' ' << autoRun << ' ' << reverse;
        // The level's own answer becomes the status.
        return reg == 10 ? 24 : 0;
    }
    void putRegister(uint32_t reg) override { note() << "put " << reg; }
    void getRegister(uint32_t reg, bool& master) override
    {
        note() << "get " << reg;
        master = true;
    }
    void undoRegister() override { note() << "undo"; }
    void clearWorkingBuffer(uint32_t mode) override { note() << "clearWB " << mode; }
    void restoreWorkingBuffer() override { note() << "restoreWB"; }
    void addLink(uint32_t reg, uint32_t link, float delay) override
    {
        note() << "addLink " << reg << ' ' << link << ' ' << delay;
    }
    void removeLink(uint32_t reg) override { note() << "removeLink " << reg; }
    void clearRegisters(uint32_t first, uint32_t last, bool all) override
    {
        note() << "clear " << first << ' ' << last << ' ' << all;
    }
    void clearRegisterSequence(uint32_t first, uint32_t last) override { note() << "clearSeq " << first << ' ' << last; }
    void lockRegisters(uint32_t first, uint32_t last, uint32_t state) override
    {
        note() << "lock " << first << ' ' << last << ' ' << state;
    }
    void run(bool reverse) override { note() << "run " << reverse; }
    void rewind(bool reverse) override { note() << "rewind " << reverse; }
    void stop() override { note() << "stop"; }
    void cancelSequence() override { note() << "cancelSeq"; }
    void cancelEffectsDissolve() override { note() << "cancelEffDis"; }
    bool isRegisterLocked(uint32_t reg) override { return locked.count(reg) != 0; }
    bool isCurrentRegisterLocked() override { return isRegisterLocked(current); }
    bool isRegisterEmpty(uint32_t reg) override { return empty.count(reg) != 0; }
    bool isEffectEmpty() override { return effectEmpty; }
    void allStop() override { note() << "allStop"; }
    uint32_t getCurrentRegister() override { return current; }
    uint32_t getNextEmptyRegister() override { return nextEmpty; }
    bool isDiskLoadDone() override { return diskLoadDone; }
    bool isRegisterUnavailable(uint32_t reg) override { return reg == 11; }
    bool isEffectRunning() override { return effectRunning; }
    bool isAutoRunOn() override { return false; }
    void recallEmptyRegister(uint32_t reg) override { note() << "recallEmpty " << reg; }
    bool isEventDebugOn() const override { return trace; }
    CEMemClearTimers& getClearTimers() override { return timers; }

    // The event with exactly these bytes (none: no data).
    uint32_t handle(uint16_t id, const std::vector<uint8_t>& data)
    {
        CpiEventData event(id, CDeviceID(kDIDEMemLevels, 1, 0, 0));
        if (!data.empty()) event.setData(data.data(), data.size());
        uint32_t status = 99;
        EXPECT_TRUE(handleEMemEvent(event, status));
        return status;
    }

    // The calls so far, "; " between them.
    std::string record()
    {
        flush();
        return calls;
    }

private:
    // A call's text joins the record once its arguments are written.
    std::ostringstream& note()
    {
        flush();
        mPending = true;
        return mNote;
    }
    void flush()
    {
        if (!mPending) return;
        if (!calls.empty()) calls += "; ";
        calls += mNote.str();
        mNote.str(std::string());
        mPending = false;
    }
    std::string calls;
    std::ostringstream mNote;
    bool mPending = false;
};

std::vector<uint8_t> f32(std::vector<uint8_t> bytes, float value) { return withFloat(std::move(bytes), value); }

struct DecodeCase {
    uint16_t id;
    std::vector<uint8_t> data;
    const char* call;  // "" for none
    uint32_t status;
};

// Current register 5, next empty 7, register 3 empty, 4 locked, 11
// unavailable; the recall of 10 answers 24.
TEST(LevelEventDecoding, BytesToCommandCalls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const DecodeCase cases[] = {
        // learn: one-byte register up to 6 bytes, two bytes from 7
        {64, f32({9, 0x03}, 2.5f), "learn 9 1 2.5 0 0 0", 0},
        {64, f32({0x01, 0xf4, 0x01}, 0.5f), "learn 500 0 0.5 0 0 0", 0},
        {64, {9, 0x80}, "learn 9 0 1 1 0 0", 0},
        {64, {9, 0xc0}, "learn 9 0 1 1 1 0", 0},
        {64, {9, 0x7c}, "learn 9 0 1 0 0 0", 0},  // hold-down only from a panel; unknown bits ignored
        {64, f32({9, 0x01}, nan), "learn 9 0 1 0 0 0", 0},
        {64, f32({9, 0x01}, inf), "learn 9 0 1 0 0 0", 0},
        {64, {0x03, 0xff, 0, 0, 0, 0, 0}, "learn 7 0 1 0 0 0", 0},
        {64, {0xff, 0xff, 0, 0, 0, 0, 0}, "learn 999 0 1 0 0 0", 0},
        {64, {0x05, 0xdc, 0, 0, 0, 0, 0}, "learn 999 0 1 0 0 0", 0},
        {64, {0x03, 0xe8, 0, 0, 0, 0, 0}, "", Iface::kEMemCmdRegOutOfRange},
        {64, {4, 0}, "", Iface::kEMemCmdRegLocked},
        // recall: source, register (two bytes from 7), flags
        {65, {0, 0, 0, 1, 9, 0x03}, "recall 9 1 1 0 0", 0},
        {65, {0, 0, 0, 1, 0x01, 0xf4, 0xfc}, "recall 500 0 0 0 0", 0},
        {65, {0, 0, 0, 1, 10, 0}, "recall 10 0 0 0 0", 24},
        {65, {0, 0, 0, 1, 0x03, 0xff, 0}, "", Iface::kEMemCmdDotIllegal},
        {65, {0, 0, 0, 1, 0x03, 0xe8, 0}, "", Iface::kEMemCmdRegOutOfRange},
        {65, {0, 0, 0, 1, 0x03, 0xe9, 0}, "recall 1001 0 0 0 0", 0},
        {65, {0, 0, 0, 1, 3, 0}, "recallEmpty 3", Iface::kEMemCmdRegEmpty},
        {65, {0, 0, 0, 1, 11, 0}, "", Iface::kEMemCmdNotAvailable},
        // clear working buffer: modes 0 to 3 and 5
        {16, {0}, "clearWB 0", 0},
        {16, {3}, "clearWB 3", 0},
        {16, {5}, "clearWB 5", 0},
        {16, {4}, "", Iface::kEMemCmdBadClearMode},
        {16, {6}, "", Iface::kEMemCmdBadClearMode},
        {16, {9}, "", Iface::kEMemCmdBadClearMode},
        {16, {200}, "", Iface::kEMemCmdBadClearMode},
        // links: two one-byte registers up to 7 bytes, two bytes from 8
        {85, {9, 10, 0}, "addLink 9 10 0.1", 0},
        {85, f32({9, 10, 1}, 0.5f), "addLink 9 10 0.5", 0},
        {85, f32({9, 10, 1}, 0.1f), "addLink 9 10 0.1", 0},
        {85, f32({9, 10, 1}, 0.05f), "addLink 9 10 0.1", Iface::kEMemCmdDelayBelowMin},
        {85, f32({9, 10, 1}, nan), "addLink 9 10 0.1", Iface::kEMemCmdDelayBelowMin},
        {85, {0, 9, 0, 10, 0, 0, 0, 0}, "addLink 9 10 0.1", 0},
        {85, f32({0x01, 0xf4, 0x03, 0xe9, 1}, 2.0f), "addLink 500 1001 2", 0},
        {85, {9, 4, 0}, "addLink 9 4 0.1", 0},  // the link register may be locked
        {85, {4, 9, 0}, "", Iface::kEMemCmdRegLocked},
        {85, {0x03, 0xff, 0, 9, 0, 0, 0, 0}, "", Iface::kEMemCmdDotIllegal},
        {85, {0, 9, 0x03, 0xe8, 0, 0, 0, 0}, "", Iface::kEMemCmdRegOutOfRange},
        {86, {9}, "removeLink 9", 0},
        {86, {0x01, 0xf4}, "removeLink 500", 0},
        {86, {0x03, 0xff}, "", Iface::kEMemCmdDotIllegal},
        {86, {4}, "", Iface::kEMemCmdRegLocked},
        // get and put against the current register 5
        {87, {9}, "get 9", 0},
        {87, {0x01, 0xf4}, "get 500", 0},
        {87, {0x03, 0xff}, "clear 5 5 0", 0},
        {87, {5}, "", Iface::kEMemCmdSameAsCurrentReg},
        {87, {3}, "", Iface::kEMemCmdRegEmpty},
        {87, {0x03, 0xe8}, "", Iface::kEMemCmdRegOutOfRange},
        {88, {9}, "put 9", 0},
        {88, {0x03, 0xff}, "put 7", 0},
        {88, {0x03, 0xe9}, "put 1001", 0},
        {88, {5}, "", Iface::kEMemCmdSameAsCurrentReg},
        {88, {4}, "", Iface::kEMemCmdRegLocked},
        // lock: two registers (two bytes from 4) and the state
        {89, {1, 9, 1}, "lock 1 9 1", 0},
        {89, {0, 1, 0x03, 0xe7, 3}, "lock 1 999 3", 0},
        {89, {1, 9, 4}, "", Iface::kEMemCmdBadLockState},
        {89, {1, 9, 255}, "", Iface::kEMemCmdBadLockState},
        {89, {0x03, 0xff, 0, 9, 0}, "", Iface::kEMemCmdDotIllegal},
        {89, {0, 1, 0x03, 0xe8, 0}, "", Iface::kEMemCmdRegOutOfRange},
        // register ranges: two bytes each from 3
        {94, {1, 9}, "clear 1 9 0", 0},
        {94, {0, 1, 0xff, 0xff}, "clear 1 999 0", 0},
        {94, {0x03, 0xff, 0, 1}, "", Iface::kEMemCmdDotIllegal},
        {95, {9, 1}, "clearSeq 9 1", 0},
        {95, {0, 9, 0x03, 0xe9}, "clearSeq 9 1001", 0},
        {95, {0, 9, 0x03, 0xea}, "", Iface::kEMemCmdRegOutOfRange},
        // no data read
        {2, {}, "run 0", 0},
        {3, {}, "stop", 0},
        {4, {}, "rewind 0", 0},
        {70, {}, "allStop", 0},
        {90, {}, "undo", 0},
        {92, {}, "cancelSeq", 0},
        {93, {}, "cancelEffDis", 0},
        {116, {}, "restoreWB", 0},
        {5, {1, 2, 3}, "", 0},
        {1240, {}, "", 0},
        // no data where data is read
        {16, {}, "", 0},
        {64, {}, "", 0},
        {65, {}, "", 0},
        {85, {}, "", 0},
        {89, {}, "", 0},
        {94, {}, "", 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.id << " bytes " << c.data.size() << " call " << c.call);
        Recorder recorder;
        EXPECT_EQ(recorder.handle(c.id, c.data), c.status);
        EXPECT_EQ(recorder.record(), c.call);
    }
}

// Every event whose data ends before a field it reads is refused like one
// without data: no call, status 0, nothing read past the end. Each layout
// is cut at every length that keeps its register width.
TEST(LevelEventDecoding, TruncatedDataIsRefused)
{
    const struct {
        uint16_t id;
        size_t width;
        std::vector<uint8_t> full;
    } layouts[] = {
        {64, 6, f32({9, 0x01}, 1.0f)},
        {64, 6, f32({0, 9, 0x01}, 1.0f)},
        {65, 6, {0, 0, 0, 1, 9, 0}},
        {65, 6, {0, 0, 0, 1, 0, 9, 0}},
        {85, 7, f32({9, 10, 1}, 1.0f)},
        {85, 7, f32({0, 9, 0, 10, 1}, 1.0f)},
        {86, 1, {9}},
        {87, 1, {9}},
        {88, 1, {9}},
        {89, 3, {1, 9, 1}},
        {89, 3, {0, 1, 0, 9, 1}},
        {94, 2, {1, 9}},
        {94, 2, {0, 1, 0, 9}},
        {95, 2, {1, 9}},
        {95, 2, {0, 1, 0, 9}},
        {16, 1, {0}},
    };
    for (const auto& layout : layouts) {
        Recorder whole;
        EXPECT_EQ(whole.handle(layout.id, layout.full), 0u);
        EXPECT_NE(whole.record(), "") << "event " << layout.id << " whole";
        const bool wide = layout.full.size() > layout.width;
        for (size_t n = 0; n < layout.full.size(); ++n) {
            if ((n > layout.width) != wide) continue;
            SCOPED_TRACE(testing::Message() << "event " << layout.id << " cut to " << n << " of " << layout.full.size());
            Recorder recorder;
            EXPECT_EQ(recorder.handle(layout.id, std::vector<uint8_t>(layout.full.begin(), layout.full.begin() + n)),
                      0u);
            EXPECT_EQ(recorder.record(), "");
        }
    }
}

// The checks in their order over the recording command part.
TEST(LevelEventChecks, OrderAndRefusals)
{
    // During a disk load exactly these refuse; the others run.
    const struct {
        uint16_t id;
        std::vector<uint8_t> data;
        bool refused;
    } diskLoad[] = {
        {64, {9, 0}, true},         {65, {0, 0, 0, 0, 9, 0}, false}, {87, {9}, true},  {88, {9}, true},
        {85, {9, 10, 0}, true},     {86, {9}, true},                 {89, {1, 2, 1}, true}, {90, {}, true},
        {94, {1, 2}, true},         {95, {1, 2}, true},              {116, {}, true},  {2, {}, false},
        {3, {}, false},             {4, {}, false},                  {16, {0}, false}, {70, {}, false},
        {92, {}, false},            {93, {}, false},
    };
    for (const auto& c : diskLoad) {
        SCOPED_TRACE(c.id);
        Recorder recorder;
        recorder.diskLoadDone = false;
        EXPECT_EQ(recorder.handle(c.id, c.data), c.refused ? Iface::kEMemCmdNotAvailable : Iface::kEMemCmdOK);
        EXPECT_EQ(recorder.record().empty(), c.refused);
    }

    struct Case {
        const char* what;
        void (*setUp)(Recorder&);
        uint16_t id;
        std::vector<uint8_t> data;
        uint32_t status;
        const char* call;
    };
    const Case cases[] = {
        {"get without a current register", [](Recorder& r) { r.current = kRegNone; }, 87, {9}, 4, ""},
        {"get: no current before the dot", [](Recorder& r) { r.current = kRegNone; }, 87, {0x03, 0xff}, 4, ""},
        {"get with the current 1001", [](Recorder& r) { r.current = kRegWorkingBuffer; }, 87, {9}, 0, "get 9"},
        {"get with the current locked", [](Recorder& r) { r.locked.insert(5); }, 87, {9}, 1, ""},
        {"get of the dot, current locked", [](Recorder& r) { r.locked.insert(5); }, 87, {0x03, 0xff}, 1, ""},
        {"put without a current register", [](Recorder& r) { r.current = kRegNone; }, 88, {9}, 4, ""},
        {"put: current before the data", [](Recorder& r) { r.current = kRegNone; }, 88, {}, 4, ""},
        {"put of the dot, none empty", [](Recorder& r) { r.nextEmpty = kRegNone; }, 88, {0x03, 0xff}, 2, ""},
        {"learn of the dot, none empty", [](Recorder& r) { r.nextEmpty = kRegNone; }, 64, {0x03, 0xff, 0, 0, 0, 0, 0}, 2, ""},
        {"put of the dot into the current", [](Recorder& r) { r.nextEmpty = 5; }, 88, {0x03, 0xff}, 6, ""},
        {"restore while running", [](Recorder& r) { r.effectRunning = true; }, 116, {}, 11, ""},
        {"restore: running before current", [](Recorder& r) { r.effectRunning = true; r.current = kRegNone; }, 116, {}, 11, ""},
        {"restore without a current register", [](Recorder& r) { r.current = kRegNone; }, 116, {}, 4, ""},
        {"run of no effect", [](Recorder& r) { r.effectEmpty = true; }, 2, {}, 8, ""},
        {"rewind of no effect", [](Recorder& r) { r.effectEmpty = true; }, 4, {}, 8, ""},
        {"stop of no effect", [](Recorder& r) { r.effectEmpty = true; }, 3, {}, 0, "stop"},
        {"learn: lock before range of 1023", [](Recorder& r) { r.nextEmpty = 4; }, 64, {0x03, 0xff, 0, 0, 0, 0, 0}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        c.setUp(recorder);
        EXPECT_EQ(recorder.handle(c.id, c.data), c.status);
        EXPECT_EQ(recorder.record(), c.call);
    }
}

// No keyframe room: a learn into an empty register, a get and a put are
// refused and the refusal is shown; a learn into a register that holds data
// is not checked.
TEST(LevelEventChecks, KeyframeRoom)
{
    CParamPercent memAvail{kPIDMemAvail, false, 0.0f, 0.0f, 1.0f};
    CMemoryCheck check{nullptr, &memAvail};
    CMemoryCheck::count(CMemoryCheck::kIntrpClock, 120);
    testsupport::StdoutCapture out;
    check.computeTotals();
    // No heap and no pool records left.
    platform::setMemoryStatsHook([](ETS_MEMORY_STATS* stats) {
        stats->totalBytes = 0xFFFFFFFFu;
        stats->freeHeapBytes = 0;
        stats->freeSystemBytes = 0;
        return TRUE;
    });
    setSwitch(gEMemMessagesOn, true);
    const struct {
        uint16_t id;
        std::vector<uint8_t> data;
        uint32_t status;
        const char* call;
    } cases[] = {
        {64, {3, 0}, Iface::kEMemCmdNoKeyframeSpace, ""},
        {64, {9, 0}, Iface::kEMemCmdOK, "learn 9 0 1 0 0 0"},
        {87, {9}, Iface::kEMemCmdNoKeyframeSpace, ""},
        {88, {9}, Iface::kEMemCmdNoKeyframeSpace, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Recorder recorder;
        EXPECT_EQ(recorder.handle(c.id, c.data), c.status);
        EXPECT_EQ(recorder.record(), c.call);
    }
    setSwitch(gEMemMessagesOn, false);
    platform::setMemoryStatsHook(nullptr);
    const std::string text = out.text();
    for (const char* shown : {"E-Mem: Keyframe storage space is empty. Learn Cancelled.\n",
                              "E-Mem: Keyframe storage space is empty. Get Cancelled.\n",
                              "E-Mem: Keyframe storage space is empty. Put Cancelled.\n"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
}

// The check texts: most only while "E-MEM Messages" is on, four always.
TEST(LevelEventChecks, TextsWithTheSwitch)
{
    const struct {
        uint16_t id;
        std::vector<uint8_t> data;
        const char* text;
        bool always;
    } cases[] = {
        {89, {1, 2, 4}, "E-Mem: Illegal lock state request: 4.\n", true},
        {88, {5}, "E-Mem: Specified register (5) is the same as current register.\n", true},
        {94, {1, 2}, "Clear Register Command Complete\n", true},
        {65, {0, 0, 0, 0, 3, 0}, "E-Mem Reg:3 is not available!\n", true},
        {87, {5}, "E-Mem: Specified register is same as current register.\n", false},
        {87, {3}, "E-Mem: Specified register is empty.\n", false},
        {16, {7}, "E-Mem: Invalid Clear Work Buffer mode!\n", false},
        {64, {}, "E-Mem: Invalid data pointer from CpiEventData!\n", false},
        {64, {9}, "E-Mem: Invalid data pointer from CpiEventData!\n", false},
        {2, {}, "E-Mem register is empty!\n", false},
        {85, f32({9, 10, 1}, 0.05f),
         "E-Mem: desired sequence delay of '0.05' is below minimum of '0.1'.\n    Setting sequence delay to '0.1'.\n",
         false},
    };
    for (bool on : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.id << (on ? " on" : " off"));
            Recorder recorder;
            recorder.effectEmpty = true;
            testsupport::StdoutCapture out;
            setSwitch(gEMemMessagesOn, on);
            recorder.handle(c.id, c.data);
            setSwitch(gEMemMessagesOn, false);
            std::cout.flush();
            const bool shown = out.text().find(c.text) != std::string::npos;
            EXPECT_EQ(shown, on || c.always);
        }
    }
}

// A whole clear-register event is timed; a refused one leaves the total
// started, the completion unsaid.
TEST(LevelEventChecks, ClearRegisterTotalTime)
{
    Recorder recorder;
    EXPECT_EQ(recorder.handle(94, {1, 2}), 0u);
    EXPECT_TRUE(recorder.timers.mClearRegTotalTime.isMeasured());
    recorder.diskLoadDone = false;
    EXPECT_EQ(recorder.handle(94, {1, 2}), Iface::kEMemCmdNotAvailable);
    EXPECT_FALSE(recorder.timers.mClearRegTotalTime.isMeasured());
}

}  // namespace
