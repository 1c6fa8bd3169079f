// The frame's GPI outputs and inputs, and the FPGA device names. Output n
// (1-based) is bit 8 + (n - 1) mod 8 of word 5 of M/E board position
// (n - 1) / 8 (see HostIfWords.h); a set bit is an active output. Input n
// is bit n - 1 of a word built from the host-interface status words of
// slots 2 to 5 (their low bytes, slot 2 lowest); a 0 bit is a closed contact.
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/HostIfWords.h"

class CGpiOutputServices {
public:
    static constexpr int kNumOutputs = 32;
    // The windows hold outputs 1 to 40; numbers outside change nothing.
    static constexpr int kLastOutput = 8 * CHostIfWords::kNumPositions;

    CGpiOutputServices() = default;
    CGpiOutputServices(const CGpiOutputServices&) = delete;
    CGpiOutputServices& operator=(const CGpiOutputServices&) = delete;

    int getOutputCount() const { return kNumOutputs; }
    void setOutput(int n);
    void clearOutput(int n);
    bool isOutputSet(int n) const;
    // Outputs of all five positions off.
    void clearAllOutputs();
    bool isInstanceOpen(int i) const { return mWords.isOpen(i); }

private:
    CHostIfWords mWords;
};

// The 32 inputs, read fresh from the four boards (a board without a base
// address reads 0: its eight inputs active).
uint32_t readGpiInputs();
// Input 1 to 32 closed; false outside.
bool isGpiInputActive(int n);

// The name of FPGA device 0 to 15; null otherwise.
const char* fpgaName(int identifier);
