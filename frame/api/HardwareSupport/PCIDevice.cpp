/*
 * Reads and programs PCI configuration registers, gathers the memory ranges that devices decode
 * and places new windows between them. Each register read leaves its value in the data field of
 * the device's own descriptor, so a method takes the value out before the next read replaces it. A
 * scan fills the sorted range list through short-lived device objects; window assignment then
 * searches that list and adds what it places. The scan has to come first, since assignment avoids
 * only the ranges in the list.
 */
#include "frame/api/HardwareSupport/PCIDevice.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/hwio.h"

namespace {

constexpr uint32_t kRestartBase = 0x40000000;
// Needs 64 bits: the value is one more than a 32-bit address can hold.
constexpr uint64_t k4GB = 0x100000000ull;

}  // namespace

// The scan stops at the all-ones entry, so new codes go before it; class codes have 24 bits and
// cannot equal it.
const uint32_t kPCIClassCodes[] = {
    0x000000, 0x000100, 0x010000, 0x010100, 0x010101, 0x010102, 0x010103, 0x010104,
    0x010105, 0x010106, 0x010107, 0x010108, 0x010109, 0x01010A, 0x01010B, 0x01010C,
    0x01010D, 0x01010E, 0x01010F, 0x010181, 0x010182, 0x010183, 0x010184, 0x010185,
    0x010186, 0x010187, 0x010188, 0x010189, 0x01018A, 0x01018B, 0x01018C, 0x01018D,
    0x01018E, 0x01018F, 0x010200, 0x010300, 0x010400, 0x018000, 0x020000, 0x020100,
    0x020200, 0x020300, 0x020400, 0x028000, 0x030000, 0x030001, 0x030100, 0x030200,
    0x038000, 0x040000, 0x040100, 0x040200, 0x048000, 0x050000, 0x050100, 0x058000,
    0x060000, 0x060100, 0x060200, 0x060300, 0x060400, 0x060401, 0x060500, 0x060600,
    0x060700, 0x060800, 0x068000, 0x070000, 0x070001, 0x070002, 0x070003, 0x070004,
    0x070005, 0x070006, 0x070100, 0x070101, 0x070102, 0x070103, 0x0701FE, 0x070200,
    0x070300, 0x070301, 0x070302, 0x070303, 0x070304, 0x078000, 0x080000, 0x080001,
    0x080002, 0x080010, 0x080020, 0x080100, 0x080101, 0x080102, 0x080300, 0x080301,
    0x080400, 0x088000, 0x090000, 0x090100, 0x090200, 0x090300, 0x090400, 0x090401,
    0x098000, 0x0A0000, 0x0A8000, 0x0B0000, 0x0B0100, 0x0B0200, 0x0B1000, 0x0B2000,
    0x0B3000, 0x0B4000, 0x0B8000, 0x0C0000, 0x0C0010, 0x0C0100, 0x0C0200, 0x0C0300,
    0x0C0301, 0x0C03FE, 0x0C0380, 0x0C0500, 0x0C0400, 0x0C8000, 0x0D0000, 0x0D0100,
    0x0D1000, 0x0D8000, 0x0E0000, 0x0F0100, 0x0F0200, 0x0F0300, 0x0F0400, 0x100000,
    0x101000, 0x108000, 0x110000, 0x118000,
    0xFFFFFFFF,
};

// Expects a list already in order. assignMemoryWindows depends on that order: it starts from the
// first entry and takes a gap below one range as clear of the later ones.
void insertUsedRange(CPCIUsedRangeList& list, const SPCIUsedRange& range) {
    auto it = list.begin();
    while (it != list.end() && it->base <= range.base) ++it;
    list.insert(it, range);
}

CPCIDevice::CPCIDevice(const ETS_PCI_DEVICE& descriptor) : mDescriptor(descriptor) {
    if (EtsPCIReadCfgByte(0x0E, &mDescriptor)) {
        mHeaderType = mDescriptor.data & 0xFF;
    } else {
        // The header type stays 0 here, so the device is then handled as one that is not a bridge.
        std::printf("ERROR: couldn't read Header Type!\n");
    }
}

int CPCIDevice::readBAR(int n, uint32_t& out) {
    if (!EtsPCIReadCfgDWord(0x10 + 4 * n, &mDescriptor)) {
        std::printf("ERROR: couldn't read Base Address Register Type!\n");
        out = 0;
        return -1;
    }
    out = mDescriptor.data;
    return 0;
}

int CPCIDevice::writeBAR(int n, uint32_t value) {
    // A bridge has only two base address registers; from offset 0x18 on, its header holds bus
    // numbers and window registers, which an address written there would overwrite.
    if (isBridge() && n >= 2) return -1;
    if (!EtsPCIWriteCfgDWord(0x10 + 4 * n, value, &mDescriptor)) std::printf("ERROR: failed restoring base address\n");
    return 0;
}

// The register holds the probe only while interrupts are off, so that no
// handler reaches the device while its window is moved.
uint32_t CPCIDevice::probeSize(int offset, uint32_t probe, uint32_t sizeMask, uint32_t original) {
    // The earlier interrupt state is kept and put back on both paths, so a caller that already had
    // interrupts off keeps them off.
    int wasEnabled = EtsSetInterruptFlag(0);
    if (!EtsPCIWriteCfgDWord(offset, probe, &mDescriptor)) {
        EtsSetInterruptFlag(wasEnabled);
        std::printf("ERROR: write dword failed getting memlen\n");
        return 0;
    }
    uint32_t readBack = EtsPCIReadCfgDWord(offset, &mDescriptor) ? mDescriptor.data : 0;
    // The original goes back before interrupts return, even when the read-back failed. It has to
    // be the raw register value, flag bits included.
    bool restored = EtsPCIWriteCfgDWord(offset, original, &mDescriptor) != 0;
    EtsSetInterruptFlag(wasEnabled);
    if (!restored) std::printf("ERROR: failed restoring base address\n");
    uint32_t bits = readBack & sizeMask;
    // The device keeps only the address bits it decodes, so the two's complement of the read-back
    // is the size: 0xFFF00008 masked with 0xFFFFFFF0 is 0xFFF00000, which gives 0x00100000, 1 MB.
    return bits == 0 ? 0 : ~bits + 1;
}

uint32_t CPCIDevice::getBARSize(int n) {
    uint32_t original = 0;
    // Bit 0 marks an I/O register; it has no memory window and answers 0, the same as a failed
    // read.
    if (readBAR(n, original) != 0 || (original & 1)) return 0;
    return probeSize(0x10 + 4 * n, 0xFFFFFFFFu, 0xFFFFFFF0u, original);
}

int CPCIDevice::getMemoryRange(int n, SPCIRange& range) {
    if (isBridge() && (n == 4 || n == 5)) {
        // The bridge's memory base/limit pairs.
        if (!EtsPCIReadCfgDWord(n == 4 ? 0x20 : 0x24, &mDescriptor)) {
            range = {0, 0};
            return -1;
        }
        uint32_t value = mDescriptor.data;
        // The low half of the register holds the base and the high half the limit, both in 1 MB
        // units: 0xE1F0E000 gives base 0xE0000000 and last address 0xE1FFFFFF.
        range.base = (value & 0xFFF0) << 16;
        range.size = (value | 0xFFFFF) - range.base;
        return 0;
    }
    uint32_t base = 0;
    if (readBAR(n, base) != 0) {
        range = {0, 0};
        return -1;
    }
    range.base = base;
    range.size = getBARSize(n);
    return 0;
}

// Byte addresses, like the other ranges.
int CPCIDevice::getROMRange(SPCIRange& range) {
    int offset = isBridge() ? 0x38 : 0x30;
    if (!EtsPCIReadCfgDWord(offset, &mDescriptor)) {
        std::printf("ERROR: couldn't read Base Address Register Type!\n");
        range = {0, 0};
        return -1;
    }
    uint32_t value = mDescriptor.data;
    // With the enable bit clear the ROM decodes no addresses, so an empty range is a success here.
    if ((value & 1) == 0) {
        range = {0, 0};
        return 0;
    }
    range.base = value & 0xFFFFF800u;
    // The probe leaves the enable bit clear, so the ROM does not decode at the probe address;
    // writing the original back enables it again.
    range.size = probeSize(offset, 0xFFFFFFFEu, 0xFFFFF800u, value);
    return 0;
}

int CPCIDevice::getIRQ(int& out) {
    if (!EtsPCIReadCfgByte(0x3C, &mDescriptor)) {
        std::printf("ERROR: couldn't read IRQ Register!\n");
        out = 0;
        return -1;
    }
    // The byte is sign-extended: 0xFF, PCI's value for no connection, comes out as -1, while 10
    // stays 10. Failure shows only in the return value.
    out = static_cast<int8_t>(mDescriptor.data & 0xFF);
    return 0;
}

int CPCIDevice::setIRQ(int value) {
    if (!EtsPCIWriteCfgByte(0x3C, static_cast<BYTE>(value), &mDescriptor)) {
        std::printf("ERROR: failed setting IRQ\n");
        return -1;
    }
    return 0;
}

int CPCIDevice::enableCommandBits(uint16_t keep, uint16_t set, const char* readError, const char* writeError) {
    if (!EtsPCIReadCfgWord(0x04, &mDescriptor)) {
        std::printf("%s", readError);
        return -1;
    }
    // Bits 0 to 9 survive except the one being set, and bits 10 to 15 are written as zero. For bus
    // mastering, 0x0103 becomes 0x0107. The 16-bit access leaves the neighbouring status register
    // alone, whose error bits are cleared by writing ones.
    auto value = static_cast<WORD>((mDescriptor.data & keep) | set);
    if (!EtsPCIWriteCfgWord(0x04, value, &mDescriptor)) {
        std::printf("%s", writeError);
        return -1;
    }
    return 0;
}

int CPCIDevice::enableBusMaster() {
    return enableCommandBits(0x3FB, 0x4, "ERROR: couldn't read Command register, PCI Master cycles not possible\n",
                             "ERROR: failed enabling PCI Master cycles\n");
}

int CPCIDevice::enableMemoryDecoder() {
    return enableCommandBits(0x3FD, 0x2, "ERROR: couldn't read Command register, Decode not active\n",
                             "ERROR: failed enabling memory decoder\n");
}

int CPCIDevice::collectMemoryRanges(CPCIUsedRangeList& list) {
    uint16_t vendor = EtsPCIReadCfgWord(0x00, &mDescriptor) ? static_cast<uint16_t>(mDescriptor.data) : 0;
    uint16_t device = EtsPCIReadCfgWord(0x02, &mDescriptor) ? static_cast<uint16_t>(mDescriptor.data) : 0;
    auto add = [&](const SPCIRange& r, uint8_t rom) {
        // I/O and unimplemented registers arrive with size 0 and are dropped here.
        if (r.base != 0 && r.size != 0)
            insertUsedRange(list, {vendor, device, mDescriptor.bus, mDescriptor.device, mDescriptor.function, rom,
                                   r.base, r.size});
    };
    // For a bridge, 4 and 5 select its two memory windows; 2 and 3 are left out because bus
    // numbers and other bridge settings lie there, and sizing would write to them.
    std::vector<int> registers = isBridge() ? std::vector<int>{0, 1, 4, 5} : std::vector<int>{0, 1, 2, 3, 4, 5};
    for (int n : registers) {
        SPCIRange r{0, 0};
        if (getMemoryRange(n, r) == -1) {
            std::printf("ERROR: couldn't get Mem range for bar %d\n", n);
            continue;
        }
        add(r, 0);
    }
    SPCIRange rom{0, 0};
    if (getROMRange(rom) == -1) {
        std::printf("ERROR: couldn't get Mem range for ROM Expansion\n");
    } else {
        add(rom, 1);
    }
    return 0;
}

// First fit of naturally aligned windows above the end of the list's first
// range; a search that passes 4 GB starts again at 1 GB. With no range in
// the list at all the search starts at 1 GB as well.
int CPCIDevice::assignMemoryWindows(CPCIUsedRangeList& list) {
    uint16_t vendor = EtsPCIReadCfgWord(0x00, &mDescriptor) ? static_cast<uint16_t>(mDescriptor.data) : 0;
    uint16_t device = EtsPCIReadCfgWord(0x02, &mDescriptor) ? static_cast<uint16_t>(mDescriptor.data) : 0;
    int assigned = 0;
    for (int n = 0; n < 6; ++n) {
        uint32_t size = getBARSize(n);
        if (size == 0) continue;
        uint64_t wide;
        if (list.empty()) {
            wide = (kRestartBase + uint64_t(size) - 1) / size * size;
        } else {
            // Takes the next multiple of the size strictly above the first range's end. With an
            // end of 0xE1000000 and a 1 MB window, 0xE10 + 1 gives 0xE1100000.
            wide = ((uint64_t(list.front().base) + list.front().size) / size + 1) * size;
        }
        auto candidate = static_cast<uint32_t>(wide);
        size_t cursor = 0;
        int restarts = 0;
        bool room = true;
        // The first wrap is allowed because the space between 1 GB and the first starting point
        // has not been searched yet.
        auto restart = [&] {
            candidate = kRestartBase;
            wide = uint64_t(size) + kRestartBase;
            cursor = 0;
            // A second wrap means there is no room anywhere.
            room = ++restarts < 2;
        };
        while (room && cursor < list.size()) {
            const SPCIUsedRange& r = list[cursor];
            uint64_t end = uint64_t(candidate) + size;
            // The window fits wholly below this range, and the ranges before it have been passed,
            // so the gap is free.
            if (end < k4GB && r.base >= end) {
                // A start at or above 4 GB was truncated in the 32-bit candidate, so the gap it
                // seems to fit is not real and the search wraps.
                if (wide < k4GB) break;
                restart();
                continue;
            }
            uint64_t rangeEnd = uint64_t(r.base) + r.size;
            if (candidate < rangeEnd) {
                // Whole steps of the window size keep the candidate's alignment while moving it
                // past the range.
                uint64_t next = candidate;
                while (next < rangeEnd) next += size;
                if (next >= k4GB) {
                    restart();
                    continue;
                }
                candidate = static_cast<uint32_t>(next);
            }
            ++cursor;
        }
        // On failure, windows placed for earlier registers stay programmed and listed, but this
        // call has not enabled the decoder.
        if (!room) {
            std::printf("ERROR: failed setting base address\n");
            return -1;
        }
        // Inserting at the cursor keeps the list sorted, and the device's next register then
        // avoids this window too.
        list.insert(list.begin() + static_cast<long>(cursor),
                    {vendor, device, mDescriptor.bus, mDescriptor.device, mDescriptor.function, 0, candidate, size});
        if (writeBAR(n, candidate) != 0) {
            std::printf("ERROR: failed setting base address\n");
            return -1;
        }
        ++assigned;
    }
    // Decoding is enabled only after the loop, so this call does not switch it on with windows
    // still to be placed. Without a new window the command register is not touched.
    if (assigned && enableMemoryDecoder() != 0) {
        std::printf("ERROR: unable to enable enable memory decoder\n");
        return -1;
    }
    return 0;
}

CPCIDevice* findDevice(uint16_t deviceId, uint16_t vendorId, int index) {
    ETS_PCI_DEVICE d{};
    if (!EtsPCIFindDevice(deviceId, vendorId, index, &d)) {
        // Not found is the normal end of a search and prints nothing; other statuses are reported,
        // though both answer null.
        if (d.status != ETS_PCI_DEVICE_NOT_FOUND) std::printf("ERROR: FindDevice returned error %d\n", d.status);
        return nullptr;
    }
    // The caller owns the object; null can also mean that the allocation failed.
    return new (std::nothrow) CPCIDevice(d);
}

CPCIDevice* findDeviceByClass(uint32_t classCode, int index) {
    ETS_PCI_DEVICE d{};
    if (!EtsPCIFindDeviceByClass(classCode, index, &d)) {
        if (d.status != ETS_PCI_DEVICE_NOT_FOUND) std::printf("ERROR: FindDeviceByClass returned error %d\n", d.status);
        return nullptr;
    }
    return new (std::nothrow) CPCIDevice(d);
}

int scanUsedMemoryRanges(CPCIUsedRangeList& list) {
    int result = 0;
    for (const uint32_t* code = kPCIClassCodes; *code != 0xFFFFFFFFu; ++code) {
        for (int index = 0; index < 8; ++index) {
            std::unique_ptr<CPCIDevice> device(findDeviceByClass(*code, index));
            // The first null ends this class, whether the devices ran out or the search failed,
            // and leaves the result unchanged.
            if (!device) break;
            // Ranges are added without a check for duplicates, so a second scan into the same list
            // enters each device's ranges again.
            if (device->collectMemoryRanges(list) == -1) result = -1;
        }
    }
    return result;
}
