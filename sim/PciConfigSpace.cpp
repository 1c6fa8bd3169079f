/*
 * Keeps the configuration headers of the simulated PCI functions and turns their memory base
 * registers into address decoding. A configuration access picks a function by its position in the
 * slot list and is reduced to a whole dword of that function's header. A memory access walks the
 * slots in the order they were added and goes to the first device whose enabled window holds the
 * address. The space's lock guards the slot list and the test settings, and each function's lock
 * guards its own header and windows; where both are held, the space's is taken first.
 */
#include "sim/PciConfigSpace.h"

#include <cstring>

namespace sim {

PciFunction::PciFunction(uint16_t vendor, uint16_t device, uint32_t classCode, uint8_t headerType) {
    // The vendor is the low half: vendor 0xF00D with device 0x0002 gives 0x0002F00D.
    setDword(0x00, vendor | (static_cast<uint32_t>(device) << 16));
    // The class code fills the upper three bytes above revision 1: 0x030000 is stored as
    // 0x03000001.
    setDword(0x08, (classCode & 0xFFFFFF) << 8 | 0x01);
    mCfg[0x0E] = headerType;
}

// Takes no lock, because its callers already hold mLock and a std::mutex cannot be locked twice by
// one thread.
uint32_t PciFunction::dword(int offset) const {
    uint32_t v;
    std::memcpy(&v, mCfg + offset, 4);
    return v;
}

void PciFunction::setDword(int offset, uint32_t value) { std::memcpy(mCfg + offset, &value, 4); }

void PciFunction::defineBar(int n, uint32_t size, bool io, uint32_t base, Device* device) {
    std::lock_guard<std::mutex> g(mLock);
    mBars[n].size = size;
    mBars[n].io = io;
    mBars[n].device = device;
    // Clearing the bits below size needs a power of two. An I/O window carries bit 0, so base
    // 0xE000 with size 0x40 is stored as 0xE001.
    setDword(0x10 + 4 * n, size ? ((base & ~(size - 1)) | (io ? 1u : 0u)) : 0);
}

void PciFunction::defineRom(uint32_t size, uint32_t base, bool enabled) {
    std::lock_guard<std::mutex> g(mLock);
    mRomSize = size;
    setDword(0x30, size ? ((base & ~(size - 1)) | (enabled ? 1u : 0u)) : 0);
}

void PciFunction::setBarSticks(int n, bool sticks) {
    std::lock_guard<std::mutex> g(mLock);
    mBars[n].sticks = sticks;
}

uint32_t PciFunction::configRead(int offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    // The addressed byte is shifted down from its dword: an 8-bit read at 0x0E loads the dword at
    // 0x0C and shifts it by 16. An access therefore has to stay inside one dword.
    uint32_t v = dword(offset & ~3);
    v >>= 8 * (offset & 3);
    // Width 32 is kept apart because shifting a 32-bit value by 32 is undefined.
    return width == 32 ? v : v & ((1u << width) - 1u);
}

// Applies the register rules to a full dword. The caller holds mLock and has already merged narrow
// writes, so the all-ones probe is recognised on the merged value.
void PciFunction::writeDword(int offset, uint32_t value) {
    if (offset >= 0x10 && offset < 0x28) {
        Bar& b = mBars[(offset - 0x10) / 4];
        if (b.size == 0) return;
        bool probe = value == 0xFFFFFFFFu;
        // The dropped write still ends the probe, so decode then works from whatever the register
        // holds.
        if (!b.sticks && !probe) {
            b.probed = false;
            return;
        }
        b.probed = probe;
        uint32_t typeBits = b.io ? 1u : 0u;
        // The size shows in the bits that stay zero: after the probe, a 0x1000-byte memory window
        // reads 0xFFFFF000 and a 0x40-byte I/O window 0xFFFFFFC1.
        setDword(offset, (value & ~(b.size - 1) & ~3u) | typeBits);
        return;
    }
    if (offset == 0x30) {
        if (mRomSize == 0) return;
        // Bit 0 is the ROM enable and survives the masking, so all ones on a 0x10000-byte ROM
        // reads back as 0xFFFF0001.
        setDword(0x30, (value & ~(mRomSize - 1) & ~0x7FEu) | (value & 1));
        return;
    }
    if (offset == 0x00 || offset == 0x08) return;  // identity is read-only
    if (offset == 0x0C) {
        value = (value & ~0x00FF0000u) | (dword(0x0C) & 0x00FF0000u);  // header type
    }
    setDword(offset, value);
}

void PciFunction::configWrite(int offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    int base = offset & ~3;
    uint32_t old = dword(base);
    if (width == 32) {
        writeDword(base, value);
        return;
    }
    // A byte write of 0x12 at 0x3E gives shift 16 and mask 0x00FF0000, so the other three bytes go
    // back with their old values.
    uint32_t shift = 8 * (offset & 3);
    uint32_t mask = ((1u << width) - 1u) << shift;
    writeDword(base, (old & ~mask) | ((value << shift) & mask));
}

uint32_t PciFunction::bar(int n) const {
    std::lock_guard<std::mutex> g(mLock);
    return dword(0x10 + 4 * n);
}

uint16_t PciFunction::command() const {
    std::lock_guard<std::mutex> g(mLock);
    return static_cast<uint16_t>(dword(0x04));
}

Device* PciFunction::decode(uint32_t address, uint32_t* offset) const {
    std::lock_guard<std::mutex> g(mLock);
    if ((dword(0x04) & 2) == 0) return nullptr;  // memory decoder off
    for (int n = 0; n < 6; ++n) {
        const Bar& b = mBars[n];
        // During a probe the register holds the size mask and not an address, so the window must
        // not decode until another value is written.
        if (!b.device || b.io || b.size == 0 || b.probed) continue;
        uint32_t base = dword(0x10 + 4 * n) & ~0xFu;
        // Base 0 counts as unassigned. Comparing the difference with the size avoids base + size,
        // which would wrap to 0 for a window ending at 4 GB.
        if (base != 0 && address >= base && address - base < b.size) {
            *offset = address - base;
            return b.device;
        }
    }
    return nullptr;
}

namespace {
// The vendor identifier of the simulated frame's own PCI functions.
constexpr uint16_t kMaker = 0xF00D;
}  // namespace

// The host bridge decodes nothing; the display adapter has its frame buffer
// and ROM, the network controller its registers and an I/O range.
PciConfigSpace::PciConfigSpace()
    : mHostBridge(kMaker, 0x0001, 0x060000), mDisplay(kMaker, 0x0002, 0x030000), mNetwork(kMaker, 0x0003, 0x020000) {
    // No device is passed for these windows, so they exist for configuration only and decode
    // passes over them.
    mDisplay.defineBar(0, 0x01000000, false, 0xE0000000);
    mDisplay.defineRom(0x10000, 0xEE000000, true);
    mNetwork.defineBar(0, 0x1000, false, 0xFEB00000);
    mNetwork.defineBar(1, 0x40, true, 0xE000);
    mNetwork.configWrite(0x3C, 8, 11);
    // The order matters: a function's index in the slot list is its device number, here 0, 1 and
    // 2.
    add(&mHostBridge);
    add(&mDisplay);
    add(&mNetwork);
}

void PciConfigSpace::add(PciFunction* function) {
    std::lock_guard<std::mutex> g(mLock);
    mSlots.push_back({function, true});
}

// The slot stays in the list, so hiding a function does not renumber those behind it.
void PciConfigSpace::setPresent(PciFunction* function, bool present) {
    std::lock_guard<std::mutex> g(mLock);
    for (Slot& s : mSlots)
        if (s.function == function) s.present = present;
}

void PciConfigSpace::setReadsFail(bool fail) {
    std::lock_guard<std::mutex> g(mLock);
    mReadsFail = fail;
}

void PciConfigSpace::setInitResult(int result) {
    std::lock_guard<std::mutex> g(mLock);
    mInitResult = result;
}

// The record is written only for result 1; with another result the caller's structure is left
// untouched.
int PciConfigSpace::init(ETS_PCI_INFO* info) {
    std::lock_guard<std::mutex> g(mLock);
    if (mInitResult == 1) {
        *info = ETS_PCI_INFO{};
        info->entryAddress = kBiosEntry;
        info->majorVersion = kBiosMajor;
        info->minorVersion = kBiosMinor;
    }
    return mInitResult;
}

std::vector<PciConfigSpace::Slot> PciConfigSpace::visible() const {
    std::lock_guard<std::mutex> g(mLock);
    return mSlots;
}

// Hidden functions are counted too, which keeps every index below the count usable with location.
int PciConfigSpace::functionCount() const { return static_cast<int>(visible().size()); }

void PciConfigSpace::location(int i, uint8_t* bus, uint8_t* device, uint8_t* function) const {
    *bus = 0;
    *device = static_cast<uint8_t>(i);
    *function = 0;
}

PciFunction* PciConfigSpace::at(uint8_t device) const {
    std::lock_guard<std::mutex> g(mLock);
    if (device >= mSlots.size() || !mSlots[device].present) return nullptr;
    return mSlots[device].function;
}

bool PciConfigSpace::read(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t* value) {
    {
        // The lock is released before at() is called, which takes it again.
        std::lock_guard<std::mutex> g(mLock);
        // A failed read leaves *value unset.
        if (mReadsFail && offset >= 0x0C) return false;
    }
    PciFunction* f = bus == 0 && function == 0 ? at(device) : nullptr;
    // An empty position answers all ones, as the bus does.
    *value = f ? f->configRead(offset, width) : (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u);
    return true;
}

// A write to an empty position is dropped yet reported as done, and the read failure setting has
// no effect here.
bool PciConfigSpace::write(uint8_t bus, uint8_t device, uint8_t function, int offset, int width, uint32_t value) {
    PciFunction* f = bus == 0 && function == 0 ? at(device) : nullptr;
    if (f) f->configWrite(offset, width, value);
    return true;
}

Device* PciConfigSpace::decode(uint32_t address, uint32_t* offset) const {
    std::lock_guard<std::mutex> g(mLock);
    for (const Slot& s : mSlots) {
        if (!s.present) continue;
        if (Device* d = s.function->decode(address, offset)) return d;
    }
    return nullptr;
}

uint32_t PciConfigSpace::read(uint32_t address, int width) {
    uint32_t offset = 0;
    Device* d = decode(address, &offset);
    // The device is called after decode has released its locks. The all-ones answer has the full
    // 32 bits whatever the width; SimBus::read trims it.
    return d ? d->read(offset, width) : 0xFFFFFFFFu;
}

void PciConfigSpace::write(uint32_t address, int width, uint32_t value) {
    uint32_t offset = 0;
    if (Device* d = decode(address, &offset)) d->write(offset, width, value);
}

}  // namespace sim
