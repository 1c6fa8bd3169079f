// The level event handler: learn (64) and recall (65) from the panel's
// bytes on a master E-MEM level and on the master's own level base.
#include "emem/EMemLevelCmdIface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PIEventData.h"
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
    // handed to the master's registry as the panel scheduler does.
    uint32_t send(uint16_t id, const std::vector<uint8_t>& data)
    {
        CpiEventData sent(id, levelDID());
        sent.setData(data.data(), data.size());
        uint8_t bytes[64] = {};
        const uint32_t size = sent.streamDataOut(bytes, sizeof bytes);
        CpiEventData received;
        received.streamDataIn(bytes, size);
        mMaster->getObjMap().processEventMessage(&received);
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

    // The other level events are not served yet and say so.
    EXPECT_EQ(int16_t(send(2, {})), CEMemLevel::kEMemCmdNotBuilt);
    EXPECT_EQ(send(5, {}), Iface::kEMemCmdOK);
}

// The master's own level: the commands run over its enabled levels.
TEST_F(LevelEvents, MasterLevelBase)
{
    CEMemLevelBase& base = mMaster->getMasterLevel();
    level().setRegisterEmpty(5, false);
    CpiEventData recall(Iface::kEIDRecall, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t bytes[] = {0, 0, 0, 0, 5, 0};
    recall.setData(bytes, sizeof bytes);
    uint32_t status = 99;
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) mMaster->getMasterLevelStatus().set(id, false);
    EXPECT_TRUE(base.handleEMemEvent(recall, status));
    EXPECT_EQ(status, Iface::kEMemCmdRegEmpty);
    EXPECT_EQ(reg(), kRegNone);

    mMaster->getMasterLevelStatus().set(0, true);
    EXPECT_TRUE(handleOverFields(base, recall, status));
    EXPECT_EQ(status, Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 5u);

    // Learn 1023: the first register empty in every enabled level.
    CpiEventData learn(Iface::kEIDLearn, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t learnBytes[] = {0x03, 0xff, 0, 0, 0, 0, 0};
    learn.setData(learnBytes, sizeof learnBytes);
    level().setRegisterEmpty(0, false);
    EXPECT_TRUE(handleOverFields(base, learn, status));
    EXPECT_EQ(status, Iface::kEMemCmdOK);
    EXPECT_EQ(reg(), 1u);
}

}  // namespace
