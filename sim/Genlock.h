// The video reference (genlock) register blocks A (0xA08A1000) and
// B (0xA08A1040). Presence, lock and the reference code follow the
// "reference" setting unless a test sets them.
#pragma once

#include <cstdint>

#include "sim/RegisterFile.h"

namespace sim {

class Genlock : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08A1000;
    static constexpr uint32_t kSize = 0x80;
    static constexpr uint32_t kStatusA = 0x02;   // bit 0 present, bit 1 locked
    static constexpr uint32_t kFieldId = 0x08;
    static constexpr uint32_t kReferenceCode = 0x0C;
    static constexpr uint32_t kStatusB = 0x40;   // bits 0, 1 and 4
    static constexpr uint32_t kMeasureH = 0x44;
    static constexpr uint32_t kMeasureV = 0x46;

    Genlock() : RegisterFile(kSize) {}
    // Overrides the setting.
    void setReference(bool present, bool locked, uint8_t code);
    void setMeasurement(uint16_t h, int16_t v);

protected:
    uint16_t readWord(uint32_t offset) override;

private:
    bool mOverride = false;
    bool mPresent = false;
    bool mLocked = false;
    uint8_t mCode = 0;
};

}  // namespace sim
