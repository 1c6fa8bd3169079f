// A source machine configuration with nobody to answer it: failed notices
// are reported with the machine number, and the external device enable
// stays as it was.
#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SrcMachineConfigAlone, FailedDeliveriesAreReportedAndChangeNothing) {
    CSrcMachineConfig machine(CDeviceID((64u << 24) | (3u << 4) | 8u), CFrameID(), nullptr);
    EXPECT_EQ(machine.getMachineNumber(), 3);
    {
        testsupport::StdoutCapture out;
        machine.notifyMachineControl(false);
        EXPECT_EQ(out.text(), "ERROR CSrcMachineConfig::notifyMachineControl failed to notify logicalSrcMachine 3\n");
    }
    {
        testsupport::StdoutCapture out;
        machine.notifyMachineControlClosePort(false);
        EXPECT_EQ(out.text(),
                  "ERROR CSrcMachineConfig::notifyMachineControlClosePort failed to notify logicalSrcMachine 3\n");
    }
    testsupport::StdoutCapture out;
    CPISetData set(kPIDExtDevEnable, 0, kSetCmdAbs, true);
    set.setBool(false);
    EXPECT_EQ(machine.setAbs(&set), 0);
    machine.setExtDevEnable(false, 1);
    EXPECT_TRUE(machine.isExtDevEnabled());
    EXPECT_EQ(out.text(), "") << "no report when machine control does not confirm";
}

}  // namespace
