// The video reference (genlock) register blocks A (0xA08A1000) and
// B (0xA08A1040). Presence, lock and the reference code follow the
// "reference" setting unless a test sets them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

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
    // The field identity register: 0 in field 1. Toggles at each field
    // while interlaced.
    void setFieldIdentity(uint16_t value);
    void nextField(bool interlaced);

    // Every write of block A since the last clear: offset and value.
    using Write = std::pair<uint32_t, uint16_t>;
    std::vector<Write> writesA() const;
    void clearWrites();

protected:
    uint16_t readWord(uint32_t offset) override;
    void writeWord(uint32_t offset, uint16_t value) override;

private:
    // A test's reference, set from its thread while the program's threads
    // read the registers: one word, so a read sees one whole setting. The
    // code is in bits 8 to 12.
    static constexpr uint16_t kPresent = 1, kLocked = 2, kOverride = 4;
    std::atomic<uint16_t> mReference{0};
    // The setting's reference as last read, with the settings' generation
    // it was read at (kSettingRead set; 0: to be read): the program reads
    // these registers hundreds of times a field. A change in code is seen
    // at once, one in the environment at the next field.
    static constexpr uint64_t kSettingRead = 1u << 16;
    std::atomic<uint64_t> mSetting{0};
    uint16_t settingReference();
    std::atomic<uint16_t> mFieldIdentity{0};
    mutable std::mutex mLogLock;
    std::vector<Write> mWrites;
};

}  // namespace sim
