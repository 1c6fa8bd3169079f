/*
 * Turns a signed count of fields, two to a frame, into timecode text in the caller's buffer.
 * Drop-frame counts at rate 30 skip frame numbers, others divide evenly, and the separator before
 * the frames shows which field it is.
 */
#include "machinecontrol/Timecode.h"

#include <cstdio>

namespace {

constexpr uint32_t kDropFramesPerHour = 107892;
constexpr uint32_t kDropFramesPerTenMinutes = 17982;

}  // namespace

char* CTimecode::format(char* buffer, size_t size) const {
    if (!buffer || size == 0) return buffer;
    const bool negative = mFieldCount < 0;
    // Truncating toward zero; the field bit is the count's lowest bit.
    const uint32_t frames = negative ? uint32_t(-(int64_t(mFieldCount) / 2)) : uint32_t(mFieldCount / 2);
    const unsigned field = uint32_t(mFieldCount) & 1u;
    uint32_t hours = 0, minutes = 0, seconds = 0, rest = 0;
    if (mDropFrame == 1 && mRate == 30) {
        hours = frames / kDropFramesPerHour;
        rest = frames - kDropFramesPerHour * hours;
        if (rest >= kDropFramesPerTenMinutes) {
            minutes = 10 * (rest / kDropFramesPerTenMinutes);
            rest %= kDropFramesPerTenMinutes;
        }
        // Each turn moves on a minute and skips two numbers. Frame 1800 becomes minute 1 with 2
        // left, so field count 3600 prints 00:01:00,02 after its sign column.
        while (rest >= 1800) {
            ++minutes;
            rest -= 1798;
        }
        seconds = rest / 30;
        rest %= 30;
    } else {
        // Rate 0 counts as 30, which keeps the divisions below from dividing by zero.
        const uint32_t rate = mRate ? mRate : 30;
        hours = frames / (3600 * rate);
        rest = frames % (3600 * rate);
        minutes = rest / (60 * rate);
        rest %= 60 * rate;
        seconds = rest / rate;
        rest %= rate;
    }
    static const char kSeparators[2][2] = {{'.', ':'}, {',', ';'}};
    std::snprintf(buffer, size, "%c%02u:%02u:%02u%c%02u", negative ? '-' : ' ', unsigned(hours), unsigned(minutes),
                  unsigned(seconds), kSeparators[mDropFrame ? 1 : 0][field], unsigned(rest));
    return buffer;
}
