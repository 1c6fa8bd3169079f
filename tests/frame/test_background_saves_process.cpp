// Background saves in the running program: a panel's E-MEM learn reaches
// the register's NV file through the NVDirty and FileOps tasks with no save
// asked for, the next learn into the other copy, and a learn just before
// SIGTERM is on disk once the program has stopped.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "emem/FrFeatureMasterEMem.h"
#include "nv/PIEventData.h"
#include "platform/rtos.h"
#include "tests/frame/EMemDiskLoad.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;

TEST(BackgroundSavesProcess, LearnsReachTheirNVFilesAndTheLastOneSurvivesTheStop) {
    using namespace rdptest;
    Winsock winsock;
    MainChild child;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL", 90000)) << child.out;
    ASSERT_TRUE(child.waitFor("Start connection monitors", 90000)) << child.out;
    RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    panel.frameSaid = child.said();
    ASSERT_NE(panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1"), 0)
        << child.printed();
    ASSERT_EQ(panel.loginAsEIC().size(), 16u) << child.printed();
    // A learn sent before the disk load has ended is answered but refused.
    ASSERT_TRUE(waitForTheEMemDiskLoad(panel)) << child.out;

    uint32_t returnId = 1;
    const auto learn = [&](uint8_t reg) {
        const uint8_t data[] = {reg, 0x80};
        CpiEventData event(64, CFrFeatureMasterEMem::masterDID(0));
        event.setData(data, sizeof data);
        event.mReturnID = returnId++;
        ASSERT_EQ(panel.call(event).size(), 16u) << child.printed();
    };
    const std::string first = "NV/suite1/emems/EMEM006.nva";
    const std::string second = "NV/suite1/emems/EMEM006.nvb";
    // Two NVDirty cycles are 10 s; a loaded machine gets three times that.
    learn(6);
    ASSERT_TRUE(testsupport::waitUntil([&] { return child.drive.exists(first); }, 30000)) << child.out;
    EXPECT_FALSE(child.drive.exists(second));
    learn(6);
    EXPECT_TRUE(testsupport::waitUntil([&] { return child.drive.exists(second); }, 30000)) << child.out;

    // Stopped at once: the next cycle is seconds away, so only the orderly
    // end's last pass can write it.
    learn(8);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_TRUE(child.drive.exists("NV/suite1/emems/EMEM008.nva")) << child.out;
}

}  // namespace
