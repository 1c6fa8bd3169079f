// Bytes and one line condition from a UART's far end through the UART
// model and the interrupt routine into read: the bytes before the
// condition arrive as sent, then read reports the condition.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/serial/SerialChannels.h"
#include "fuzz/QuietReports.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/support/SerialSettings.h"

namespace {

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    testsupport::SerialSettings settings;
    CSerialPort* port = nullptr;
    World() {
        settings.recvTimeout = settings.sendTimeout = 5000;
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        port = getSerialPort(2);
        port->attach(nullptr, &settings);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static World* w = new World();
    if (size < 1) return 0;
    // The first byte picks the condition after the data: none, parity,
    // framing or break; the data fits the receive queue even doubled.
    static const sim::Uart16550::LineError kConditions[] = {sim::Uart16550::kParity, sim::Uart16550::kFraming,
                                                             sim::Uart16550::kBreak};
    const int condition = data[0] % 4;
    std::vector<uint8_t> sent(data + 1, data + std::min<size_t>(size, 400));
    sim::Uart16550::FarEnd& far = w->hw.uarts.uart(0).farEnd();
    far.write(sent);
    if (condition) far.injectError(kConditions[condition - 1]);
    std::vector<uint8_t> got;
    uint8_t buf[128];
    while (got.size() < sent.size()) {
        const int32_t n = w->port->read(buf, sizeof buf);
        if (n <= 0) std::abort();
        got.insert(got.end(), buf, buf + n);
    }
    if (got != sent) std::abort();
    if (condition) {
        const int32_t codes[] = {4, 8, 16};
        if (w->port->read(buf, sizeof buf) != -1 || w->port->getLastError() != codes[condition - 1]) std::abort();
        // The routine clears the FIFO after the condition; wait for that.
        while (w->hw.cpuControl.pendingInterrupts() & 0x0002) {
        }
    }
    return 0;
}
