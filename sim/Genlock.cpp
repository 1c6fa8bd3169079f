#include "sim/Genlock.h"

#include "platform/settings.h"

namespace sim {

void Genlock::setReference(bool present, bool locked, uint8_t code) {
    mOverride = true;
    mPresent = present;
    mLocked = locked;
    mCode = code & 0x1F;
}

void Genlock::setMeasurement(uint16_t h, int16_t v) {
    poke(kMeasureH, h);
    poke(kMeasureV, static_cast<uint16_t>(v));
}

uint16_t Genlock::readWord(uint32_t offset) {
    bool present = mPresent, locked = mLocked;
    uint8_t code = mCode;
    if (!mOverride) {
        auto r = platform::settings::getReference();
        present = r.present;
        locked = r.locked;
        code = r.code;
    }
    uint16_t status = static_cast<uint16_t>((present ? 1 : 0) | (locked ? 2 : 0));
    switch (offset) {
        case kStatusA:
        case kStatusB: return status;
        case kReferenceCode: return code;
        case kFieldId: return 0;
        default: return RegisterFile::readWord(offset);
    }
}

}  // namespace sim
