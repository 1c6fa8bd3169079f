// A peripheral-bus device's outside inputs: any bytes as an E-MEM register
// file on drive C, loaded into the device's register values (with the
// object load mode, target register and live flag the size picks), then
// recalled onto an attached port, whose commands stay well formed; and the
// same bytes as answers to the bus's console test page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/pbus/FrFeaturePBus2.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/pbus/PBus2Protocol.h"
#include "frame/runtime/MenuTree.h"
#include "fuzz/RegisterXmlFuzz.h"
#include "fuzz/TempDrive.h"

namespace {

// Nothing answers: the device keeps its own enable.
struct NoLinks : CPBus2DeviceLinks {
    uint32_t deliver(CFrameMsg&) override { return kIOCTargetNotResolved; }
    bool mapToLogicalDID(uint32_t, uint32_t&) override { return false; }
};

struct Answers {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    static Answers& of(uintptr_t c) { return *reinterpret_cast<Answers*>(c); }
    static bool print(const char*, uintptr_t) { return true; }
    // Up to three bytes per answer, until the input runs out.
    static bool read(const char*, char* buffer, size_t size, uintptr_t c) {
        Answers& a = of(c);
        if (a.at >= a.size || size == 0) return false;
        const size_t n = std::min<size_t>(std::min<size_t>(3, a.size - a.at), size - 1);
        std::memcpy(buffer, a.data + a.at, n);
        buffer[n] = '\0';
        a.at += n;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoLinks links;
    static CFrFeaturePBus2* device = [] {
        makeTempDrive("pbus2-device");
        CFrFeaturePBus2::setLinks(&links);
        return new CFrFeaturePBus2(CDeviceID(kDIDPBus2Device, 5, 0), CFrameID(),
                                   CDeviceID(kDIDPBus2DeviceConfig, 5, 0, 0));
    }();
    // Queued only: the task is never started, so nothing is sent, but every
    // request passes the queue's range checks.
    static PBus2Protocol* task = [] {
        auto* t = new PBus2Protocol(7);
        device->attachProtocol(t);
        device->setDeviceAddress(23);
        return t;
    }();
    (void)task;
    loadFuzzRegisterXml("C:\\fuzz_pbus2.xml", data, size, [&](CNVXmlNodeRef root) {
        device->readRegisterXml(root);
        const CEMemReg reg(uint16_t(size % 1004), 0);
        device->recallRegister(reg);
        if (device->getRegisterNumber().get() > 4096) __builtin_trap();
    });
    uint8_t command[PBus2Protocol::kCommandBytes];
    const uint16_t value = size > 1 ? uint16_t(data[0] | data[1] << 8) : 0;
    const int32_t n = PBus2Protocol::formatCommand(size > 2 ? char(data[2]) : 'L', 0xFFFFFFFFu, value, command);
    if (n != 0 && n != 9 && n != 11) __builtin_trap();
    if (n != 0 && command[n - 1] != 0x0D) __builtin_trap();

    static CFrFeaturePeripheralBus* bus = [] {
        static CPeripheralBusLinks none;
        CFrFeaturePeripheralBus::setLinks(&none);
        return new CFrFeaturePeripheralBus(CDeviceID(kDIDSystem, 6, 0, 0), CFrameID());
    }();
    CMenuTree tree;
    Answers answers{data, size};
    CConsoleIO io(Answers::print, Answers::read, Answers::read, reinterpret_cast<uintptr_t>(&answers), 1, &tree);
    bus->runFeatureTests(io);
    return 0;
}
