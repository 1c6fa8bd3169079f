// Five timecode bytes of any value from a machine's reply, a rate and a
// drop-frame flag: stored, read back as BCD and components, and printed
// into the 16 characters every caller gives, which nothing may write past.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machinecontrol/timecode/Timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    static const uint32_t kRates[] = {24, 25, 30, 0, 29};
    CTimecode tc(0, 30, 0);
    tc.mRate = kRates[data[5] % 5];
    tc.mDropFrame = data[6] & 1;
    tc.setBCD(data[0], data[1], data[2], data[3], data[4]);
    uint8_t h, m, s, f, field;
    tc.getBCD(h, m, s, f, field);
    uint16_t ch, cm, cs, cf, cfield;
    uint8_t negative;
    tc.getComponents(ch, cm, cs, cf, cfield, negative);
    if (cfield > 1 || negative > 1) std::abort();
    char text[CTimecode::kTextSize + 4];
    std::memset(text, 0x5A, sizeof text);
    tc.format(text, CTimecode::kTextSize);
    for (size_t i = CTimecode::kTextSize; i < sizeof text; ++i)
        if (text[i] != 0x5A) std::abort();
    if (std::memchr(text, 0, CTimecode::kTextSize) == nullptr) std::abort();
    return 0;
}
