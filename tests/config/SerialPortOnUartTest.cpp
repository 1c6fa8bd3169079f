// A serial-bus device's line settings drive a UART port: attached, the
// port runs at the settings' baud index; a panel's change of the baud
// reaches the port through the settings' notice and reopens it.
#include <gtest/gtest.h>

#include <memory>

#include "api/cpi/PIDs.h"
#include "config/SerialPortParams.h"
#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SerialPortOnUart, SettingsChangeReachesTheUart) {
    sim::FrameHardware hw;
    hw.install();
    hw.fields.stopFreeRunning();
    CInterruptCtrl ctrl;
    {
        testsupport::StdoutCapture out;
        ASSERT_EQ(ctrl.init(0xA08E0410), 0);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        ASSERT_NE(getSerialPort(6), nullptr);
    }
    // On the heap, as the peripheral set-up hands it over.
    std::unique_ptr<CSerialPortParams> params(new CSerialPortParams(
        CDeviceID((64u << 24) | 2), CFrameID(), 500, 500, 0, 1, nullptr, 4, 2, false, false));
    CSerialPort* port = getSerialPort(6);
    ASSERT_EQ(port->attach(nullptr, params.get()), 0);
    sim::Uart16550::FarEnd& far = hw.uarts.uart(4).farEnd();
    EXPECT_EQ(far.divisor(), 12);
    EXPECT_EQ(params->getClient(), port);

    CPISetData set(kPIDSerialPortBaudrate, 0, kSetCmdAbs, true);
    set.setInt16(7);
    params->getBaudrateParam().setAbs(&set);
    EXPECT_EQ(far.divisor(), 4);
    EXPECT_EQ(far.mcr(), 0x0B);  // open again

    far.read();  // construction's THR write
    const uint8_t data[3] = {'a', 'b', 'c'};
    EXPECT_EQ(port->write(data, 3), 3);
    EXPECT_EQ(far.waitForBytes(3, std::chrono::seconds(30)), (std::vector<uint8_t>{'a', 'b', 'c'}));
    port->detach();
    EXPECT_EQ(params->getClient(), nullptr);
    CInterruptCtrl::removeIntHandler(CInterruptCtrl::kSerial);
}

}  // namespace
