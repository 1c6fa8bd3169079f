// 16-bit register storage shared by the simple device models.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "sim/SimBus.h"

namespace sim {

// Registers that read back what was written (0 before). Wider and narrower
// accesses are split into or taken from 16-bit words, low word first.
class RegisterFile : public Device {
public:
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;
    uint16_t peek(uint32_t offset) const;
    void poke(uint32_t offset, uint16_t value);

protected:
    // Hooks for registers with behaviour; the default stores the value.
    virtual uint16_t readWord(uint32_t offset);
    virtual void writeWord(uint32_t offset, uint16_t value);
    uint16_t stored(uint32_t offset) const;
    void store(uint32_t offset, uint16_t value);

private:
    mutable std::mutex mLock;
    std::map<uint32_t, uint16_t> mWords;
};

}  // namespace sim
