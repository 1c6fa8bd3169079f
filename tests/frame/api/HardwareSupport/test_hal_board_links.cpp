// The HAL's links to the simulated boards: the field identity answers every
// caller alike within an interlaced field, and the HAL's initialisation
// reaches the CPU board's interrupt block and the image-transfer DMA.
#include <gtest/gtest.h>

#include <vector>

#include "frame/api/HardwareSupport/HalBoardLinks.h"
#include "hal/MainHal.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

struct HalBoardLinks : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override {
        hw.install();
        hw.fields.stopFreeRunning();
        installHalBoardLinks();
    }
    void TearDown() override { CMainHal::setBoardLinks(nullptr); }
};

TEST_F(HalBoardLinks, FieldOneIsOneAnswerPerInterlacedField) {
    hw.genlock.setReference(true, true, 4);  // 1080i 60
    hw.genlock.setFieldIdentity(0);
    for (bool fieldOne : {true, false, true}) {
        for (int caller = 0; caller < 4; ++caller) EXPECT_EQ(CMainHal::isField1(), fieldOne) << caller;
        hw.genlock.nextField(true);
    }
}

TEST_F(HalBoardLinks, InitAttachesAndInstallsTheIndicatorBracket) {
    ASSERT_TRUE(CMainHal::createInstance(3));
    CMainHal* hal = CMainHal::getInstance();
    hw.bus.setLogging(true);
    testsupport::StdoutCapture out;
    ASSERT_NE(hal->halInit(), 0);
    // The status indicator on for the initialisation, off after it.
    std::vector<uint32_t> indicator;
    for (const sim::Access& a : hw.bus.log(0xA08E0408))
        if (a.isWrite) indicator.push_back(a.value);
    EXPECT_EQ(indicator, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(CInterruptCtrl::isAttached());
    // Register 0 written for each source.
    int setups = 0;
    for (const sim::Access& a : hw.bus.log(0xA08E0410)) setups += a.isWrite && a.value == 0x01FE;
    EXPECT_EQ(setups, 6);
    hw.bus.setLogging(false);
    CMainHal::resetInstance();
    EXPECT_FALSE(CInterruptCtrl::isAttached());
}

}  // namespace
