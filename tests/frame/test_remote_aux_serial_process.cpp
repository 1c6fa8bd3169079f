// The running program serves remote aux panels on a serial line: a panel
// configures slot 0 as the serial panel at address 3 and puts the remote
// aux line on channel 5, whose far end (uart_far_ends, a TCP port) plays
// the panel. The line opens at once: each frame the far end reads the
// status (0xFF and a byte per address) and the poll, and the panel's held
// source button switches aux bus 1, which its status then shows.
#include "tests/frame/UartFarEndProcess.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "config/RemAuxDevice.h"
#include "config/RemAuxSerialIF.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kChannel = 5;
constexpr uint8_t kAddress = 3;

// The far end's bytes in order.
struct FarEnd : uartfarend::Client {
    std::vector<uint8_t> bytes;
    // Reads what came and answers each poll with the reply (none when
    // empty): the number of status messages read whole, each followed by
    // its poll, and the last one's byte for the address.
    int read(const std::vector<uint8_t>& reply, int& lastStatusOfAddress) {
        for (uint8_t b : Client::read()) {
            bytes.push_back(b);
            if (b == 0xFD && !reply.empty()) {
                EXPECT_TRUE(send(reply));
            }
        }
        int statuses = 0;
        for (size_t at = 0; at + 34 <= bytes.size(); ++at) {
            if (bytes[at] != 0xFF || bytes[at + 33] != 0xFD) continue;
            ++statuses;
            lastStatusOfAddress = bytes[at + 1 + kAddress];
            at += 33;
        }
        return statuses;
    }
};

TEST(RemoteAuxSerialProcess, APanelOnTheConfiguredLineGetsItsStatusAndItsHoldSwitchesAuxBus1) {
    using namespace rdptest;
    const int port = testsupport::uniquePortOffset() + 17;
    uartfarend::Run<FarEnd> run;
    run.start(kChannel, port);
    if (HasFatalFailure()) return;
    RawPanel& panel = run.panel;
    auto& far = run.far;

    uint32_t returnID = 0x100;
    const auto set = [&](uint16_t pid, uint32_t did, void (*fill)(CPISetData&)) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        fill(data);
        data.mReturnID = ++returnID;
        const Bytes reply = panel.call(data);
        return reply.size() == 16 && hex(Bytes(reply.end() - 4, reply.end())) ==
                                         hex({0, 0, uint8_t(returnID >> 8), uint8_t(returnID)});
    };
    const uint32_t slot = CRemAuxDevice::slotID(0).getIDValue();
    ASSERT_TRUE(set(kPIDRemAuxPanelType, slot, [](CPISetData& d) { d.setInt16(0); })) << run.child.printed();
    ASSERT_TRUE(set(kPIDRemAuxPanelID, slot, [](CPISetData& d) { d.setInt16(kAddress); })) << run.child.printed();
    ASSERT_TRUE(set(kPIDRemAuxConfigured, slot, [](CPISetData& d) { d.setBool(true); })) << run.child.printed();
    ASSERT_TRUE(set(kPIDSerialPortNum, CRemAuxSerialIF::deviceID().getIDValue(),
                    [](CPISetData& d) { d.setInt16(kChannel); }))
        << run.child.printed();

    int status = -1;
    // The status of every frame, a poll after each.
    EXPECT_TRUE(testsupport::waitUntil([&] { return far.read({}, status) >= 5; }, 60000))
        << far.bytes.size() << " bytes\n" << run.child.printed();
    EXPECT_NE(status & 0x7F, 3) << "aux bus 0 shows another source";
    // Bus button 2 (the panel's second bus, aux bus 1) with source button 3
    // held, answered to every poll: the bus takes the button's source (map
    // entry 3), and the panel's status byte shows button 3.
    const std::vector<uint8_t> hold = {uint8_t(0x80 + kAddress), 0x02, 0x03};
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            far.read(hold, status);
            return (status & 0x7F) == 3;
        },
        60000))
        << "status byte " << status << "\n" << run.child.printed();
    run.stop();
}

}  // namespace
