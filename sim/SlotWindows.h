// The five processing slots' 128 KB windows on the CPU board's local bus
// (slot 2 at 0xA0800000, each next slot 0x20000 higher): RAM that keeps
// what the register transfers write, for the tests to read. Each board's
// host-interface status register (window + 0x214) reads its eight GPI
// inputs in the low byte, 1 open and 0 closed: the contacts a test closed
// and, with the loop-back, input n closed while GPI output n (bit 8 + n - 1
// of the host-interface image's word 5, window + 0x212) is set. Writes to
// it are kept for observation. The registers of each slot's configuration
// block (select, DONE and reset halves, data; the window's first words) are
// the block's, once one is attached, and so are the host-port registers of
// the two DSPs (window + 0xC000 and + 0xE000) the DSPs' ports.
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/RegisterFile.h"

namespace sim {

class SlotWindows : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA0800000;
    static constexpr uint32_t kSlotSize = 0x20000;
    static constexpr uint32_t kSize = 5 * kSlotSize;

    static constexpr uint32_t kHostIfStatus = 0x214;
    static constexpr uint32_t kHostIfWord5 = 0x212;

    SlotWindows() : RegisterFile(kSize) {}
    // Slot 2 to 6; bit n - 1 of the mask closes input n.
    void setGpiContacts(uint16_t slot, uint8_t closed) {
        if (slot >= 2 && slot <= 6) mContacts[slot - 2].store(closed);
    }
    void setGpiLoopback(bool on) { mLoopback.store(on); }
    // Slot 2 to 6; the block lives as long as the windows.
    void setConfigBlock(uint16_t slot, Device* block) {
        if (slot >= 2 && slot <= 6) mConfig[slot - 2] = block;
    }
    // Slot 2 to 6, DSP 0 (+ 0xC000) or 1 (+ 0xE000); the port lives as long
    // as the windows.
    void setDspPort(uint16_t slot, uint32_t dsp, Device* port) {
        if (slot >= 2 && slot <= 6 && dsp < 2) mDsp[slot - 2][dsp] = port;
    }
    // The word at an absolute address inside the windows (0 outside).
    uint16_t word(uint32_t address) const {
        return address >= kBase && address - kBase < kSize ? peek(address - kBase) : 0;
    }

protected:
    uint16_t readWord(uint32_t offset) override {
        if (Device* block = configBlock(offset)) return static_cast<uint16_t>(block->read(offset % kSlotSize, 16));
        if (Device* port = dspPort(offset)) return static_cast<uint16_t>(port->read(offset % 0x2000, 16));
        if (offset % kSlotSize != kHostIfStatus) return RegisterFile::readWord(offset);
        uint8_t closed = mContacts[offset / kSlotSize].load();
        if (mLoopback.load()) closed = static_cast<uint8_t>(closed | stored(offset - 2) >> 8);
        return static_cast<uint8_t>(~closed);
    }

    void writeWord(uint32_t offset, uint16_t value) override {
        if (Device* block = configBlock(offset))
            block->write(offset % kSlotSize, 16, value);
        else if (Device* port = dspPort(offset))
            port->write(offset % 0x2000, 16, value);
        else
            RegisterFile::writeWord(offset, value);
    }

private:
    Device* configBlock(uint32_t offset) const {
        const uint32_t in = offset % kSlotSize;
        const bool isRegister = in == 0x000 || in == 0x002 || in == 0x020 || in == 0x022 || in == 0x030 ||
                                in == 0x032 || in == 0x100;
        return isRegister && offset < kSize ? mConfig[offset / kSlotSize] : nullptr;
    }
    Device* dspPort(uint32_t offset) const {
        const uint32_t in = offset % kSlotSize;
        if (offset >= kSize || (in & ~0x2FFFu) != 0xC000) return nullptr;
        const uint32_t r = in % 0x2000;
        const bool isRegister = (r >= 0x002 && r <= 0x008 && r % 2 == 0) || r == 0x010 || r == 0x408 ||
                                (r >= 0x808 && r <= 0x812) || r == 0x8FC || r == 0x8FE;
        return isRegister ? mDsp[offset / kSlotSize][(in >> 13) & 1] : nullptr;
    }
    Device* mConfig[5] = {};
    Device* mDsp[5][2] = {};
    std::atomic<uint8_t> mContacts[5] = {};
    std::atomic<bool> mLoopback{false};
};

}  // namespace sim
