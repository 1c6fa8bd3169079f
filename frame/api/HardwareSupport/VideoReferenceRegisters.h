// The two genlock register blocks on the CPU board: block A programs and
// reports the reference format, block B holds the reference timing
// measurement. Every operation is one 16-bit access.
#pragma once

#include <cstdint>

class CVideoReferenceRegisters {
public:
    static constexpr uint16_t kNumFormatCodes = 32;

    CVideoReferenceRegisters();

    bool isReferencePresent() const;
    bool isReferenceLocked() const;
    uint16_t readFieldIdentity() const;
    uint16_t readFormatIndex() const;
    uint16_t readReferenceCode() const;
    bool readBlockBFlag0() const;
    bool readBlockBFlag1() const;
    bool readBlockBFlag4() const;
    uint16_t readBlockBValue1() const;
    uint16_t readBlockBValue2() const;

    void writeMode(uint16_t mode);
    // The format-code table entry of a format index or reference code.
    void writeFormatCode(uint16_t code);
    void writeLineValue1(uint16_t value);
    void writeLineValue2(uint16_t value);
    void writeLineValue3(uint16_t value);
    void writeLineValue4(uint16_t value);
    void writeHorizontalTiming(uint16_t value);
    void writeVerticalTiming(uint16_t value);

    // 0 for codes past the table: an erased stored format reads 0xFFFF.
    static uint16_t getFormatCode(uint16_t code);
    // Clears the timing, writes the format's lines, mode and format code.
    void programFormat(uint16_t index);
    // The stored video format (10 when it cannot be read).
    void programStoredFormat();

private:
    uint32_t mBlockA;
    uint32_t mBlockB;
};
