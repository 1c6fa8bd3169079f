#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "emem/EMemReg.h"

// One byte per register 0 to 1003: whether the register changed since its
// file was last saved. Set by the command and field threads, taken by the
// file job's query; 1023 has no flag (set ignores it, take answers 0).
class CEMemRegisterFlags {
public:
    void set(const CEMemReg& reg, uint8_t flag)
    {
        if (reg.mRegister < kRegCount) mFlags[reg.mRegister].store(flag, std::memory_order_relaxed);
    }
    // Answers the flag and clears it.
    uint8_t take(const CEMemReg& reg)
    {
        return reg.mRegister < kRegCount ? mFlags[reg.mRegister].exchange(0, std::memory_order_relaxed) : 0;
    }

private:
    std::array<std::atomic<uint8_t>, kRegCount> mFlags{};
};
