// 16-bit register storage shared by the simple device models.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sim/SimBus.h"

namespace sim {

// Registers that read back what was written (0 before): a flat block of
// 16-bit words, each an atomic of its own, so that any thread may reach any
// register without a lock. Wider and narrower accesses are split into or
// taken from 16-bit words, low word first; offsets past the block read 0
// and drop writes.
class RegisterFile : public Device {
public:
    explicit RegisterFile(uint32_t sizeBytes);
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;
    uint16_t peek(uint32_t offset) const;
    void poke(uint32_t offset, uint16_t value);
    // The words themselves, for a bus that maps them as plain RAM (only
    // where no hook gives a register behaviour).
    std::atomic<uint16_t>* words() { return mFile.get(); }

protected:
    // Hooks for registers with behaviour; the default stores the value.
    virtual uint16_t readWord(uint32_t offset);
    virtual void writeWord(uint32_t offset, uint16_t value);
    uint16_t stored(uint32_t offset) const;
    void store(uint32_t offset, uint16_t value);

private:
    uint32_t mWords;
    std::unique_ptr<std::atomic<uint16_t>[]> mFile;
};

}  // namespace sim
