// The running program sends an operator's learn to the P-Bus II devices: a
// panel turns device 1's learn on and sends learn events at the "PBUS"
// level and at the master E-MEM; the devices' line on channel 2 (the
// channel every device takes by default), whose far end is a TCP port,
// carries the device's learn of each register.
#include "tests/frame/UartFarEndProcess.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "tests/frame/EMemDiskLoad.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kChannel = 2;
constexpr uint32_t kPBusLevel = 17;

// A learn command of the register ("L", the device's six address digits,
// three hex digits of the register, CR) among the bytes.
bool holdsLearnOf(const std::string& bytes, int reg) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03X\r", reg);
    for (size_t at = bytes.find('L'); at != std::string::npos; at = bytes.find('L', at + 1))
        if (at + 11 <= bytes.size() && bytes.compare(at + 7, 4, tail) == 0) return true;
    return false;
}

TEST(PBus2LearnProcess, AnOperatorsLearnAtTheLevelAndAtTheMasterReachesTheDevicesLine) {
    using namespace rdptest;
    const int port = testsupport::uniquePortOffset() + 18;
    uartfarend::Run<uartfarend::Client> run;
    run.start(kChannel, port);
    if (HasFatalFailure()) return;
    RawPanel& panel = run.panel;
    auto& far = run.far;
    std::string line;
    const auto lineHolds = [&](int reg) {
        return testsupport::waitUntil(
            [&] {
                const std::vector<uint8_t> more = far.read();
                line.append(more.begin(), more.end());
                return holdsLearnOf(line, reg);
            },
            30000);
    };

    CPISetData enable(kPIDPBus2LearnEnable, uint32_t(kDIDPBus2Device) << 24, kSetCmdAbs, true);
    enable.setBool(true);
    enable.mReturnID = 0x201;
    EXPECT_EQ(panel.call(enable).size(), 16u) << run.child.printed();
    // The level refuses the learn until the E-MEM's disk load has ended.
    ASSERT_TRUE(waitForTheEMemDiskLoad(panel)) << run.child.out.substr(0, 3000);
    const auto learn = [&](const CDeviceID& at, std::vector<uint8_t> data) {
        CpiEventData event(64, at);
        event.setData(data.data(), uint32_t(data.size()));
        Bytes wire(256);
        wire.resize(event.streamOut(wire.data(), uint32_t(wire.size())));
        panel.sendOnLink(wire);
    };
    learn(CDeviceID(kDIDEMemLevels, 1, kPBusLevel, 0), {12, 0x80});
    EXPECT_TRUE(lineHolds(12)) << line << "\n" << run.child.printed();
    learn(CFrFeatureMasterEMem::masterDID(0), {13, 0x80, 0});
    EXPECT_TRUE(lineHolds(13)) << line << "\n" << run.child.printed();

    run.stop();
}

}  // namespace
