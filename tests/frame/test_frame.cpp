#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/ConsoleToLog.h"
#include "frame/CorvantaFrame.h"
#include "frame/FrameMain.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/SystemDump.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "config/SystemConfig.h"
#include "config/GpiOutputsConfig.h"
#include "devices/FrFeatureGpiOutput.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "features/transform/TEChannelRecord.h"
#include "features/transform/TEManager.h"
#include "features/transform/TEPackets.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/subfeatures/BackgroundGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "suite/BusLinking.h"
#include "hal/MainHal.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/model/HalCalc.h"
#include "hal/XptMapper.h"
#include "nv/ListItem.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "platform/rtos.h"
#include "platform/sockets.h"
#include "nv/PIEventData.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "transitions/MainAutoSM.h"
#include "transitions/MainRamp.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/frame/StartedFrame.h"
#include "tests/frame/api/HardwareSupport/AsAtARestart.h"
#include "tests/frame/TelnetClient.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/FanBoardSteps.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<uint32_t> gSleeps;
void recordSleep(uint32_t ms) { gSleeps.push_back(ms); }

// Counts the calls of each callback of a bare frame.
class ProbeFrame : public CVirtualFrame {
public:
    void a() { ++calls[0]; }
    void b() { ++calls[1]; }
    void c() { ++calls[2]; }
    int calls[3] = {0, 0, 0};
};

struct MonitorLoop : ::testing::Test {
    void SetUp() override {
        gSleeps.clear();
        CVirtualFrame::setSleepFunction(recordSleep);
    }
    void TearDown() override {
        CVirtualFrame::setSleepFunction(nullptr);
        CCorvantaChassis::sFailCreate = false;
    }
};

TEST_F(MonitorLoop, CallbacksRunOnTheCommonTick) {
    struct Case {
        bool chassis;
        std::vector<uint16_t> periods;
        uint16_t tick;
        int passes;
        std::vector<int> calls;  // per callback of `periods`
    } cases[] = {
        // 2000 (board monitor) + 2050 + 100: tick 50; run on passes 40, 41 and 2.
        {true, {2050, 100}, 50, 82, {2, 41}},
        {false, {2050, 100}, 50, 82, {2, 41}},
        {false, {0}, 0, 5, {5}},
    };
    for (const Case& c : cases) {
        CCorvantaChassis::sFailCreate = !c.chassis;
        ProbeFrame f;
        std::vector<CMonitorCallback> cbs(c.periods.size());
        CMonitorCallback::Method methods[] = {static_cast<CMonitorCallback::Method>(&ProbeFrame::a),
                                              static_cast<CMonitorCallback::Method>(&ProbeFrame::b)};
        for (size_t i = 0; i < cbs.size(); ++i) {
            cbs[i].setup(c.periods[i], &f, methods[i]);
            f.addMonitorCallback(&cbs[i]);
        }
        EXPECT_EQ(CVirtualFrame::getTick(), c.tick);
        EXPECT_EQ(f.getCallbacks().size(), c.periods.size() + (c.chassis ? 1 : 0));
        gSleeps.clear();
        for (int p = 0; p < c.passes; ++p) f.monitorPass();
        EXPECT_EQ(gSleeps.size(), static_cast<size_t>(c.passes));
        EXPECT_EQ(gSleeps.front(), c.tick);
        EXPECT_EQ(f.calls[0], c.calls[0]);
        if (c.calls.size() > 1) {
            EXPECT_EQ(f.calls[1], c.calls[1]);
        }
        if (c.chassis) {
            EXPECT_EQ(CVirtualFrame::getChassis()->monitorPasses(), 2);  // passes 40 and 80
        }
    }
}

TEST_F(MonitorLoop, FirstCallbacksRunOnTheirPass) {
    ProbeFrame f;  // board monitor, 2000 ms
    CMonitorCallback cb2050(2050, &f, static_cast<CMonitorCallback::Method>(&ProbeFrame::a));
    CMonitorCallback cb100(100, &f, static_cast<CMonitorCallback::Method>(&ProbeFrame::b));
    f.addMonitorCallback(&cb2050);
    f.addMonitorCallback(&cb100);
    f.addMonitorCallback(nullptr);  // ignored
    int firstA = 0, firstB = 0, firstBoard = 0;
    for (int pass = 1; pass <= 41; ++pass) {
        f.monitorPass();
        if (!firstA && f.calls[0]) firstA = pass;
        if (!firstB && f.calls[1]) firstB = pass;
        if (!firstBoard && CVirtualFrame::getChassis()->monitorPasses()) firstBoard = pass;
    }
    EXPECT_EQ(firstBoard, 40);
    EXPECT_EQ(firstA, 41);
    EXPECT_EQ(firstB, 2);
}

TEST_F(MonitorLoop, NoCallbackSleepsTwoSeconds) {
    CCorvantaChassis::sFailCreate = true;
    testsupport::StdoutCapture out;
    ProbeFrame f;
    EXPECT_NE(out.text().find("CVirtualFrame::CVirtualFrame: Could not create a Chassis object\n"), std::string::npos);
    f.monitorPass();
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{2000});
}

TEST(Gcd16, Table) {
    struct {
        uint16_t a, b, g;
    } cases[] = {{2000, 2050, 50}, {50, 100, 50}, {7, 0, 7}, {0, 7, 7}, {0, 0, 0}, {65535, 13107, 13107}};
    for (auto& c : cases) EXPECT_EQ(gcd16(c.a, c.b), c.g) << c.a << "," << c.b;
}

// The start operations with the stand-ins failing on request.
struct FrameStart : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    // The started services bind high ports of their own, apart from other tests.
    testsupport::SettingsGuard ports{
        {"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()},
        {"ravelnet_request_port", std::to_string(testsupport::ravelnetRequestPort()).c_str()},
        {"ravelnet_reply_port", std::to_string(testsupport::ravelnetReplyPort()).c_str()}};
    testframe::StartedFrame running;
    void SetUp() override {
        hw.install();
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        testsupport::freshChassisMemory(hw);
        CChassisInfoServices::forgetLatchedBootSwitch();  // each start latches its switches
        CMainHal::resetInstance();
    }
    void TearDown() override {
        // The frame ends before the HAL and the hardware it drives, also
        // when the test gave up early.
        EXPECT_TRUE(running.stop());
        // The controller's image store loader ends before what it uses; the
        // supplies and the fan board are counted again at the next start.
        EXPECT_TRUE(testsupport::forgetHardwareAsAtARestart(10000));
        CMainHal::sFailInit = false;
        CStartupObject::sFailCreate = false;
        CMainHal::resetInstance();
        platform::resetNetworkDevice();
        CVirtualFrame::setSleepFunction(nullptr);  // some tests run the monitor without its pauses
    }
    // The frame started, owned by `running` (one frame at a time).
    std::string start(CCorvantaFrame** frameOut) {
        EXPECT_TRUE(running.stop());
        testsupport::StdoutCapture out;
        running.reset(frameStart());
        *frameOut = static_cast<CCorvantaFrame*>(running.get());
        return out.text();
    }
    // M/E boards (0x31) in slots 2 to 6, the frame started, its tree ready.
    void startFullFrame(CCorvantaFrame*& frame, CSysResourceMgr*& root) {
        for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
        start(&frame);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->getStartupObject(), nullptr);
        root = frame->getStartupObject()->getResourceMgr();
        ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    }
    // The panel connected on connect port 1 as "P1" (asking again when the
    // frame gave the connection up or refused it): the port, or 0.
    uint16_t connectPanel(rdptest::RawPanel& panel) {
        return panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1");
    }
};

TEST_F(FrameStart, ApplicationStartsAfterTheControlProcessor) {
    hw.bus.setLogging(true);
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(out.find("Environment variable for scWriteConsoleOperation() not found\n"), std::string::npos);
    ASSERT_NE(f->getStartupObject(), nullptr);
    EXPECT_TRUE(f->getStartupObject()->getFieldTask()->isRunning());
    // The start's video standard reaches the hardware model at a field.
    HalCalc* calc = f->getStartupObject()->getHalCalc();
    EXPECT_TRUE(testsupport::waitUntil([&] { return calc->videoStandardsTaken() >= 1; }));
    EXPECT_EQ(calc->getVideoStandardRecord().mStandard, f->getReferenceStatus().mStandard);
    // Bit 0 of the control register pulsed by two read-modify-writes.
    auto log = hw.bus.log(0xA08E0400);
    std::vector<uint32_t> writes;
    for (auto& a : log)
        if (a.isWrite) writes.push_back(a.value);
    EXPECT_EQ(writes, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(CListItemFactory::getInstance().hasPrototype(30));
    EXPECT_FALSE(CListItemFactory::getInstance().hasPrototype(3));
    EXPECT_EQ(f->getReferenceStatus().mStandardIndex, 10);
}

// The application's HAL made the CPU board's services: the field task's busy
// LED goes on and off on the board's LED register, and the HAL reads the
// board's switches.
TEST_F(FrameStart, HalLedBitsReachTheCpuBoardsLedsAndItReadsTheSwitches) {
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CMainHal* hal = CMainHal::getInstance();
    ASSERT_NE(hal, nullptr);
    hw.bus.setLogging(true);
    // A write with the busy LED on, then one with it off again.
    const auto busyOnThenOff = [&] {
        bool on = false;
        for (const sim::Access& a : hw.bus.log(0xA08F0004)) {
            if (!a.isWrite) continue;
            if (a.value & CFieldRateTask::kBusyLed)
                on = true;
            else if (on)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(busyOnThenOff));
    hw.bus.setLogging(false);
    testsupport::SettingsGuard switches{{"boot_switches", "S2"}};
    EXPECT_EQ(hal->readInterruptEnables(), 0x02);
}

// The started program's field task carries a register image to its board
// each field: the PCI set-up placed the bridge, the chassis installed the
// DMA, and what a user writes into the window reaches the slot.
TEST_F(FrameStart, FieldTaskCarriesRegisterImagesToTheBoards) {
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    EXPECT_NE(out.find("CCorvantaChassis::initPCIDevices: PCI BIOS, version 2.10, found at 0x000FD8C0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(hw.plx.bar(2), 0xA0800000u);
    // The chassis made the image (slot 2 has no board to bind it).
    uint8_t* window = nullptr;
    uint16_t size = 0;
    {
        CFPGA_IOServices handle;
        handle.openImagePtr(17, 0, window, size);
    }
    ASSERT_EQ(size, 12);
    // Word 0 is the M/E's cascade delay, which the hardware model writes
    // each field; word 1 is the test's.
    window[2] = 0x34;
    window[3] = 0x12;
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("MEA_HostIf", 0xA0800208, true));
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA0800208 + 2) == 0x1234; }));

    const int chains = hw.plx.chainsRun();
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.plx.chainsRun() > chains; }));  // field after field
    EXPECT_EQ(hw.plx.faults(), 0);
}

// The application's hardware model routes the crosspoint through the
// application's HAL when it is made: the routing image and the source
// selects hold the configured routing before the field task runs a field.
TEST_F(FrameStart, TheHardwareModelRoutesTheCrosspointBeforeTheFirstField) {
    std::unique_ptr<CCorvantaChassis> chassis;
    {
        testsupport::StdoutCapture quiet;
        chassis.reset(CCorvantaChassis::createInstance());  // the board images and their port
    }
    ASSERT_NE(chassis, nullptr);
    ASSERT_TRUE(CMainHal::createInstance(3));
    CMainHal* hal = CMainHal::getInstance();
    ASSERT_TRUE(hal->getXptMapper().isOpen());
    uint8_t* routing = nullptr;
    uint8_t* selects = nullptr;
    uint16_t routingSize = 0, selectsSize = 0;
    CFPGA_IOServices routingHandle, selectsHandle;
    routingHandle.openImagePtr(CXptMapper::kRoutingService, 0, routing, routingSize);
    selectsHandle.openImagePtr(18, 1, selects, selectsSize);  // board 1's aux inputs 1-6
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(selects, nullptr);
    ASSERT_GE(routingSize, 2 * CXptMapper::kNumPhysical);
    ASSERT_GE(selectsSize, 2 * 22);
    const auto word = [](const uint8_t* image, int index) {
        uint16_t w;
        std::memcpy(&w, image + 2 * index, 2);
        return w;
    };
    const uint16_t stale = 0x7777;
    for (int w : {82, 136, 142}) std::memcpy(routing + 2 * w, &stale, 2);
    std::memcpy(selects + 2 * 21, &stale, 2);

    std::unique_ptr<CStartupObject> app;
    {
        testsupport::StdoutCapture quiet;
        app.reset(CStartupObject::create(0, hal));
    }
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->getFieldTask()->isRunning());
    EXPECT_EQ(app->getHalCalc()->fieldRoutines(), 0u);
    // Destination 13 (physical output 82) is fed by M/E 1, absent so far:
    // internal source 99 through its select, the default input on the
    // crosspoint. Outputs 143 and 144 take the reference and analyzer
    // inputs (1 by default).
    EXPECT_EQ(app->getHalCalc()->getCrosspoint(13), 99);
    EXPECT_EQ(word(selects, 21), 1);
    EXPECT_EQ(word(routing, 82), CXptMapper::kDefaultInput);
    EXPECT_EQ(word(routing, 142), CXptMapper::physicalInput(1));
    EXPECT_EQ(word(routing, 136), CXptMapper::physicalInput(1));
    app.reset();
    chassis.reset();
}

// The program's default frame, a 0x31 board in every slot: the five boards
// load as one set, and once post-initialised their images go to them each
// field, the option slot's as the external DPM's.
TEST_F(FrameStart, DefaultBoardsStartAsOneSetAndTheirImagesAreSent) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    size_t sets = 0, started = 0;
    for (size_t at = out.find(" Configuring HostIf from c:\\FPGA\\qxcpua.rbf\n"); at != std::string::npos;
         at = out.find(" Configuring HostIf from", at + 1))
        ++sets;
    for (size_t at = out.find("quickstarted successfully\n"); at != std::string::npos;
         at = out.find("quickstarted successfully\n", at + 1))
        ++started;
    EXPECT_EQ(sets, 1u) << out;
    EXPECT_EQ(started, 5u) << out;
    EXPECT_EQ(out.find("  Error, "), std::string::npos) << out;
    auto* chassis = static_cast<CCorvantaChassis*>(CVirtualFrame::getChassis());
    ASSERT_NE(chassis, nullptr);
    EXPECT_NE(dynamic_cast<CExternalDPMBoard*>(chassis->getSlotAssignment(6)), nullptr);
    // The listing's line of each board's host-interface image: its board
    // address and "true" for enabled.
    std::string listing;
    char line[160];
    for (bool more = CFPGA_IOServices::firstImageLine(line, sizeof line); more;
         more = CFPGA_IOServices::nextImageLine(line, sizeof line))
        listing += line;
    const char* const prefixes[] = {"MEA_", "MEB_", "MEC_", "MED_", "EDPM_"};
    for (uint32_t i = 0; i < 5; ++i) {
        const size_t end = listing.find(std::string(" ") + prefixes[i] + "HostIf\n");
        ASSERT_NE(end, std::string::npos) << listing;
        const std::string entry = listing.substr(listing.rfind('\n', end) + 1, end - listing.rfind('\n', end));
        char address[16];
        std::snprintf(address, sizeof address, " 0x%08x ", 0xA0800208u + i * 0x20000u);
        EXPECT_NE(entry.find(address), std::string::npos) << entry;
        EXPECT_NE(entry.find(" true "), std::string::npos) << entry;
    }
    // The mixer's defaults reach slot A's mixer with the field's transfer.
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA0808000 + 0xE) == 0x002C; }));
}

TEST_F(FrameStart, FailuresPrintTheirTextAndStartGoesOn) {
    struct Case {
        const char* name;
        void (*arrange)(testsupport::SettingsGuard&);
        const char* expected;  // "" when nothing of the network start may show
        bool application;
    } cases[] = {
        {"control processor", [](testsupport::SettingsGuard&) { CCorvantaChassis::sFailControlProcessor = true; },
         "\nCVirtualFrame::startControlProc: Unable to start Control Processor\n", false},
        {"hal init", [](testsupport::SettingsGuard&) { CMainHal::sFailInit = true; },
         "CCorvantaFrame::startTheApplication: Unable to initialize the Hal\n", false},
        {"application", [](testsupport::SettingsGuard&) { CStartupObject::sFailCreate = true; },
         "CCorvantaFrame::startTheApplication: Could not create the switcher application\n", false},
        {"ether0 down", [](testsupport::SettingsGuard& g) { g.set("ether0_up", "0"); },
         "CCorvantaFrame::startNetServices: Ethernet Interface not started properly\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SettingsGuard g;
        c.arrange(g);
        platform::resetNetworkDevice();
        CCorvantaFrame* f = nullptr;
        std::string out = start(&f);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_EQ(f->getStartupObject() != nullptr, c.application);
        TearDown();
    }
}

TEST_F(FrameStart, NoEther0MeansNoNetworkMessages) {
    testsupport::SettingsGuard g{{"ether0_present", "0"}};
    platform::resetNetworkDevice();
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    EXPECT_EQ(out.find("startNetServices"), std::string::npos) << out;
}

// A console session of given lines on the program's own menu tree.
struct MenuScript {
    std::deque<std::string> lines;
    std::string out;
    static MenuScript& of(uintptr_t c) { return *reinterpret_cast<MenuScript*>(c); }
    static bool print(const char* text, uintptr_t c) {
        of(c).out += text;
        return true;
    }
    static bool read(const char*, char* buffer, size_t size, uintptr_t c) {
        MenuScript& s = of(c);
        if (s.lines.empty()) return false;
        snprintf(buffer, size, "%s", s.lines.front().c_str());
        s.lines.pop_front();
        return true;
    }
};

TEST_F(FrameStart, TheCpuBoardBringsUpEther0AndItsPagesAreInTheProgramsMenu) {
    testsupport::SettingsGuard g{{"boot_switches", "S2"}};
    CIPConfig(0).saveIPAddress(ws::inet_addr("10.0.0.5"));
    platform::resetNetworkDevice();
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(out.find("CPharLapEthernet::configureInterface: Factory default IP settings active\n"), std::string::npos)
        << out;
    const ETS_DEVICE_CFG* device = EtsTCPGetDeviceCfg(EtsTCPGetDeviceHandle("ether0"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ipAddress, ws::inet_addr("192.168.0.170"));
    EXPECT_EQ(device->subnetMask, ws::inet_addr("255.255.255.0"));
    EXPECT_EQ(EtsTCPGetStackCfg()->defaultGateway, ws::inet_addr("192.168.0.1"));
    uint32_t stored = 0;
    CIPConfig(0).getIPAddress(&stored);
    EXPECT_EQ(stored, ws::inet_addr("10.0.0.5"));  // the defaults are not stored

    // CPU, then its IP, disk and interrupt pages: they work from the
    // program's tree.
    MenuScript list;
    list.lines = {"2"};
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&list));
    const std::string ipConfig = mainchild::itemNumber(list.out, "IP Config");
    const std::string disk = mainchild::itemNumber(list.out, "Disk Status");
    EXPECT_FALSE(ipConfig.empty()) << list.out;
    EXPECT_FALSE(disk.empty()) << list.out;
    EXPECT_FALSE(mainchild::itemNumber(list.out, "Interrupts").empty()) << list.out;
    MenuScript s;
    s.lines = {"2", disk};
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&s));
    EXPECT_NE(s.out.find("Available = "), std::string::npos) << s.out;
    MenuScript ip;
    ip.lines = {"2", ipConfig, "1", "4"};  // CPU, IP Config, Frame, Display Info
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&ip));
    EXPECT_NE(ip.out.find("  IP Address:  10.0.0.5\n"), std::string::npos) << ip.out;
}

// The running program boots both DSPs of a board in slot C from the one
// image and sends its engines' packet blocks with each field's transfer:
// engine 5's block sits at offset 1400 of the board's first TE image and
// carries the system identifier and the engine's video matrix.
TEST_F(FrameStart, TransformEnginePacketsReachTheirBoardEachField) {
    hw.boards.plug(4, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    const std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    EXPECT_NE(out.find(" Configuring Sharc Group from c:\\FPGA\\qxsharca.ldr\n"), std::string::npos) << out;
    const std::string boot = drive.read("FPGA/qxsharca.ldr");
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < boot.size(); i += 2)
        words.push_back(static_cast<uint16_t>(uint8_t(boot[i]) << 8 | uint8_t(boot[i + 1])));
    EXPECT_EQ(hw.dsp[2][0].bootWords(), words);
    EXPECT_EQ(hw.dsp[2][1].bootWords(), words);

    constexpr uint32_t kEngine5 = 0xA0840000 + 0xD000 + 1400;
    auto boardWord = [&](uint32_t offset) {
        return static_cast<uint32_t>(hw.slots.word(kEngine5 + offset)) |
               static_cast<uint32_t>(hw.slots.word(kEngine5 + offset + 2)) << 16;
    };
    // The DMA copies the block a word at a time while the test reads it: the
    // System packet's words arrive one after the other.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return boardWord(0) == CTEPackets::kSystemId && boardWord(4) == 1u; }))
        << std::hex << boardWord(0) << " " << boardWord(4);
    TEManager* manager = f->getStartupObject()->getResourceMgr()->getTEManager();
    ASSERT_NE(manager, nullptr);
    for (uint32_t k : {0u, 3u, 5u, 10u}) {
        float expected;
        {
            // The field's calculation writes the record under this lock.
            CSyncGuard guard(manager->getMutex(), INFINITE);
            expected = static_cast<float>(manager->getEngine(5).getChannelRecord().mVideoMatrix.get(k / 4, k % 4));
        }
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const uint32_t bits = boardWord(CTEPackets::kVideoXFormOffset + 4 * k);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                return value == expected;
            }))
            << k;
    }
}

// A panel's position set of a keyer's transform, through the suite's hub,
// moves the engine that serves the keyer: once the keyer runs its picture
// through its internal transform (its effects send, which takes one of the
// frame's internal DPM channels), the field task calculates engine 5 with
// the set position and the next transfer carries it in the engine's XForm
// packet. Engine 4, beside it on the board, keeps its place.
TEST_F(FrameStart, AKeyerTransformPositionSetReachesItsEnginesXFormPacket) {
    testsupport::SettingsGuard channels{{"frame_idpm_channels", "4"}};
    hw.boards.plug(4, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));

    // Engines 4 and 5 serve M/E 2's first and second keyers; their blocks
    // are the first two of the board's first TE image.
    auto xform = [&](uint32_t engine, uint32_t k) {
        const uint32_t at = 0xA0840000 + 0xD000 + 1400 * (engine - 4) + CTEPackets::kVideoXFormOffset + 4 * k;
        const uint32_t bits =
            static_cast<uint32_t>(hw.slots.word(at)) | static_cast<uint32_t>(hw.slots.word(at + 2)) << 16;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    constexpr uint32_t kTranslateX = 3;  // row 0, column 3 of the video matrix
    const uint32_t keyer = CDeviceID(kDIDMEKeyer, 1, 1, 0).getIDValue();
    // Suite 1's panel on the node a fresh frame knows.
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*root));
    auto panelSet = [&](uint16_t pid, uint32_t command, auto value) {
        CPISetData set(pid, keyer, command, true);
        set.mControlPoint = panel;
        if constexpr (std::is_same_v<decltype(value), bool>)
            set.setBool(value);
        else
            set.setFloat(value);
        return hub->processSetMessage(&set);
    };
    EXPECT_EQ(panelSet(kPIDInternalEfxSendOn, kSetCmdAbs, true), kIOCSuccess);
    EXPECT_TRUE(root->getME(1)->getKeyer(1)->usesInternalTransform());
    EXPECT_EQ(panelSet(kPIDTELocateXTarget, kSetCmdAbs, 2.0f), kIOCSuccess);
    EXPECT_TRUE(testsupport::waitUntil([&] { return xform(5, kTranslateX) == 2.0f; }))
        << xform(5, kTranslateX);
    // A relative set moves it on with a later transfer.
    EXPECT_EQ(panelSet(kPIDTELocateXTarget, kSetCmdRel, -0.5f), kIOCSuccess);
    EXPECT_TRUE(testsupport::waitUntil([&] { return xform(5, kTranslateX) == 1.5f; }))
        << xform(5, kTranslateX);
    EXPECT_EQ(xform(4, kTranslateX), 0.0f);
    TEManager* manager = root->getTEManager();
    ASSERT_NE(manager, nullptr);
    {
        CSyncGuard guard(manager->getMutex(), INFINITE);
        EXPECT_EQ(manager->getEngine(5).getChannelRecord().mVideoMatrix.get(0, 3), 1.5);
    }
}

// The hardware model's field writes reach the boards: a panel's set of the
// first background generator's second matte colour reaches the
// controller's background-generator image (with the wash off both colour
// triples carry it), and slot A's M/E its cascade delay at the reference's
// standard.
TEST_F(FrameStart, APanelsMatteColourReachesTheBackgroundGenerator) {
    hw.genlock.setReference(true, true, 0);  // 525
    // The controller's FPGAs load, and their images are then sent.
    testsupport::writeStandInImages(drive, {"qxsynca.rbf", "qxsdhm0a.rbf", "qxsdhm1a.rbf", "qxsdrrb.rbf",
                                            "qxsdrata.rbf", "qxhdhm0a.rbf", "qxhdhm1a.rbf", "qxhdrrb.rbf",
                                            "qxhdrata.rbf"});
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    HalCalc* calc = f->getStartupObject()->getHalCalc();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calc->videoStandardsTaken() >= 1; }));

    BackgroundGen* gen = root->getBackgroundGen(0);
    ASSERT_NE(gen, nullptr);
    ASSERT_FALSE(gen->getMatteGen().getWashOn().get());
    CFrFeatureMatteColor& colour = gen->getMatteGen().getColour(1);
    CPISetData set(kPIDMatteColorHue, colour.getDID().getIDValue(), kSetCmdAbs, true);
    set.setFloat(200.0f);
    set.mControlPoint = uint16_t(localpanel::connectAsEIC(*root));  // suite 1's panel
    EXPECT_EQ(hub->processSetMessage(&set), kIOCSuccess);
    EXPECT_EQ(colour.getHue().get(), 200.0f);

    std::unique_ptr<CMatteConverter> expected;
    if (calc->getVideoStandardRecord().mStandard >= 2)
        expected.reset(new CMatteConverterBT709());
    else
        expected.reset(new CMatteConverterBT601());
    expected->mHue = 200.0f;
    expected->mSaturation = colour.getSaturation().get();
    expected->mLuminance = colour.getBrightness().get();
    uint16_t v[3] = {};
    ASSERT_TRUE(expected->convert(&v[0], &v[1], &v[2], 0.0f, 0.0f));
    const sim::HalfMeBlock& block = hw.halfMe[0];
    auto triple = [&](uint32_t at) {
        return std::vector<uint16_t>{block.peek(0x1000 + at), block.peek(0x1000 + at + 8), block.peek(0x1000 + at + 16)};
    };
    const std::vector<uint16_t> want(v, v + 3);
    EXPECT_TRUE(testsupport::waitUntil([&] { return triple(24) == want && triple(28) == want; }))
        << triple(24)[0] << " " << triple(24)[1] << " " << triple(24)[2] << " want " << v[0] << " " << v[1] << " "
        << v[2];

    // The status monitor hands 525 over; M/E 3's delay follows at a field.
    CVirtualFrame::setSleepFunction([](uint32_t) {});
    {
        testsupport::StdoutCapture quiet;
        for (int pass = 0; pass < 400 && calc->getVideoStandardRecord().mStandard != 0; ++pass) f->monitorPass();
    }
    CVirtualFrame::setSleepFunction(nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calc->getVideoStandardRecord().mStandard == 0; }));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("MEA_HostIf", 0xA0800208, true));
    const uint16_t delay = CMeTimingRegisterBlock::cascadeDelay(root->cascadeDepth(3), 0, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA0800208) == delay; }))
        << hw.slots.word(0xA0800208) << " want " << delay;
}

// A panel on the connect port keys M/E 1's first keyer at half opacity and
// cuts it on: slot B's mixer image, and with the field's transfer the board
// in slot B, carry 512 in the keyer's program word; the main ramp a quarter
// through a mix reaches lane 0's mix words.
TEST_F(FrameStart, APanelsKeyReachesTheMEBoardsMixer) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    rdptest::Winsock winsock;
    // From the node a fresh frame knows: suite 1's surface A.
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 40), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CFrFeatureME* me = root->getME(0);
    ASSERT_NE(me, nullptr);
    CFrFeatureKeyer* keyer = me->getKeyer(0);
    CPISetData opacity(kPIDKeyerOpacity, keyer->getDID().getIDValue(), kSetCmdAbs, true);
    opacity.setFloat(0.5f);
    opacity.mReturnID = 5;
    panel.call(opacity);
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyer->getOpacity() == 0.5f; }));
    CpiEventData cut(68, keyer->getDID());
    panel.send(cut);
    // Slot B's mixer image (board 1), which the field's transfer carries.
    uint8_t* mixer = nullptr;
    uint16_t mixerSize = 0;
    CFPGA_IOServices mixerHandle;
    mixerHandle.openImagePtr(23, 1, mixer, mixerSize);
    ASSERT_NE(mixer, nullptr);
    ASSERT_GE(mixerSize, 162);
    // The field task writes the images as the transfer reads them: whole words.
    const auto imageWord = [](uint8_t* image, uint32_t byte) {
        return __atomic_load_n(reinterpret_cast<uint16_t*>(image + byte), __ATOMIC_RELAXED);
    };
    const auto programWord = [&] { return imageWord(mixer, 160); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return programWord() == 512; }))
        << programWord() << " key " << keyer->getKeyRamp().getRampLevel();
    // The field's transfer carries it to the board in slot B, whose mixer
    // image starts at byte 0xE of the mixer's registers.
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA0828000 + 0xE + 160) == 512; }))
        << hw.slots.word(0xA0828000 + 0xE + 160);

    // A mix under way, a quarter through: the lever no longer leads it.
    CMainRamp* ramp = me->getMainRamp(0);
    {
        CSyncGuard lock(me->getMutex(), INFINITE);
        ramp->setTransitionType(0);
        ramp->getAutoSM().changeState(MainAutoSM::kOutOfSync, "t");
        ramp->setValue(0.25f);
    }
    uint8_t* wipes = nullptr;
    uint16_t size = 0;
    CFPGA_IOServices handle;
    handle.openImagePtr(28, 1, wipes, size);
    ASSERT_NE(wipes, nullptr);
    ASSERT_GE(size, 490);
    const auto mix = [&] { return std::vector<uint16_t>{imageWord(wipes, 460 + 12), imageWord(wipes, 476 + 12)}; };
    EXPECT_TRUE(testsupport::waitUntil([&] { return mix() == std::vector<uint16_t>{0x2300, 0x2100}; }))
        << ramp->getRampLevel() << " " << mix()[0] << " " << mix()[1];
}

// A panel starts an auto transition on M/E 1: the mix flag of its program
// output (bit 0 of mixer word 192) is set in slot B's board while the
// transition runs and clear once it has ended.
TEST_F(FrameStart, APanelsAutoTransitionSetsTheMixFlagWhileItRuns) {
    CCorvantaFrame* f = nullptr;
    CSysResourceMgr* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startFullFrame(f, root));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 42), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CFrFeatureME* me = root->getME(0);
    ASSERT_NE(me, nullptr);
    // The board's mixer image starts at byte 0xE of slot B's mixer registers.
    const auto mixFlag = [&] { return hw.slots.word(0xA0828000 + 0xE + 192) & 1; };
    ASSERT_TRUE(testsupport::waitUntil([&] { return me->isPresent(); }));
    EXPECT_EQ(mixFlag(), 0);
    CMainRamp* ramp = me->getMainRamp(0);
    CpiEventData mix(67, ramp->getDID());
    panel.send(mix);
    EXPECT_TRUE(testsupport::waitUntil([&] { return mixFlag() == 1; })) << ramp->getRampLevel();
    EXPECT_TRUE(testsupport::waitUntil([&] { return mixFlag() == 0; })) << ramp->getRampLevel();
    EXPECT_FALSE(ramp->isInProgress()) << ramp->getRampLevel();
}

// A panel that acknowledges its connect reply only after the frame's tries
// (a loaded machine held its thread up) holds the reply, and its new link
// takes its acknowledgement, but the frame has torn that connection down:
// the link answers no probe after it. The panel connects again and its auto
// transition runs.
TEST_F(FrameStart, APanelLateWithItsConnectReplyAcknowledgementConnectsAgain) {
    CCorvantaFrame* f = nullptr;
    CSysResourceMgr* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startFullFrame(f, root));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 42), 0x7F000001u);
    panel.lateReplies = 1;
    panel.lateReplyMs = 600;  // the frame tries five times, 40 ms apart
    ASSERT_NE(connectPanel(panel), 0);
    CMainRamp* ramp = root->getME(0)->getMainRamp(0);
    CpiEventData mix(67, ramp->getDID());
    panel.send(mix);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ramp->isInProgress(); })) << ramp->getRampLevel();
}

// A panel turns aux bus 1's red corrector on with a gain of 1.5: the field
// task writes 1536 into the red gain word of output 7, which the factory
// mapping gives aux bus 1 (board 0's aux inputs 7 to 12, input 0).
TEST_F(FrameStart, APanelsAuxBusCorrectorGainReachesItsOutput) {
    CCorvantaFrame* f = nullptr;
    CSysResourceMgr* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startFullFrame(f, root));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CFrFeatureRGBColorCorrector& cc = root->getAuxBusSuiteGroup(0)->getAuxBus(0)->getColorCorrector();
    uint8_t* aux = nullptr;
    uint16_t size = 0;
    CFPGA_IOServices handle;
    handle.openImagePtr(19, 0, aux, size);
    ASSERT_NE(aux, nullptr);
    ASSERT_GE(size, 176);
    // Word 87 of the image.
    const auto redGain = [&] { return __atomic_load_n(reinterpret_cast<uint16_t*>(aux + 174), __ATOMIC_RELAXED); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return redGain() == 0x400; })) << redGain();
    CPISetData on(kPIDRGBColorCorrectorRedOn, cc.getDID().getIDValue(), kSetCmdAbs, true);
    on.setBool(true);
    on.mReturnID = 5;
    panel.call(on);
    CPISetData gain(kPIDRGBColorCorrectorRedGain, cc.getDID().getIDValue(), kSetCmdAbs, true);
    gain.setFloat(1.5f);
    gain.mReturnID = 6;
    panel.call(gain);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cc.getParams().gain(0).get() == 1.5f; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return redGain() == 1536; })) << redGain();
}

// A panel puts M/E 1's first keyer in mode 1 and sets its gain: the field
// task's keyer calculation writes the gain word (byte 100) of slot B's
// first VidProc image, and the field's transfer carries it to the board.
TEST_F(FrameStart, APanelsKeyerGainReachesTheVidProcImage) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 41), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CFrFeatureKeyer* keyer = root->getME(0)->getKeyer(0);
    ASSERT_NE(keyer, nullptr);
    CPISetData mode(kPIDKeyerMode, keyer->getDID().getIDValue(), kSetCmdAbs, true);
    mode.setUInt16(1);
    mode.mReturnID = 5;
    panel.call(mode);
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyer->getKeyMode() == 1; }));
    CPISetData gain(kPIDKeyerGain, keyer->getDID().getIDValue(), kSetCmdAbs, true);
    gain.setFloat(0.5f);
    gain.mReturnID = 6;
    panel.call(gain);
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyer->getGain() == 0.5f; })) << keyer->getGain();
    const uint16_t want = CKeyerRegisterBlock::encodeClipGain(0.0f, 0.5f).gain;
    uint8_t* vp = nullptr;
    uint16_t size = 0;
    CFPGA_IOServices handle;
    handle.openImagePtr(26, 1, vp, size);
    ASSERT_NE(vp, nullptr);
    ASSERT_GE(size, 102);
    const auto gainWord = [&] { return __atomic_load_n(reinterpret_cast<uint16_t*>(vp + 100), __ATOMIC_RELAXED); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return gainWord() == want; })) << gainWord() << " want " << want;
    // Slot B's first VidProc image starts at byte 0x20 of the FPGA at 0x4000.
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA0824000 + 0x20 + 100) == want; }))
        << hw.slots.word(0xA0824000 + 0x20 + 100) << " want " << want;
}

// A panel takes match definition 1 over from its configured scaler (the
// scaler's enable off), turns auto-detection off, names a 1080-line input
// and crops the left edge to -2, an eighth of the 16:9 range: the field task
// sizes scaler unit 0 (slot 2's Scaler image, word 12) to 7/8 of half the
// 1280-sample width, and the transfer carries it.
TEST_F(FrameStart, APanelsMatchDefinitionCropReachesItsScaler) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 42), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CSystemConfig* config = root->getSystemConfig();
    CFrFeatureMatchDef* md = config->getMatchDef(0);
    ASSERT_NE(md, nullptr);
    const auto call = [&](uint16_t pid, uint32_t did, auto value, uint32_t id) {
        CPISetData set(pid, did, kSetCmdAbs, true);
        if constexpr (std::is_same<decltype(value), bool>::value) set.setBool(value);
        else if constexpr (std::is_same<decltype(value), int16_t>::value) set.setInt16(value);
        else set.setFloat(value);
        set.mReturnID = id;
        panel.call(set);
    };
    // Auto-detection off first: no input is fitted, so a detected mode
    // would leave the scaler without a source format.
    call(kPIDMatchDefAutoEnable, md->getDID().getIDValue(), false, 6);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !md->getAutoEnable().get(); }));
    call(kPIDMatchDefEnable, config->getMatchDefSrc(0)->getDID().getIDValue(), false, 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return md->getOverride().get(); }));
    // A 1080-line input.
    call(kPIDScalerLineRate, md->getDID().getIDValue(), int16_t(1), 9);
    ASSERT_TRUE(testsupport::waitUntil([&] { return md->getScalerMode() == 6; })) << md->getScalerMode();
    call(kPIDMatchDefCropEnable, md->getDID().getIDValue(), true, 7);
    call(kPIDMatchDefCropLeft, md->getDID().getIDValue(), -2.0f, 8);
    ASSERT_TRUE(testsupport::waitUntil([&] { return md->getCrop(0).get() == -2.0f && md->getCropEnable().get(); }))
        << md->getCrop(0).get();
    uint8_t* scaler = nullptr;
    uint16_t size = 0;
    CFPGA_IOServices handle;
    handle.openImagePtr(25, 0, scaler, size);
    ASSERT_NE(scaler, nullptr);
    ASSERT_GE(size, 32);
    const auto leftWord = [&] { return __atomic_load_n(reinterpret_cast<uint16_t*>(scaler + 24), __ATOMIC_RELAXED); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return leftWord() == 560; })) << leftWord();
    // Slot 2's Scaler image starts at byte 0x80 of the FPGA at 0xA000.
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.slots.word(0xA080A080 + 24) == 560; }))
        << hw.slots.word(0xA080A080 + 24);
}

// A panel keys M/E 1's first keyer as a chroma key and turns the set-up
// cursor on: the field task shows the sample box on slot B's first preview
// (mixer word 256). With a colour under the box (slot B's mixer status) the
// panel fires the picker and receives the new offset and gain through its
// subscription. A background's posterize set reaches the VidProc image.
TEST_F(FrameStart, APanelsChromaSetupSamplesTheBoxAndIssuesTheKey) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    // A chroma key needs one of the frame's chroma keyers.
    testsupport::SettingsGuard chromaKeyers{{"frame_chroma_keyers", "2"}};
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 42), 0x7F000001u);
    ASSERT_NE(connectPanel(panel), 0);
    CFrFeatureKeyer* keyer = root->getME(0)->getKeyer(0);
    ASSERT_NE(keyer, nullptr);
    const uint32_t device = keyer->getDID().getIDValue();
    uint16_t returnID = 5;
    const auto set = [&](uint16_t pid, uint32_t target, auto value) {
        CPISetData data(pid, target, kSetCmdAbs, true);
        if constexpr (std::is_same<decltype(value), bool>::value)
            data.setBool(value);
        else
            data.setUInt16(value);
        data.mReturnID = returnID++;
        panel.call(data);
    };
    set(kPIDKeyerMode, device, uint16_t(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyer->getKeyMode() == 3; }));

    // Offset and gain subscribed; the first issue answers the subscription.
    using rdptest::Bytes;
    const auto entry = [&](uint16_t pid) {
        return rdptest::cat(rdptest::cat(rdptest::be16(pid), {0, 0}), issuetest::be32(device));
    };
    CpiSubscriptionData subscribe =
        rdptest::subscription(5, 3, rdptest::cat(entry(kPIDKeyerOffset), entry(kPIDKeyerGain)));
    std::vector<Bytes> issues{panel.call(subscribe)};

    set(kPIDCKAutoSetupCursorOn, device, true);
    uint8_t* mixer = nullptr;
    uint16_t mixerSize = 0;
    CFPGA_IOServices mixerHandle;
    mixerHandle.openImagePtr(23, 1, mixer, mixerSize);
    ASSERT_NE(mixer, nullptr);
    ASSERT_GE(mixerSize, 260);
    const auto mixerWord = [&](uint32_t byte) {
        return __atomic_load_n(reinterpret_cast<uint16_t*>(mixer + byte), __ATOMIC_RELAXED);
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return mixerWord(256) == 1024; })) << mixerWord(256);

    // Slot B's mixer measures (0, 300) with luma 500 under the box.
    const uint16_t measured[3] = {0, 300, 500};
    for (uint32_t i = 0; i < 3; ++i) hw.slots.poke(sim::SlotWindows::kSlotSize + 0x8000 + 0x126 + 2 * i, measured[i]);
    set(kPIDCKAutoSetupColorPickerOn, device, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !keyer->getChromaKeyer().isAutoSetupCursorOn(); }));
    EXPECT_FLOAT_EQ(keyer->getOffset(), 0.29646875f);
    EXPECT_FLOAT_EQ(keyer->getGain(), 0.5789375f);

    // The issues carry the sampled values.
    const auto issued = [&](uint16_t pid, float want) {
        for (const Bytes& m : issuetest::messages(issues)) {
            if (m.size() < 36 || rdp::getU16(m.data() + 20) != pid) continue;
            uint32_t bits = 0;
            for (int b = 0; b < 4; ++b) bits = bits << 8 | m[32 + b];
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (value == want) return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            if (issued(kPIDKeyerOffset, 0.29646875f) && issued(kPIDKeyerGain, 0.5789375f)) return true;
            const Bytes more = panel.takeFromLink(200);
            if (!more.empty()) issues.push_back(more);
            return false;
        }));

    // Background A's posterize: levels 3 give count 8 at its lane (312 + 120).
    CFrFeatureBkgd* bkgd = root->getME(0)->getBkgd(0);
    ASSERT_NE(bkgd, nullptr);
    CPISetData levels(kPIDPosterizeLevels, bkgd->getDID().getIDValue(), kSetCmdAbs, true);
    levels.setFloat(3.0f);
    levels.mReturnID = returnID++;
    panel.call(levels);
    set(kPIDPosterizeEnable, bkgd->getDID().getIDValue(), true);
    uint8_t* vp = nullptr;
    uint16_t size = 0;
    CFPGA_IOServices handle;
    handle.openImagePtr(26, 1, vp, size);
    ASSERT_NE(vp, nullptr);
    ASSERT_GE(size, 436);
    const auto count = [&] { return __atomic_load_n(reinterpret_cast<uint16_t*>(vp + 432), __ATOMIC_RELAXED); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return count() == 8; })) << count();
}

// The running program follows a board pulled from slot C: the hardware
// model says so once, M/E 2 is no longer usable and its outputs show 99;
// plugged back and running again, the board is reported configured.
TEST_F(FrameStart, ABoardPulledFromSlotCTakesItsMEOutOfUse) {
    for (uint16_t slot = 2; slot <= 6; ++slot) hw.boards.plug(slot, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    HalCalc* calc = f->getStartupObject()->getHalCalc();
    CFrFeatureME* me = root->getME(1);
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return me->isPresent(); }));
    EXPECT_EQ(root->checkMESource(115), 115);
    auto* chassis = static_cast<CCorvantaChassis*>(CVirtualFrame::getChassis());
    ASSERT_NE(chassis, nullptr);
    const auto scanUntil = [&](uint32_t state) {
        for (int pass = 0; pass < 400 && chassis->getSlotMonitor(4).mState != state; ++pass) f->monitorPass();
        return chassis->getSlotMonitor(4).mState == state;
    };
    CVirtualFrame::setSleepFunction([](uint32_t) {});
    std::string out;
    {
        testsupport::StdoutCapture capture;
        hw.boards.unplug(4);
        EXPECT_TRUE(scanUntil(CCorvantaChassis::kEmpty));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !me->isPresent(); }));
        const uint32_t fields = calc->fieldRoutines();
        EXPECT_TRUE(testsupport::waitUntil([&] { return calc->fieldRoutines() > fields + 3; }));
        out = capture.text();
    }
    EXPECT_EQ(testsupport::occurrences(out, " - slot C (ME 2) lost ME board (not configured)\n"), 1u) << out;
    EXPECT_EQ(root->checkMESource(115), 99);
    {
        testsupport::StdoutCapture capture;
        hw.boards.plug(4, 0x31, 0);
        EXPECT_TRUE(scanUntil(CCorvantaChassis::kOperational));
        EXPECT_TRUE(testsupport::waitUntil([&] { return me->isPresent(); }));
        out = capture.text();
    }
    CVirtualFrame::setSleepFunction(nullptr);
    EXPECT_EQ(testsupport::occurrences(out, " + slot C (ME 2) has ME board configured\n"), 1u) << out;
    EXPECT_EQ(root->checkMESource(115), 115);
}

// The running program's tally relays and GPI outputs reach the board in
// slot 2 with the field's transfer, and its GPI inputs reach the HAL's
// status word; with the loop-back an output pulse shows on its input.
TEST_F(FrameStart, GpiAndRelaysThroughTheRunningProgram) {
    hw.boards.plug(2, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CMainHal* hal = CMainHal::getInstance();
    ASSERT_NE(hal, nullptr);
    // The tally's relay blocks rewrite relays 1-96 each field after the
    // transfer (and clear them when built), so the set is repeated until a
    // transfer has carried it.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            CTallyRelayServices::instance().setRelay(3);
            return (hw.slots.word(0xA0800210) & 0x4) != 0;
        }));
    hw.slots.setGpiContacts(2, 0x20);  // input 6 closed
    EXPECT_TRUE(testsupport::waitUntil([&] { return (hal->getStatusWord() & 0xFF) == 0xDF; }));
    hw.slots.setGpiContacts(2, 0);
    hw.slots.setGpiLoopback(true);
    hal->setGpiOutputPulse(1, 0xFFFF);  // output 2 on for a long while
    EXPECT_TRUE(testsupport::waitUntil([&] { return (hw.slots.word(0xA0800212) & 0x0200) != 0; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return (hal->getStatusWord() & 0xFF) == 0xFD; }));
    hal->setGpiOutputPulse(1, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return (hw.slots.word(0xA0800212) & 0x0200) == 0; }));
    CTallyRelayServices::instance().clearRelay(3);
}

// A panel's event 2 for GPI output 2 reaches the output through the root;
// the output asks its suite's enable and its pulse length and the field
// task drives the pulse into slot 2's host-interface word until a pulse
// of length 0 ends it.
TEST_F(FrameStart, APanelEventPulsesAGpiOutputThroughTheFieldTask) {
    hw.boards.plug(2, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_NE(root, nullptr);
    CGpiOutputsConfig* config = root->getSystemConfig()->getGpiOutputsConfig(1);
    config->setDuration(16000);
    const uint8_t output = 1;
    CpiEventData fire(2, CDeviceID(kDIDGPIOut, 1, 0));
    fire.setData(&output, 1);
    std::string out;
    {
        testsupport::StdoutCapture capture;
        root->enjoyEvent(&fire);
        EXPECT_TRUE(testsupport::waitUntil([&] { return (hw.slots.word(0xA0800212) & 0x0200) != 0; }));
        config->setDuration(0);
        root->enjoyEvent(&fire);
        EXPECT_TRUE(testsupport::waitUntil([&] { return (hw.slots.word(0xA0800212) & 0x0200) == 0; }));
        out = capture.text();
    }
    EXPECT_EQ(out.find("ERROR in getting"), std::string::npos) << out;
}

// The started frame's monitor loop follows the slots: a board pulled after
// its quick start and one plugged later; the root item "D" switches every
// board's updates from the program's menu.
TEST_F(FrameStart, MonitorLoopFollowsTheSlotsAndTheMenuSwitchesUpdates) {
    hw.boards.plug(3, 0x31, 0);
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(out.find("---Mix Effects in slot B quickstarted successfully\n"), std::string::npos) << out;
    auto* chassis = static_cast<CCorvantaChassis*>(CVirtualFrame::getChassis());
    ASSERT_NE(chassis, nullptr);
    hw.boards.unplug(3);
    hw.boards.plug(6, 0x61, 0);
    CVirtualFrame::setSleepFunction([](uint32_t) {});
    {
        testsupport::StdoutCapture scans;
        for (int pass = 0; pass < 400 && chassis->getSlotMonitor(6).mState != CCorvantaChassis::kOperational; ++pass)
            f->monitorPass();
        out = scans.text();
    }
    CVirtualFrame::setSleepFunction(nullptr);
    EXPECT_NE(out.find("--Mix Effects removed from slot B\n"), std::string::npos) << out;
    EXPECT_NE(out.find("--Mix Effects in slot O already operational\n"), std::string::npos) << out;
    EXPECT_EQ(chassis->getSlotMonitor(3).mState, CCorvantaChassis::kEmpty);

    MenuScript s;
    s.lines = {"D"};
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&s));
    MenuScript again;
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&again));
    EXPECT_NE(s.out.find("DisableAllUpdates"), std::string::npos) << s.out;
    EXPECT_NE(again.out.find("EnableAllUpdates"), std::string::npos) << again.out;
}

// The started program's status monitor takes the chassis temperature from
// the code of the controller's crosspoint block, whose map the controller's
// start initialised: the banner, the status indicator and the fans' speed
// follow it.
// In the running program a panel's set of source 5's video input reaches
// the crosspoint of an output that shows source 5, and its input type 0
// queues the router's destination query.
TEST_F(FrameStart, APanelsSourceVideoInputReachesTheCrosspoint) {
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    HalCalc* calc = f->getStartupObject()->getHalCalc();
    CSystemConfig* config = root->getSystemConfig();
    ASSERT_NE(config, nullptr);
    CMappedOutput* program = config->getMappedOutput(13);
    program->setOutputOriginSuite(0);
    program->setOutputSource(5);
    root->markRoutingChanged();
    EXPECT_TRUE(testsupport::waitUntil([&] { return calc->getCrosspoint(13) == 5; }))
        << calc->getCrosspoint(13);
    const uint32_t source5 = CDeviceID(kDIDSource, 5).getIDValue();
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*root));
    CPISetData input(kPIDSourceVideoInput, source5, kSetCmdAbs, true);
    input.mControlPoint = panel;
    input.setUInt16(40);
    EXPECT_EQ(hub->processSetMessage(&input), kIOCSuccess);
    EXPECT_TRUE(testsupport::waitUntil([&] { return calc->getCrosspoint(13) == 40; }))
        << calc->getCrosspoint(13);

    CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::instance();
    ASSERT_NE(router, nullptr);
    router->takeQueuedCommands();
    CPISetData destination(kPIDRouterTypeRouterDestinationName, source5, kSetCmdAbs, true);
    destination.mControlPoint = panel;
    destination.setString("Desk 2");
    EXPECT_EQ(hub->processSetMessage(&destination), kIOCSuccess);
    CPISetData type(kPIDSourceInputType, source5, kSetCmdAbs, true);
    type.mControlPoint = panel;
    type.setInt16(0);
    EXPECT_EQ(hub->processSetMessage(&type), kIOCSuccess);
    EXPECT_EQ(router->takeQueuedCommands(), (std::vector<std::string>{"QD\tDesk 2", "QD\tDesk 2"}));
    EXPECT_EQ(config->getSourceInputType(5), 0);
}

TEST_F(FrameStart, TheChassisTemperatureIsTheCodeOfTheControllersCrosspointBlock) {
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    const auto indicator = [&] { return hw.cpuControl.peek(sim::CpuBoardControl::kStatusIndicator); };
    CVirtualFrame::setSleepFunction([](uint32_t) {});
    struct Step {
        uint8_t code;
        uint16_t indicator;
        uint16_t fanSpeed;
        const char* printed;
    } steps[] = {
        {7, 1, 4, "CHASSIS TEMPERATURE TOO HOT\n"},
        {3, 0, 2, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.code));
        hw.xpt.setTemperatureCode(s.code);
        std::string out;
        {
            testsupport::StdoutCapture passes;
            for (int pass = 0; pass < 400 && indicator() != s.indicator; ++pass) f->monitorPass();
            out = passes.text();
        }
        EXPECT_EQ(indicator(), s.indicator);
        EXPECT_EQ(CCorvantaFanBoard::instance().getDesiredSpeed(), s.fanSpeed);
        if (s.printed) {
            EXPECT_NE(out.find(s.printed), std::string::npos) << out;
        }
    }
    CVirtualFrame::setSleepFunction(nullptr);
}

// The started program on a large frame: the supplies found at its start,
// the fan board that its monitoring spins up, and both as the status page
// and the "Fan Board" console page show them.
TEST_F(FrameStart, TheStartedFrameWatchesItsSuppliesAndFans) {
    hw.cpuStatus.setLargeFrame(true);
    for (int f = 0; f < 3; ++f) {
        hw.i2c.fanController[0]->setTach(f, 120);
        hw.i2c.fanController[1]->setTach(f, f == 2 ? 0 : 120);  // fan 6 stands still
    }
    CCorvantaFrame* f = nullptr;
    std::string out = start(&f);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(out.find("3 (out of 3 possible) power supply units present\n"), std::string::npos) << out;
    CCorvantaFanBoard& board = CCorvantaFanBoard::getInstance();
    CVirtualFrame::setSleepFunction([](uint32_t) {});
    {
        testsupport::StdoutCapture passes;
        // The chassis's monitoring runs every 40th pass; the counter moves on as often.
        for (int pass = 0; pass < 800 && board.getState() != CCorvantaFanBoard::kStateRunning; ++pass) {
            if (pass % 40 == 0) testsupport::passFanBoardTimer();
            f->monitorPass();
        }
        out = passes.text();
    }
    CVirtualFrame::setSleepFunction(nullptr);
    EXPECT_NE(out.find("Fan Board initialized, running\n"), std::string::npos) << out;
    ASSERT_EQ(board.getState(), CCorvantaFanBoard::kStateRunning);

    MenuScript s;
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&s));
    const size_t at = s.out.find("] Fan Board");
    ASSERT_NE(at, std::string::npos) << s.out;
    const size_t open = s.out.rfind('[', at);
    MenuScript fans;
    fans.lines = {s.out.substr(open + 1, at - open - 1), "S"};
    CMenuTree::instance().runLocalMenu(MenuScript::print, MenuScript::read, MenuScript::read,
                                       reinterpret_cast<uintptr_t>(&fans));
    EXPECT_NE(fans.out.find("Fan Board state: 6 fans, board present\n"
                            "State: present and running (3), desired fan speed: "),
              std::string::npos)
        << fans.out;
    EXPECT_NE(fans.out.find(" 3  0x78  good running ok  running ok    6  0x00  good stopped     stopped    \n"),
              std::string::npos)
        << fans.out;

    const std::string page = testsupport::commandOutput(
        "curl -s -g --max-time 60 'http://127.0.0.1:" + std::to_string(80 + testsupport::uniquePortOffset()) +
        "/frstatus.htm' 2>&1");
    for (const char* line : {"Power Supply 1 Status : ", "Power Supply 2 Status : ", "Power Supply 3 Status : "}) {
        const size_t l = page.find(line);
        ASSERT_NE(l, std::string::npos) << line << page;
        EXPECT_NE(page.substr(l, 120).find("Present "), std::string::npos) << page.substr(l, 120);
        EXPECT_NE(page.substr(l, 120).find("OK"), std::string::npos) << page.substr(l, 120);
        // The supply's identity texts follow its status line.
        const size_t next = page.find("Power Supply ", l + 1);
        const std::string block = page.substr(l, next == std::string::npos ? std::string::npos : next - l);
        EXPECT_NE(block.find("\n    Model Number          : "), std::string::npos) << block;
        EXPECT_NE(block.find("\n    Country Of Manufacture: "), std::string::npos) << block;
    }
    EXPECT_NE(page.find("3600 RPM"), std::string::npos) << page;
    EXPECT_NE(page.find(" 6</TH><TD><FONT face=\"arial\" COLOR=#0000FF>Failed"), std::string::npos) << page;
}

// Bus linking in the running program: a panel links keyer 1 of M/E 1 (bus
// 46) to aux bus 0 with source 5 mapped to 12; the approved link is
// resolved at once, and the panel's fill set of the keyer (applied at the
// next field that may switch) puts 12 on the aux bus in the same field: no
// field sees the keyer changed without it.
TEST_F(FrameStart, APanelsLinkCarriesAKeyerSourceToItsAuxSlaveInTheSameField) {
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    CFrFeatureKeyer* keyer = root->getME(0)->getKeyer(0);
    CFrFeatureBus& aux = root->getAuxBusSuiteGroup(0)->getAuxBus(0)->getFillBus();
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*root));
    auto panelSet = [&](uint16_t pid, uint32_t did, uint16_t value) {
        CPISetData set(pid, did, kSetCmdAbs, true);
        set.mControlPoint = panel;
        set.setUInt16(value);
        return hub->processSetMessage(&set);
    };
    EXPECT_EQ(panelSet(kPIDBusLinkSlaveSrc, (uint32_t(kDIDBusSourceProfile) << 24) | (5u << 8) | 46u, 12), kIOCSuccess);
    EXPECT_EQ(panelSet(kPIDBusLinkSlaveBus, (uint32_t(kDIDBusProfile) << 24) | 46u, 0), kIOCSuccess);
    ASSERT_EQ(keyer->getBusLink().getLinkInterface().getSlaveBus(), 0);
    ASSERT_EQ(keyer->getBusLink().getSlave(), static_cast<CXptBus*>(root->getAuxBusSuiteGroup(0)->getAuxBus(0)));

    // What each field sees while it computes (under the linking mutex).
    struct Seen {
        CFrFeatureKeyer* keyer;
        CFrFeatureBus* aux;
        std::atomic<uint16_t> fill{5}, slave{12};
        std::atomic<int> both{0}, split{0};
    } seen{keyer, &aux};
    CFieldRateTask* task = f->getStartupObject()->getFieldTask();
    ASSERT_NE(task, nullptr);
    task->setFieldTrace(
        [](CFieldRateTask::eFieldStep step, void* context) {
            if (step != CFieldRateTask::kStepHalFieldRoutine) return;
            Seen& s = *static_cast<Seen*>(context);
            if (s.keyer->getBusGrp().getFillFront() != s.fill.load()) return;
            ++(s.aux->getFrontSource() == s.slave.load() ? s.both : s.split);
        },
        &seen);
    EXPECT_EQ(panelSet(kPIDBusSourceFillFront, CDeviceID(kDIDMEKeyer, 0, 0, 0).getIDValue(), 5), kIOCSuccess);
    // The set waits for the field that may switch; the slave comes with it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return keyer->getBusGrp().getFillFront() == 5; }));
    EXPECT_EQ(aux.getFrontSource(), 12);
    EXPECT_TRUE(testsupport::waitUntil([&] { return seen.both.load() >= 2; }));
    EXPECT_EQ(seen.split.load(), 0);

    // A set checked in a switching field that then waits for the linking
    // mutex past that field still switches with its slave.
    EXPECT_EQ(panelSet(kPIDBusLinkSlaveSrc, (uint32_t(kDIDBusSourceProfile) << 24) | (6u << 8) | 46u, 13), kIOCSuccess);
    seen.both = 0;
    seen.fill = 6;
    seen.slave = 13;
    const uint32_t keyerDID = CDeviceID(kDIDMEKeyer, 0, 0, 0).getIDValue();
    {
        std::thread setter;
        {
            ASSERT_TRUE(testsupport::waitUntil([&] { return root->isSwitchingField(keyerDID); }));
            CBusLinkingScope held;
            setter = std::thread([&] { panelSet(kPIDBusSourceFillFront, keyerDID, 6); });
            EXPECT_TRUE(testsupport::waitUntil([&] { return !root->isSwitchingField(keyerDID); }));
        }
        setter.join();
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return keyer->getBusGrp().getFillFront() == 6; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return seen.both.load() >= 2; }));
    task->setFieldTrace(nullptr, nullptr);
    EXPECT_EQ(seen.split.load(), 0);
}

// In the started frame the start-up's IOC-ready notices give suite 1 the
// six still-store channels (sources 141 to 146 at its still-store slots),
// and a panel's display-image set for pair 2's first output loads the image
// from suite 1's cache.
TEST_F(FrameStart, APanelsStillStoreSetLoadsFromItsSuitesCache) {
    CCorvantaFrame* f = nullptr;
    start(&f);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->getStartupObject(), nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    CFrFeatureImageStoreOutput& output = root->getChannelPair(1)->getOutput(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !output.isUnassigned(); }));
    for (uint32_t k = 1; k <= 6; ++k) EXPECT_EQ(root->getSuiteSourceRemapping(0)->getSource(244 + k), 140 + k) << k;

    CListItemImage image(2, 60);
    image.mItemNumber = 21;
    image.mG[0] = 40;
    image.mG[1] = 5;
    ASSERT_TRUE(root->getSuiteComm(0)->getCacheManager()->addImage(&image));
    CPISetData set(kPIDStillStoreDisplayImageID, output.getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt32(21);
    set.mControlPoint = uint16_t(localpanel::connectAsEIC(*root));
    EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&set), kIOCSuccess);
    EXPECT_EQ(output.getDisplayImage().get(), 21u);
    EXPECT_EQ(output.getPosition().get(), 5.0f);
    EXPECT_EQ(root->getChannelPair(1)->getOutput(2).getDisplayImage().get(), 0u);
}

TEST_F(FrameStart, ScreenDriverVariable) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {nullptr, "Environment variable for scWriteConsoleOperation() not found\n"},
        {"0x", "Environment variable for scWriteConsoleOperation() not found\n"},
        {"0x1234abcd", "scWriteConsoleOperation() address for Solvane: 0x1234abcd\n"},
        {"0x00000000000000000000000000001234", "Environment variable for scWriteConsoleOperation() too big (34)\n"},
        {"00000000000000000000000000001234", "scWriteConsoleOperation() address for Solvane: 0x00001234\n"},
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableA("scWriteConsoleOperation", c.value);
        CCorvantaFrame f;
        testsupport::StdoutCapture out;
        f.startErrorLoggingSubsystem();
        EXPECT_NE(out.text().find(c.expected), std::string::npos) << (c.value ? c.value : "(unset)");
    }
    SetEnvironmentVariableA("scWriteConsoleOperation", nullptr);
    setScreenDriverRoutine(0);
}

}  // namespace
