// Ravelnet datagrams: the well-formed check and the engine's handling of any
// datagram (items, containers, nesting) with the frame program's device or,
// for an odd first byte of the input (not sent), the update program's. A
// datagram that is not well formed gets no answer; every answer is well
// formed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/network/IPConfig.h"
#include "frame/Ravelnet.h"
#include "frame/RavelnetFrameDevice.h"
#include "fuzz/TempDrive.h"
#include "platform/rtos.h"
#include "platform/settings.h"
#include "renova/RenovaDevice.h"
#include "sim/FrameHardware.h"

namespace {
void noSleep(uint32_t) {}

struct Frame {
    sim::FrameHardware hw;
    CRavelnetFrameDevice device{0};
    CRenovaRavelnetDevice renova{0};
    Frame() {
        makeTempDrive("ravelnet");
        hw.install();
        platform::settings::set("ravelnet_drain_timeout", "0");
        // A download asked for gives up at once: nothing serves TFTP here.
        platform::settings::set("tftp_timeout_ms", "1");
        platform::settings::set("tftp_retries", "0");
        platform::setFrameResetHook([] {});
        CRavelnetFrameDevice::setSleepFunction(noSleep);
        ravelnetregistry::registerDevice(0, &device);
        ravelnetregistry::markActive(0);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Frame* frame = new Frame();
    if (size == 0) return 0;
    CRavelnetDevice* device = (data[0] & 1) ? static_cast<CRavelnetDevice*>(&frame->renova) : &frame->device;
    ravelnetregistry::registerDevice(0, device);
    ++data;
    --size;
    // The receive buffer holds no more; a longer datagram never reaches the engine.
    if (size > ravelnet::kRxSize) {
        return 0;
    }
    std::vector<uint8_t> exact(data, data + size);
    const bool wellFormed = CRavelnetEngine::isWellFormed(exact.data(), exact.size());
    CRavelnetEngine engine(0);
    const size_t reply = engine.processDatagram(exact.data(), exact.size(), 0x0100007F);
    if (reply > ravelnet::kTxSize || (reply != 0 && !wellFormed) ||
        (reply != 0 && !CRavelnetEngine::isWellFormed(engine.txBuffer(), reply))) {
        __builtin_trap();
    }
    engine.handlePendingReset();
    return 0;
}
