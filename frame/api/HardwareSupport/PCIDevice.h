// PCI devices over the platform's configuration calls: base address
// registers, interrupt line and command register, device search by
// identifier and by class, the scan of the memory ranges that the bus's
// devices already decode, and a first-fit allocator of naturally aligned
// windows against those ranges. Failures print their text and answer -1,
// null or an empty range.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pci.h"

struct SPCIUsedRange {
    uint16_t vendorId;
    uint16_t deviceId;
    uint8_t bus;
    uint8_t device;
    uint8_t function;
    uint8_t isROM;
    uint32_t base;
    uint32_t size;
};

// Sorted by base, ascending; a new range goes after those with a base at or
// below its own.
using CPCIUsedRangeList = std::vector<SPCIUsedRange>;
void insertUsedRange(CPCIUsedRangeList& list, const SPCIUsedRange& range);

struct SPCIRange {
    uint32_t base;
    uint32_t size;
};

class CPCIDevice {
public:
    // Reads the header type (1: a PCI-to-PCI bridge).
    explicit CPCIDevice(const ETS_PCI_DEVICE& descriptor);

    int readBAR(int n, uint32_t& out);
    int writeBAR(int n, uint32_t value);
    uint32_t getBARSize(int n);
    int getMemoryRange(int n, SPCIRange& range);
    int getROMRange(SPCIRange& range);
    int getIRQ(int& out);
    int setIRQ(int value);
    int enableBusMaster();
    int enableMemoryDecoder();
    int collectMemoryRanges(CPCIUsedRangeList& list);
    int assignMemoryWindows(CPCIUsedRangeList& list);

    bool isBridge() const { return mHeaderType == 1; }
    uint32_t getHeaderType() const { return mHeaderType; }
    const ETS_PCI_DEVICE& descriptor() const { return mDescriptor; }

private:
    // The all-ones probe of a sizing register; 0 on failure.
    uint32_t probeSize(int offset, uint32_t probe, uint32_t sizeMask, uint32_t original);
    int enableCommandBits(uint16_t keep, uint16_t set, const char* readError, const char* writeError);
    ETS_PCI_DEVICE mDescriptor;
    uint32_t mHeaderType = 0;
};

// The PCI class codes the device search walks, in its order, ended
// by an all-ones entry.
extern const uint32_t kPCIClassCodes[];

CPCIDevice* findDevice(uint16_t deviceId, uint16_t vendorId, int index);
CPCIDevice* findDeviceByClass(uint32_t classCode, int index);
// Every device of every class of the table (up to eight per class); 0, or
// -1 when a collection answered an error.
int scanUsedMemoryRanges(CPCIUsedRangeList& list);
