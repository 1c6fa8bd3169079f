// The PCI configuration space of the simulated frame: its functions' headers
// with base address registers that size themselves by the all-ones probe,
// and the memory decode of those registers for addresses that no fixed
// device of the bus claims. The frame's functions: a host bridge, a display
// adapter with an expansion ROM, a network controller, and the PCI bridge to
// the boards (Plx9056), whose presence and faults the tests choose.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pci.h"
#include "sim/SimBus.h"

namespace sim {

// One function's 256-byte configuration header.
class PciFunction {
public:
    PciFunction(uint16_t vendor, uint16_t device, uint32_t classCode, uint8_t headerType = 0);
    virtual ~PciFunction() = default;

    // Register n decodes size bytes (a power of two; 0: not implemented),
    // of memory or of I/O, starting at base; device answers its memory.
    void defineBar(int n, uint32_t size, bool io, uint32_t base, Device* device = nullptr);
    void defineRom(uint32_t size, uint32_t base, bool enabled);
    // While set, register n keeps its value on every write but the probe.
    void setBarSticks(int n, bool sticks);

    uint32_t configRead(int offset, int width);
    void configWrite(int offset, int width, uint32_t value);
    uint32_t bar(int n) const;
    uint16_t command() const;

    // The device and offset of a memory address inside one of the enabled
    // memory windows.
    Device* decode(uint32_t address, uint32_t* offset) const;

private:
    struct Bar {
        uint32_t size = 0;
        bool io = false;
        bool sticks = true;
        bool probed = false;
        Device* device = nullptr;
    };
    uint32_t dword(int offset) const;
    void setDword(int offset, uint32_t value);
    void writeDword(int offset, uint32_t value);
    mutable std::mutex mLock;
    uint8_t mCfg[256] = {};
    Bar mBars[6];
    uint32_t mRomSize = 0;
};

class PciConfigSpace : public platform::PciConfigSpace, public Device {
public:
    PciConfigSpace();

    // Adds a function at the next device number of bus 0 (the space does
    // not own it).
    void add(PciFunction* function);
    // Hides the function: the bus answers as if it were not fitted.
    void setPresent(PciFunction* function, bool present);
    // While set, every configuration read past the identity (vendor,
    // device, class) fails: the functions are found, then cannot be read.
    void setReadsFail(bool fail);
    // What the init call answers: 1 with the BIOS record, or 0 or another
    // value.
    void setInitResult(int result);

    // The BIOS record the init call reports.
    static constexpr uint32_t kBiosEntry = 0x000FD8C0;
    static constexpr uint8_t kBiosMajor = 2;
    static constexpr uint8_t kBiosMinor = 10;

    int init(ETS_PCI_INFO* info) override;
    int functionCount() const override;
    void location(int i, uint8_t* bus, uint8_t* device, uint8_t* function) const override;
    bool read(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t* value) override;
    bool write(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t value) override;

    // Memory decode of the functions' windows (the bus's fallback).
    uint32_t read(uint32_t address, int width) override;
    void write(uint32_t address, int width, uint32_t value) override;

private:
    struct Slot {
        PciFunction* function;
        bool present;
    };
    std::vector<Slot> visible() const;
    // The device whose enabled memory window holds the address.
    Device* decode(uint32_t address, uint32_t* offset) const;
    PciFunction* at(uint8_t device) const;
    mutable std::mutex mLock;
    std::vector<Slot> mSlots;
    bool mReadsFail = false;
    int mInitResult = 1;
    PciFunction mHostBridge;
    PciFunction mDisplay;
    PciFunction mNetwork;
};

}  // namespace sim
