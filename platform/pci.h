// The real-time OS's PCI configuration calls, answered by the configuration
// space that is installed (the simulated frame's in the program and tests).
// Each call answers non-zero on success.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#pragma pack(push, 1)
// What EtsPCIInit reports of the PCI BIOS.
struct ETS_PCI_INFO {
    DWORD entryAddress;  // 0
    BYTE reserved;       // 4
    BYTE majorVersion;   // 5
    BYTE minorVersion;   // 6
    BYTE lastBus;        // 7
};
#pragma pack(pop)

// A device as the find calls fill it; every configuration read lands in
// data, and a failed find leaves its error code in status.
struct ETS_PCI_DEVICE {
    BYTE bus;
    BYTE device;
    BYTE function;
    BYTE unused;
    DWORD data;
    WORD status;
};
static_assert(sizeof(ETS_PCI_DEVICE) == 12, "the platform's 12-byte descriptor");


constexpr WORD ETS_PCI_FUNC_NOT_SUPPORTED = 0x81;
constexpr WORD ETS_PCI_DEVICE_NOT_FOUND = 0x86;
constexpr WORD ETS_PCI_BAD_REGISTER = 0x87;

// 0: no PCI BIOS; 1: found, info filled; other: the calls work without one.
int EtsPCIInit(ETS_PCI_INFO* info);
BOOL EtsPCIFindDevice(WORD deviceId, WORD vendorId, int index, ETS_PCI_DEVICE* device);
// classCode: class << 16 | subclass << 8 | programming interface.
BOOL EtsPCIFindDeviceByClass(DWORD classCode, int index, ETS_PCI_DEVICE* device);
BOOL EtsPCIReadCfgByte(int offset, ETS_PCI_DEVICE* device);
BOOL EtsPCIReadCfgWord(int offset, ETS_PCI_DEVICE* device);
BOOL EtsPCIReadCfgDWord(int offset, ETS_PCI_DEVICE* device);
BOOL EtsPCIWriteCfgByte(int offset, BYTE value, ETS_PCI_DEVICE* device);
BOOL EtsPCIWriteCfgWord(int offset, WORD value, ETS_PCI_DEVICE* device);
BOOL EtsPCIWriteCfgDWord(int offset, DWORD value, ETS_PCI_DEVICE* device);

namespace platform {

// A PCI configuration space: the functions on the bus, in bus order.
class PciConfigSpace {
public:
    virtual ~PciConfigSpace() = default;
    // As EtsPCIInit answers.
    virtual int init(ETS_PCI_INFO* info) = 0;
    virtual int functionCount() const = 0;
    // Bus, device and function of the i-th function.
    virtual void location(int i, uint8_t* bus, uint8_t* device, uint8_t* function) const = 0;
    // width 8, 16 or 32; false when the access failed.
    virtual bool read(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t* value) = 0;
    virtual bool write(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t value) = 0;
};

// Null: none; every call then fails (the init answers 0).
void installPciConfigSpace(PciConfigSpace* space);
PciConfigSpace* installedPciConfigSpace();

}  // namespace platform
