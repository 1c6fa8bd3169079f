#include "platform/pci.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<PciConfigSpace*> gSpace{nullptr};
}
void installPciConfigSpace(PciConfigSpace* space) { gSpace.store(space, std::memory_order_release); }
PciConfigSpace* installedPciConfigSpace() { return gSpace.load(std::memory_order_acquire); }
}  // namespace platform

namespace {

using platform::PciConfigSpace;

// The index-th function whose configuration matches; a function whose
// identity cannot be read is passed over.
template <typename Match>
BOOL findFunction(int index, ETS_PCI_DEVICE* device, Match match) {
    if (!device) return FALSE;
    PciConfigSpace* space = platform::installedPciConfigSpace();
    if (!space) {
        device->status = ETS_PCI_FUNC_NOT_SUPPORTED;
        return FALSE;
    }
    int seen = 0;
    for (int i = 0; i < space->functionCount(); ++i) {
        uint8_t b = 0, d = 0, f = 0;
        space->location(i, &b, &d, &f);
        uint32_t ids = 0, classRev = 0;
        if (!space->read(b, d, f, 0x00, 32, &ids) || !space->read(b, d, f, 0x08, 32, &classRev)) continue;
        if ((ids & 0xFFFF) == 0xFFFF || !match(ids, classRev >> 8)) continue;
        if (seen++ == index) {
            device->bus = b;
            device->device = d;
            device->function = f;
            device->status = 0;
            return TRUE;
        }
    }
    device->status = ETS_PCI_DEVICE_NOT_FOUND;
    return FALSE;
}

BOOL readCfg(int offset, int width, ETS_PCI_DEVICE* device) {
    PciConfigSpace* space = platform::installedPciConfigSpace();
    if (!device || !space || offset < 0 || offset > 0xFF) return FALSE;
    uint32_t v = 0;
    if (!space->read(device->bus, device->device, device->function, offset, width, &v)) return FALSE;
    device->data = v;
    return TRUE;
}

BOOL writeCfg(int offset, int width, uint32_t value, ETS_PCI_DEVICE* device) {
    PciConfigSpace* space = platform::installedPciConfigSpace();
    if (!device || !space || offset < 0 || offset > 0xFF) return FALSE;
    return space->write(device->bus, device->device, device->function, offset, width, value) ? TRUE : FALSE;
}

}  // namespace

int EtsPCIInit(ETS_PCI_INFO* info) {
    PciConfigSpace* space = platform::installedPciConfigSpace();
    if (!space) return 0;
    ETS_PCI_INFO scratch{};
    return space->init(info ? info : &scratch);
}

BOOL EtsPCIFindDevice(WORD deviceId, WORD vendorId, int index, ETS_PCI_DEVICE* device) {
    return findFunction(index, device, [&](uint32_t ids, uint32_t) {
        return (ids & 0xFFFF) == vendorId && (ids >> 16) == deviceId;
    });
}

BOOL EtsPCIFindDeviceByClass(DWORD classCode, int index, ETS_PCI_DEVICE* device) {
    return findFunction(index, device, [&](uint32_t, uint32_t cls) { return cls == (classCode & 0xFFFFFF); });
}

BOOL EtsPCIReadCfgByte(int offset, ETS_PCI_DEVICE* device) { return readCfg(offset, 8, device); }
BOOL EtsPCIReadCfgWord(int offset, ETS_PCI_DEVICE* device) { return readCfg(offset, 16, device); }
BOOL EtsPCIReadCfgDWord(int offset, ETS_PCI_DEVICE* device) { return readCfg(offset, 32, device); }
BOOL EtsPCIWriteCfgByte(int offset, BYTE value, ETS_PCI_DEVICE* device) { return writeCfg(offset, 8, value, device); }
BOOL EtsPCIWriteCfgWord(int offset, WORD value, ETS_PCI_DEVICE* device) { return writeCfg(offset, 16, value, device); }
BOOL EtsPCIWriteCfgDWord(int offset, DWORD value, ETS_PCI_DEVICE* device) {
    return writeCfg(offset, 32, value, device);
}
