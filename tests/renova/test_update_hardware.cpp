// What the update program hands the shared chassis classes, seen in their
// behaviour: the reference's 1080i formats are never remapped (whatever
// query was installed before), an unrecognised reference is entry 10.
#include <gtest/gtest.h>

#include "frame/CpuBoardMenu.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/network/IPConfig.h"
#include "renova/UpdateHardware.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"

namespace {

struct UpdateHardware : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
    }
    void TearDown() override {
        CPLX9056DMAHWControl::sNoBridge = false;
        CPLX9056DMAHWControl::forgetBridge();
        CFiMeSetDefIO::sSecondIOLast = false;
        CPharLapEthernet::sShowAddresses = false;
        setCpuServiceItems(nullptr);
        CVideoStandardTable::setOverrideQuery(nullptr);
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
};

TEST_F(UpdateHardware, TheReferenceStandardIsNeverRemapped) {
    CVideoStandardTable::setOverrideQuery([] { return true; });  // as main's application would
    installUpdateHardware();
    struct Case {
        uint8_t code;
        uint32_t standard;
        uint16_t index;
    } cases[] = {{4, 3, 4}, {6, 3, 6}, {15, 2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        hw.genlock.setReference(true, true, c.code);
        CVideoStandardTable table;
        EXPECT_EQ(table.getStandard(), c.standard);
        EXPECT_EQ(table.getStandardIndex(), c.index);
    }
}

}  // namespace
