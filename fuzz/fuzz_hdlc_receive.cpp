// Controller events of any kind and order, with window bytes, receive
// counts and status bytes of any value, into an HDLC channel's interrupt
// handlers; then a good frame, which must come through whole: nothing the
// events did may have written past a buffer or left the receiver stuck.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/serial/Escc2.h"
#include "fuzz/QuietReports.h"
#include "hal/InterruptCtrl.h"
#include "sim/Escc2.h"
#include "sim/FrameHardware.h"

namespace {

constexpr uint32_t kEscc2Base = 0xA0900000;
constexpr uint32_t kUartBase = 0xA08F0080;

struct World {
    sim::FrameHardware hw;
    sim::Escc2 escc2;
    CInterruptCtrl ctrl;
    CEscc2Device* device = nullptr;
    World() {
        hw.bus.map(kEscc2Base, sim::Escc2::kSize, &escc2);
        hw.bus.map(kUartBase + 0x104, sim::Escc2::Lines::kSize, &escc2.lines);
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        device = new CEscc2Device(kEscc2Base, &ctrl, kUartBase + 0x114);
        device->init();
        CHdlcTransport::transport(0).setRecvTimeout(0);
        CHdlcTransport::transport(0).open();
    }
    void drain() {
        for (int i = 0; i < 200 && escc2.eventPending(); ++i) escc2Isr();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    static World* w = new World();
    CHdlcTransport& port = CHdlcTransport::transport(0);
    uint8_t buffer[1028];
    // Each event: a status code (channel 0), a 12-bit count and 32 window bytes.
    size_t at = 0;
    while (size - at >= 3 && at < 35 * 64) {
        const uint16_t status = data[at] & 0x3;
        const uint16_t count = uint16_t(((data[at + 1] << 8) | data[at + 2]) & 0x0FFF);
        at += 3;
        uint8_t window[32] = {};
        for (int i = 0; i < 32 && at < size; ++i) window[i] = data[at++];
        w->escc2.raiseRaw(status, window, count);
        escc2Isr();
    }
    w->drain();
    // A good frame may hold no bytes (read gives 0 for it): drain by the queue, not by the count.
    while (port.isReadReady()) port.read(buffer, sizeof buffer);
    // A reset receiver, as after any bad frame, then one good frame.
    port.open();
    w->drain();
    std::vector<uint8_t> frame(45);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i);
    w->escc2.injectFrame(0, frame, 0xA0);
    w->drain();
    if (port.read(buffer, sizeof buffer) != int32_t(frame.size())) std::abort();
    if (std::vector<uint8_t>(buffer, buffer + frame.size()) != frame) std::abort();
    return 0;
}
