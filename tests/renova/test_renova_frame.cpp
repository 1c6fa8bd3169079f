// The update program's start in this process, on the simulated frame: the
// frame platform comes up without the PCI set-up, without an interrupt
// handler and without the application, whether or not the control
// processor starts.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/Ravelnet.h"
#include "frame/VirtualFrame.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/runtime/ReportLogTask.h"
#include "nv/ListItem.h"
#include "platform/interrupts.h"
#include "platform/pci.h"
#include "renova/RenovaDevice.h"
#include "renova/RenovaFrame.h"
#include "renova/RenovaMain.h"
#include "sim/FrameHardware.h"
#include "tests/frame/StartedFrame.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/CountingPci.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::CountingPci;

struct RenovaStart : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    testsupport::SettingsGuard ports{
        {"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()},
        {"ravelnet_request_port", std::to_string(testsupport::ravelnetRequestPort()).c_str()},
        {"ravelnet_reply_port", std::to_string(testsupport::ravelnetReplyPort()).c_str()}};
    CountingPci pci;
    testframe::StartedFrame running;
    void SetUp() override {
        hw.install();
        platform::installPciConfigSpace(&pci);
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        testsupport::freshChassisMemory(hw);
        CChassisInfoServices::forgetLatchedBootSwitch();
    }
    void TearDown() override {
        // The frame ends before the hardware it drives, also when the test
        // gave up early.
        EXPECT_TRUE(running.stop());
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        platform::installPciConfigSpace(nullptr);
        CCorvantaChassis::sPciSetUp = true;
        CControlProcessorBoard::sImageStoreLoad = true;
    }
};

// The same visible start with the controller up and with an unsupported
// one: no PCI access, no interrupt vector, no image-store load, no
// application, the frame's
// callbacks registered (none runs: the program never enters the loop), the
// chassis given main's monitoring settings, the program's own Ravelnet device.
TEST_F(RenovaStart, NoPciNoInterruptsNoApplication) {
    struct Case {
        uint16_t controllerIdentity;
        const char* text;
    } cases[] = {
        {0x6000, "Memory Size: 0x"},
        {0x3101, "\nCorvanta control processor board id, 0x0031, unsupported\nNo object created\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hw.cpuControl.poke(sim::CpuBoardControl::kControllerIdentity, c.controllerIdentity);
        const int attachesBefore = platform::interruptAttachCalls();
        testsupport::StdoutCapture out;
        running.reset(renovaStart());
        CVirtualFrame* frame = running.get();
        const std::string text = out.text();
        ASSERT_NE(frame, nullptr) << text;
        EXPECT_NE(dynamic_cast<CCorvantaFrame*>(frame), nullptr);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(text.find("Could not initialize PCI"), std::string::npos) << text;
        EXPECT_EQ(text.find("No application started"), std::string::npos) << text;
        EXPECT_EQ(text.find("Image Store load thread started"), std::string::npos) << text;
        EXPECT_EQ(pci.calls, 0);
        EXPECT_EQ(platform::interruptAttachCalls(), attachesBefore);
        for (int irq = 0; irq < ETS_NUM_IRQS; ++irq) EXPECT_FALSE(EtsPicIsEnabled(irq)) << irq;

        std::vector<uint16_t> periods;
        for (const CMonitorCallback* cb : frame->getCallbacks()) periods.push_back(cb->mPeriod);
        EXPECT_EQ(periods, (std::vector<uint16_t>{2000, 55500, 2050, 100}));
        for (const CMonitorCallback* cb : frame->getCallbacks()) EXPECT_EQ(cb->mRemaining, cb->mPeriod);
        const CChassisMonitorSettings& s = CVirtualFrame::getChassis()->getMonitoringSettings();
        EXPECT_EQ(std::vector<uint32_t>({s.mValue1, s.mValue2, s.mValue3, s.mValue4, s.mValue5, s.mValue6, s.mValue7,
                                         s.mValue8}),
                  (std::vector<uint32_t>{0, 0, 2, 0, 60, 0, 0, 10}));
        EXPECT_FALSE(CListItemFactory::getInstance().hasPrototype(30));
        EXPECT_NE(dynamic_cast<CRenovaRavelnetDevice*>(ravelnetregistry::deviceOf(0)), nullptr);
        CReportLogTask* log = CReportLogTask::getExistingInstance();
        ASSERT_NE(log, nullptr);
        EXPECT_STREQ(log->getName(), "ReportLogTask");
        EXPECT_EQ(log->getPriority(), -15);

        EXPECT_TRUE(running.stop());
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        CChassisInfoServices::forgetLatchedBootSwitch();
    }
}

}  // namespace
