// Serial remote aux panels in the started application: the serial channel
// table gives the controller its UART, the application's field task drives
// the cycle, and the UART's far end plays the multidrop panels. Each frame
// the far end reads the 33-byte status and the poll and answers; what it
// answers is read in the next cycle and parsed on that frame's start field.
// The tests run the fields themselves, so the replies' aux-bus requests
// run on the test's thread, the only one that enters those buses: none is
// refused, and each reply's first effect is checked. (A far end answering
// every poll, as in the process test, asks again each cycle.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/RemAuxSerialIF.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "devices/serial/SerialChannels.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/api/HardwareSupport/HalBoardLinks.h"
#include "hal/InterruptCtrl.h"
#include "hal/MainHal.h"
#include "nv/TEImageCalc.h"
#include "sim/FrameHardware.h"
#include "suite/RemAuxButtonToBusPrefs.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Step = CFieldRateTask::eFieldStep;
using testsupport::waitUntil;

constexpr int kChannel = 8;  // UART 6
constexpr uint32_t kInterface = (64u << 24) | 11u;  // serial remote aux interface 0

class SerialRemoteAux : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture start;
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl.get(), 0xA08F0080, 0xA08E0414, 0);
        mStartup = CStartupObject::create(0, nullptr);
        ASSERT_NE(mStartup, nullptr);
        mStartup->startApplication();
        mStartOut = start.text();
        mRoot = mStartup->getResourceMgr();
        mAux = mRoot->getRemoteAuxCtrl();
        ASSERT_NE(mAux, nullptr);
        mField = mStartup->getFieldTask();
        mField->setFieldTrace(&SerialRemoteAux::record, this);
        mSettings.baud = 2;  // 9,600 baud
        // The boards' links with an interlaced reference: the field
        // identity says which field starts a frame.
        installHalBoardLinks();
        hw.genlock.setReference(true, true, 4);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        if (mField) mField->setFieldTrace(nullptr, nullptr);
        delete mStartup;
        CMainHal::setBoardLinks(nullptr);
        CTEHardwareIface::resetInstance();
    }
    static void record(Step step, void* context) { static_cast<SerialRemoteAux*>(context)->mSteps.push_back(step); }

    sim::Uart16550::FarEnd& far() { return hw.uarts.uart(kChannel - 2).farEnd(); }
    CRemAuxDevice* slot(int i) {
        return dynamic_cast<CRemAuxDevice*>(mRoot->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(i));
    }
    CRemAuxMaps* maps(int i) { return mRoot->getRemAuxMappingPool()->getMaps(i); }
    CFrFeatureAuxVVKBus* auxBus(int bus) {
        return dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(uint32_t(bus), 0));
    }
    // Slot i as the serial panel at the address, its bus button 0 on the bus.
    CRemAuxDevice& serialPanel(int i, int16_t address, int16_t bus) {
        CRemAuxDevice& s = *slot(i);
        s.getPanelTypeParam().set(0);
        s.getPanelIDParam().set(address);
        s.getConfiguredParam().set(true);
        maps(i)->getButtonBusMap(0)->setAuxBusID(bus);
        return s;
    }
    // The source a held request with mode 0 lands on: the Fill's selected side.
    static uint16_t shown(CFrFeatureAuxVVKBus& aux) {
        CFrFeatureBus& fill = aux.getFillBus();
        return fill.isBackSourceSelected() ? fill.getBackSource() : fill.getFrontSource();
    }
    static void show(CFrFeatureAuxVVKBus& aux, uint16_t source) {
        aux.getFillBus().getFrontSourceParam().set(source);
        aux.getFillBus().getBackSourceParam().set(source);
    }

    std::vector<Step> field(bool frameStart = false) {
        hw.genlock.setFieldIdentity(frameStart ? 0 : 1);
        mSteps.clear();
        mField->runField();
        return mSteps;
    }
    static bool has(const std::vector<Step>& steps, Step step) {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }
    // The serial channel table puts the controller on the channel.
    void open() {
        ASSERT_TRUE(ResourceMgr::instance()->assignDevice(CDeviceID(kInterface), kChannel, &mSettings));
        ASSERT_TRUE(mAux->isEnabled());
    }
    // One frame: the field that wakes the task, the far end's status and
    // poll, its answer, then the frame-start field. The status it read.
    Bytes frame(const Bytes& answer = {}) {
        EXPECT_TRUE(has(wakingField(false), CFieldRateTask::kStepRemoteAuxEvent));
        const Bytes status = lineCycle();
        far().write(answer);
        CSerialPort* port = getSerialPort(kChannel);
        EXPECT_TRUE(waitUntil([&] { return port->getRxCount() >= int32_t(answer.size()); }));
        EXPECT_TRUE(has(field(true), CFieldRateTask::kStepRemoteAux));
        return status;
    }
    // A field that wakes the task, and the end of the cycle it woke; its
    // steps.
    std::vector<Step> wakingField(bool frameStart) {
        EXPECT_TRUE(waitUntil([&] { return mAux->isWaiting(); }));
        const uint32_t cycles = mAux->getCycleCount();
        const std::vector<Step> steps = field(frameStart);
        // A pulse that came just before the task's wait is lost: again.
        auto pulsed = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitUntil([&] {
            if (mAux->getCycleCount() != cycles) return true;
            if (mAux->isWaiting() && std::chrono::steady_clock::now() - pulsed > std::chrono::milliseconds(300)) {
                mAux->pulseEvent();
                pulsed = std::chrono::steady_clock::now();
            }
            return false;
        }));
        return steps;
    }
    // The status of one cycle and its poll, as the far end reads them (the
    // port's own start-up byte before the first is passed over).
    Bytes lineCycle() {
        EXPECT_TRUE(waitUntil([&] {
            const Bytes more = far().read();
            mLine.insert(mLine.end(), more.begin(), more.end());
            while (!mLine.empty() && mLine.front() != 0xFF) mLine.erase(mLine.begin());
            return mLine.size() >= 34;
        }));
        if (mLine.size() < 34) return {};
        Bytes status(mLine.begin(), mLine.begin() + 33);
        EXPECT_EQ(mLine[33], 0xFD);
        mLine.erase(mLine.begin(), mLine.begin() + 34);
        return status;
    }
    static Bytes statusWith(std::initializer_list<std::pair<int, uint8_t>> bytes) {
        Bytes s(33, 0);
        s[0] = 0xFF;
        for (const auto& b : bytes) s[size_t(1 + b.first)] = b.second;
        return s;
    }
    // Bytes handed over as a cycle would, parsed on a frame-start field
    // (the open controller's task is not woken meanwhile).
    void parse(const Bytes& bytes) {
        mAux->handOver(bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(has(field(true), CFieldRateTask::kStepRemoteAux));
    }

    sim::FrameHardware hw;
    std::unique_ptr<CInterruptCtrl> ctrl;
    testsupport::TempDrive mDrive;
    testsupport::SerialSettings mSettings;
    CStartupObject* mStartup = nullptr;
    CSysResourceMgr* mRoot = nullptr;
    CRemoteAuxCtrl* mAux = nullptr;
    CFieldRateTask* mField = nullptr;
    std::string mStartOut;
    std::vector<Step> mSteps;
    Bytes mLine;
};

TEST_F(SerialRemoteAux, TheChannelOpensTheLineAndEachFrameSendsStatusThenPoll) {
    EXPECT_NE(mStartOut.find("Remote Aux Controller/View task has started\n"), std::string::npos) << mStartOut;
    EXPECT_TRUE(mAux->getTask().isRunning());
    // Closed, the field task leaves the controller alone.
    EXPECT_FALSE(mAux->isEnabled());
    for (bool frameStart : {false, true}) {
        const std::vector<Step> steps = field(frameStart);
        EXPECT_FALSE(has(steps, CFieldRateTask::kStepRemoteAuxEvent) || has(steps, CFieldRateTask::kStepRemoteAux));
    }

    open();
    EXPECT_EQ(mRoot->getSerialChannelAssignments()->getChannelInterface(kChannel).getIDValue(), kInterface);
    EXPECT_EQ(far().divisor(), 48);
    // No panel configured: the lead byte, 32 zeros, the poll.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(frame(), statusWith({}));
}

// Without the boards every parity question flips the answer: one answer
// serves the field, so each field either wakes the task or parses.
TEST_F(SerialRemoteAux, EachFieldAsksTheParityOnce) {
    open();
    CMainHal::setBoardLinks(nullptr);
    bool woke = false;
    for (int i = 0; i < 4; ++i) {
        mSteps.clear();
        mField->runField();
        const bool pulse = has(mSteps, CFieldRateTask::kStepRemoteAuxEvent);
        EXPECT_NE(pulse, has(mSteps, CFieldRateTask::kStepRemoteAux)) << i;
        if (i > 0) {
            EXPECT_NE(pulse, woke) << i;
        }
        woke = pulse;
    }
}

TEST_F(SerialRemoteAux, StatusShowsEachSerialPanelsBusSource) {
    // Address 0: source 7 (entry 7); address 5: 213 on air; address 31:
    // source 30, map entry 30 in the second bank.
    show(*auxBus(1), 7);
    serialPanel(0, 0, 1);
    show(*auxBus(2), 213);
    auxBus(2)->getOnAirParam().set(true);
    serialPanel(1, 5, 2);
    show(*auxBus(3), 30);
    serialPanel(2, 31, 3);
    // Left out: an address no set takes (beyond the message), a network
    // panel, and a bus above 45.
    serialPanel(3, 0, 4).getPanelIDParam().setRaw(40);
    show(*auxBus(4), 9);
    serialPanel(4, 6, 1).getPanelTypeParam().set(1);
    serialPanel(5, 7, 50);

    open();
    frame();
    EXPECT_EQ(frame(), statusWith({{0, 0x07}, {5, 0xAE}, {31, 0x46}}));
    // Off air, and the panel at 5 on another source.
    auxBus(2)->getOnAirParam().set(false);
    show(*auxBus(2), 203);
    frame();
    EXPECT_EQ(frame(), statusWith({{0, 0x07}, {5, 0x6C}, {31, 0x46}}));
}

TEST_F(SerialRemoteAux, RepliesParseIntoAHeldRequest) {
    serialPanel(1, 5, 2);
    maps(1)->getButtonToSourceMap()->setSource(3, 7);
    CFrFeatureAuxVVKBus& aux = *auxBus(2);
    show(aux, 1);
    open();
    struct Case {
        const char* what;
        Bytes bytes;
        bool held;
    };
    const Case cases[] = {
        {"two bytes", {0x85, 0x01}, false},
        {"four bytes: one reply", {0x85, 0x01, 0x03, 0x85}, true},
        {"address 37", {0xA5, 0x01, 0x03}, false},
        {"bus button 36", {0x85, 0x24, 0x03}, false},
        {"a byte without bit 7, then a reply", {0x05, 0x85, 0x01, 0x03}, true},
        {"address 37, then a reply", {0xA5, 0x85, 0x01, 0x03}, true},
        {"a reply of another address", {0x86, 0x01, 0x03}, false},
    };
    for (const Case& c : cases) {
        parse(c.bytes);
        EXPECT_EQ(aux.isRemoteHoldActive(), c.held) << c.what;
        EXPECT_EQ(mAux->getPanel(5).requestState, c.held ? 1u : 0u) << c.what;
        if (!c.held) continue;
        EXPECT_EQ(aux.getHoldPanel(), 1) << c.what;  // the slot's index
        EXPECT_EQ(shown(aux), 7) << c.what;
        EXPECT_TRUE(slot(1)->isPanelOnline()) << c.what;
        parse({0x85, 0x01, 0x00});
        EXPECT_FALSE(aux.isRemoteHoldActive()) << c.what;
    }
}

TEST_F(SerialRemoteAux, APanelOnTheLineHoldsAndReleasesAndGoesOfflineAfterThreeSilentFrames) {
    serialPanel(1, 5, 2);
    maps(1)->getButtonToSourceMap()->setSource(3, 7);
    CFrFeatureAuxVVKBus& aux = *auxBus(2);
    show(aux, 1);
    open();
    frame({0x85, 0x01, 0x03});
    EXPECT_FALSE(aux.isRemoteHoldActive());  // read in the next cycle
    EXPECT_EQ(frame({0x85, 0x01, 0x00}), statusWith({{5, 0x01}}));
    EXPECT_TRUE(aux.isRemoteHoldActive());
    EXPECT_EQ(aux.getHoldPanel(), 1);
    EXPECT_EQ(shown(aux), 7);
    EXPECT_EQ(mAux->getPanel(5).activeBus, 2);
    EXPECT_TRUE(slot(1)->isPanelOnline());
    // The status shows the held source.
    EXPECT_EQ(frame({0x85, 0x01, 0x03}), statusWith({{5, 0x03}}));
    EXPECT_FALSE(aux.isRemoteHoldActive());
    frame();
    // Held again, then silence: offline in the third frame after the reply.
    EXPECT_TRUE(aux.isRemoteHoldActive());
    for (int16_t countdown : {2, 1}) {
        frame();
        EXPECT_EQ(mAux->getPanel(5).countdown, countdown);
        EXPECT_TRUE(slot(1)->isPanelOnline());
        EXPECT_TRUE(aux.isRemoteHoldActive());
    }
    frame();
    EXPECT_EQ(mAux->getPanel(5).countdown, -1);
    EXPECT_FALSE(slot(1)->isPanelOnline());
    EXPECT_FALSE(aux.isRemoteHoldActive());
    EXPECT_EQ(mAux->getPanel(5).requestState, 0u);
}

// A field task that overruns works every other field and reads the same
// parity each time; a slow task hands over two cycles before a frame
// start. Neither loses a cycle or a reply.
TEST_F(SerialRemoteAux, AFieldTaskThatDropsFieldsLosesNoCycleAndNoReply) {
    serialPanel(1, 5, 2);
    serialPanel(2, 9, 3);
    maps(1)->getButtonToSourceMap()->setSource(3, 7);
    maps(2)->getButtonToSourceMap()->setSource(3, 8);
    show(*auxBus(2), 1);
    show(*auxBus(3), 1);
    open();
    // Two cycles' replies, one frame start: both parsed.
    mAux->handOver(Bytes{0x85, 0x01, 0x03}.data(), 3);
    mAux->handOver(Bytes{0x89, 0x01, 0x03}.data(), 3);
    EXPECT_TRUE(has(field(true), CFieldRateTask::kStepRemoteAux));
    EXPECT_EQ(shown(*auxBus(2)), 7);
    EXPECT_EQ(shown(*auxBus(3)), 8);
    // A second frame start in a row parses and wakes the task too; its
    // cycle ends before the far end answers, or it would read the answer.
    mAux->handOver(Bytes{0x85, 0x01, 0x00, 0x89, 0x01, 0x00}.data(), 6);
    const std::vector<Step> again = wakingField(true);
    EXPECT_TRUE(has(again, CFieldRateTask::kStepRemoteAuxEvent) && has(again, CFieldRateTask::kStepRemoteAux));
    EXPECT_FALSE(auxBus(2)->isRemoteHoldActive());

    // Only second fields: after the first, each field wakes the task and
    // parses what the last cycle read.
    far().write({0x85, 0x01, 0x03});
    ASSERT_TRUE(waitUntil([&] { return getSerialPort(kChannel)->getRxCount() >= 3; }));
    EXPECT_TRUE(has(wakingField(false), CFieldRateTask::kStepRemoteAuxEvent));
    const std::vector<Step> second = wakingField(false);
    EXPECT_TRUE(has(second, CFieldRateTask::kStepRemoteAuxEvent) && has(second, CFieldRateTask::kStepRemoteAux));
    EXPECT_TRUE(auxBus(2)->isRemoteHoldActive());
    EXPECT_EQ(shown(*auxBus(2)), 7);
    // Only first fields: after the first, each still cycles the line, whose
    // status shows the held source.
    EXPECT_FALSE(has(field(true), CFieldRateTask::kStepRemoteAuxEvent));
    mLine.clear();
    far().read();
    const std::vector<Step> steps = wakingField(true);
    EXPECT_TRUE(has(steps, CFieldRateTask::kStepRemoteAuxEvent) && has(steps, CFieldRateTask::kStepRemoteAux));
    const Bytes status = lineCycle();
    ASSERT_EQ(status.size(), 33u);
    EXPECT_EQ(status[1 + 5], 0x03);
}

TEST_F(SerialRemoteAux, JsoCodesPendASourceAndANewBusButtonReleasesFirst) {
    serialPanel(1, 5, 2);
    maps(1)->getButtonBusMap(1)->setAuxBusID(3);
    maps(1)->getJsoToSourceMap()->setSource(1, 44);
    CFrFeatureAuxVVKBus& two = *auxBus(2);
    CFrFeatureAuxVVKBus& three = *auxBus(3);
    show(two, 1);
    show(three, 1);
    open();
    // 0x30 is JSO entry 1: a pending source, applied on release.
    parse({0x85, 0x01, 0x30});
    EXPECT_TRUE(two.isMomentaryActive());
    EXPECT_EQ(two.getFillBus().getFrontSource(), 44);
    EXPECT_EQ(mAux->getPanel(5).requestState, 2u);
    parse({0x85, 0x01, 0x00});
    EXPECT_FALSE(two.isMomentaryActive());
    EXPECT_EQ(mAux->getPanel(5).requestState, 0u);

    // A held source on bus button 1's bus; bus button 2 moves it to bus 3.
    parse({0x85, 0x01, 0x2E});
    EXPECT_TRUE(two.isRemoteHoldActive());
    EXPECT_EQ(shown(two), 213);
    parse({0x85, 0x02, 0x2E});
    EXPECT_FALSE(two.isRemoteHoldActive());
    EXPECT_TRUE(three.isRemoteHoldActive());
    EXPECT_EQ(mAux->getPanel(5).activeBus, 3);
    // A JSO code while holding releases the hold first.
    parse({0x85, 0x02, 0x30});
    EXPECT_FALSE(three.isRemoteHoldActive());
    EXPECT_TRUE(three.isMomentaryActive());
    parse({0x85, 0x02, 0x00});
    EXPECT_FALSE(three.isMomentaryActive());
    // Unknown codes do nothing.
    for (uint8_t code : {0x19, 0x3D, 0x59, 0x7F}) {
        parse({0x85, 0x02, code});
        EXPECT_EQ(mAux->getPanel(5).requestState, 0u) << int(code);
    }
}

TEST_F(SerialRemoteAux, OpenAndCloseMessages) {
    struct Case {
        const char* what;
        uint32_t opType;
        int16_t action;
        bool data;
        uint32_t dataType;
        int16_t channel;
        uint32_t result;
    };
    const Case cases[] = {
        {"no channel", kIOCOpTypeOpActionCustom, 0, true, 11, -1, kIOCFail},
        {"an HDLC channel has no port here", kIOCOpTypeOpActionCustom, 0, true, 11, 0, kIOCFail},
        {"no data", kIOCOpTypeOpActionCustom, 0, false, 11, kChannel, kIOCOpTypeNotSupported},
        {"other data", kIOCOpTypeOpActionCustom, 0, true, 6, kChannel, kIOCOpTypeNotSupported},
        {"close while closed", kIOCOpTypeOpActionCustom, 1, false, 0, 0, kIOCFail},
        {"another action", kIOCOpTypeOpActionCustom, 5, false, 0, 0, kIOCOpTypeNotSupported},
        {"another operation", kIOCOpTypeSetParam, 0, false, 0, 0, kIOCOpTypeNotSupported},
    };
    for (const Case& c : cases) {
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mCustomAction = c.action;
        msg.mCustomData = c.data ? static_cast<CSerialPortSettings*>(&mSettings) : nullptr;
        msg.mCustomDataType = c.dataType;
        msg.mArg[1] = uint32_t(uint16_t(c.channel));
        testsupport::StdoutCapture out;
        EXPECT_EQ(mAux->processMsg(msg), c.result) << c.what;
        EXPECT_FALSE(mAux->isEnabled()) << c.what;
        if (c.opType != kIOCOpTypeOpActionCustom) {
            EXPECT_EQ(out.text(), "CRemoteAuxCtrl::processMsg() called with un-supported optype.\n");
        }
    }

    // A settings change stops the task and starts it again, on the new rate.
    open();
    frame();
    const uint32_t starts = mAux->getStartCount();
    mSettings.baud = 4;
    ASSERT_NE(mSettings.notify, nullptr);
    mSettings.notify->settingsChanged();
    EXPECT_TRUE(mAux->isEnabled());
    EXPECT_TRUE(mAux->getTask().isRunning());
    EXPECT_EQ(mAux->getStartCount(), starts + 1);
    EXPECT_EQ(far().divisor(), 12);
    EXPECT_EQ(frame(), statusWith({}));

    // Taken off the channel: the task stops and the fields leave it.
    ASSERT_TRUE(ResourceMgr::instance()->assignDevice(CDeviceID(kInterface), -1, nullptr));
    EXPECT_FALSE(mAux->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !mAux->getTask().isRunning(); }));
    for (bool frameStart : {false, true}) {
        const std::vector<Step> steps = field(frameStart);
        EXPECT_FALSE(has(steps, CFieldRateTask::kStepRemoteAuxEvent) || has(steps, CFieldRateTask::kStepRemoteAux));
    }
}

// At 9,600 baud a cycle (34 bytes out) lasts longer than a field: the
// field task parses while the task still reads and writes. Panels answer
// every poll; the fields run at their rate until many replies went
// through. Under ThreadSanitizer this shows that the two share no bytes.
TEST_F(SerialRemoteAux, APacedLineWithRepliesWhileTheFieldsParse) {
    serialPanel(1, 5, 2);
    serialPanel(2, 9, 3);
    maps(1)->getButtonToSourceMap()->setSource(3, 7);
    show(*auxBus(2), 1);
    hw.uarts.setPacing(sim::Uart16550Block::kRealTime);
    mSettings.sendTimeout = 1000;
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread panels([&] {
        while (!stop) {
            const Bytes got = far().waitForBytes(1, std::chrono::milliseconds(50));
            if (got.empty() || got[0] != 0xFD) continue;
            ++polls;
            far().write({0x85, 0x01, 0x03, 0x89, 0x01, 0x00});
        }
    });
    open();
    bool frameStart = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            field(frameStart = !frameStart);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
            return polls.load() >= 20 && mAux->getPanel(9).countdown > 0;
        },
        60000));
    stop = true;
    panels.join();
    EXPECT_TRUE(slot(1)->isPanelOnline());
    EXPECT_TRUE(slot(2)->isPanelOnline());
    EXPECT_EQ(mAux->getPanel(5).lastCode, 0x03);
    EXPECT_TRUE(auxBus(2)->isRemoteHoldActive());
    EXPECT_EQ(shown(*auxBus(2)), 7);
}

// The configuration's remote aux line takes the channel for the controller:
// a channel the serial channel table refuses (an HDLC channel, one past
// the UARTs) is reported and the controller stays closed; a UART channel
// opens it with the line's own settings; -1 closes it again.
TEST_F(SerialRemoteAux, TheConfigurationsRemoteAuxLineOpensAndClosesTheController) {
    auto* line = dynamic_cast<CRemAuxSerialIF*>(
        mRoot->getSystemConfig()->getPeripheralSetup().getMember(CPeripheralSetup::kRemAuxSerial, 0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getDID().getIDValue(), kInterface);
    EXPECT_TRUE(line->isStarted()) << "started with the system";
    const auto setPort = [&](int16_t channel) {
        testsupport::StdoutCapture out;
        line->getSerialPortNumParam().setValueNotify(channel);
        return out.text();
    };
    for (int16_t refused : {int16_t(1), int16_t(12)}) {
        EXPECT_NE(setPort(refused).find("ERROR: CRemAuxSerialIF::assignPort() serial channel " +
                                        std::to_string(refused) + " not assigned"),
                  std::string::npos)
            << refused;
        EXPECT_FALSE(mAux->isEnabled()) << refused;
    }
    EXPECT_EQ(setPort(kChannel).find("ERROR"), std::string::npos);
    ASSERT_TRUE(mAux->isEnabled());
    EXPECT_EQ(mRoot->getSerialChannelAssignments()->getChannelInterface(kChannel).getIDValue(), kInterface);
    EXPECT_EQ(far().divisor(), 12) << "the line's own baud code 4";
    EXPECT_EQ(frame(), statusWith({}));
    setPort(-1);
    EXPECT_FALSE(mAux->isEnabled());
    EXPECT_EQ(mRoot->getSerialChannelAssignments()->getChannelInterface(kChannel).getIDValue(),
              CDeviceID().getIDValue());
}

}  // namespace
