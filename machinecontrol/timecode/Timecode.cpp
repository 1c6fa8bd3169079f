/*
 * Converts between a signed count of video fields and hours, minutes, seconds, frames and field,
 * with or without drop-frame counting. The object keeps just the count, its rate and its flag; the
 * getters and the text form split the count afresh through componentsFromFields.
 * fieldsFromComponents is the reverse path used by setBCD, so both must count with the same frame
 * totals or a value would change on a round trip.
 */
#include "machinecontrol/timecode/Timecode.h"

#include <cstdio>

namespace {

// Drop frame skips two labels at each minute except every tenth: a minute has 1800 - 2 = 1798
// frames, ten minutes 18000 - 18 = 17982 and an hour 6 x 17982 = 107892.
constexpr uint32_t kDropFramesPerHour = 107892;
constexpr uint32_t kDropFramesPerTenMinutes = 17982;
constexpr uint32_t kDropFramesPerMinute = 1798;

bool countsDropFrame(uint32_t rate, uint32_t dropFrame) { return dropFrame == 1 && rate == 30; }

}  // namespace

void CTimecode::set(int32_t fields, uint32_t rate, uint32_t dropFrame) {
    mRate = rate;
    // Settled before the count is wrapped, since the flag decides the day's length: 5178816 fields
    // with it, 5184000 without.
    mDropFrame = rate == 30 ? dropFrame : 0;
    mFieldCount = wrapToDay(fields, mRate, mDropFrame);
}

void CTimecode::setBCD(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t field) {
    mFieldCount = fieldsFromComponents(fromBCD(hours), fromBCD(minutes), fromBCD(seconds), fromBCD(frames),
                                       fromBCD(field), mRate, mDropFrame);
}

void CTimecode::getBCD(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, uint8_t& field) const {
    const Components c = componentsFromFields(mFieldCount, mRate, mDropFrame);
    hours = toBCD(c.hours);
    minutes = toBCD(c.minutes);
    seconds = toBCD(c.seconds);
    frames = toBCD(c.frames);
    field = toBCD(c.field);
}

void CTimecode::getComponents(uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& frames,
                              uint16_t& field, uint8_t& negative) const {
    const Components c = componentsFromFields(mFieldCount, mRate, mDropFrame);
    hours = uint16_t(c.hours);
    minutes = uint16_t(c.minutes);
    seconds = uint16_t(c.seconds);
    frames = uint16_t(c.frames);
    field = uint16_t(c.field);
    negative = c.negative ? 1 : 0;
}

char* CTimecode::format(char* buffer, size_t size) const {
    if (!buffer || size == 0) return buffer;
    const Components c = componentsFromFields(mFieldCount, mRate, mDropFrame);
    // Row by drop-frame flag, column by field bit, which componentsFromFields masks to 0 or 1.
    // Count 3600 at drop-frame 30 is frame 1800 and prints as " 00:01:00,02".
    static const char kSeparators[2][2] = {{'.', ':'}, {',', ';'}};
    std::snprintf(buffer, size, "%c%02u:%02u:%02u%c%02u", c.negative ? '-' : ' ', unsigned(c.hours),
                  unsigned(c.minutes), unsigned(c.seconds), kSeparators[mDropFrame ? 1 : 0][c.field],
                  unsigned(c.frames));
    return buffer;
}

int32_t CTimecode::wrapToDay(int32_t fields, uint32_t rate, uint32_t dropFrame) {
    int32_t day = 0;
    // Two fields per frame over 86400 seconds, so rate 25 gives 4320000; the drop-frame day is 24
    // x 107892 x 2.
    switch (rate) {
        case 24: day = 4147200; break;
        case 25: day = 4320000; break;
        case 30: day = dropFrame ? 5178816 : 5184000; break;
        default: return fields;
    }
    return fields % day;
}

uint8_t CTimecode::toBCD(uint32_t value) {
    if (value > 99) return 0x99;
    return uint8_t((value / 10) * 16 + value % 10);
}

uint8_t CTimecode::fromBCD(uint8_t byte) { return uint8_t(10 * (byte >> 4) + (byte & 0x0F)); }

CTimecode::Components CTimecode::componentsFromFields(int32_t fields, uint32_t rate, uint32_t dropFrame) {
    Components c{};
    c.negative = fields < 0;
    // Truncating toward zero, made positive; INT32_MIN's magnitude fits once halved.
    const int32_t half = fields / 2;
    const uint32_t n = half < 0 ? uint32_t(-int64_t(half)) : uint32_t(half);
    // The low bit is the parity for negative counts as well: -3 halves to -1, giving frame 1,
    // field 1.
    c.field = uint32_t(fields) & 1u;
    uint32_t rest = 0;
    if (countsDropFrame(rate, dropFrame)) {
        c.hours = n / kDropFramesPerHour;
        rest = n - kDropFramesPerHour * c.hours;
        if (rest >= kDropFramesPerTenMinutes) {
            c.minutes = 10 * (rest / kDropFramesPerTenMinutes);
            rest %= kDropFramesPerTenMinutes;
        }
        // Now within a ten-minute block: at most nine steps.
        while (rest >= 1800) {
            // The block's first minute keeps all 1800 labels, so taking off 1798 leaves the rest
            // two ahead, past the dropped labels: 1800 becomes minute 1, frame 2.
            ++c.minutes;
            rest -= kDropFramesPerMinute;
        }
        c.seconds = rest / 30;
        c.frames = rest % 30;
        return c;
    }
    // A rate of 0 is never passed; counting it as 30 keeps the division defined.
    const uint32_t r = rate ? rate : 30;
    c.hours = n / (3600 * r);
    rest = n % (3600 * r);
    c.minutes = rest / (60 * r);
    rest %= 60 * r;
    c.seconds = rest / r;
    c.frames = rest % r;
    return c;
}

int32_t CTimecode::fieldsFromComponents(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                                        uint32_t field, uint32_t rate, uint32_t dropFrame) {
    // Unsigned arithmetic: out-of-range components wrap rather than overflow.
    uint32_t frameNumber;
    // The term 2 * (minutes / 10) gives back the pair not dropped at each tenth minute: minute 10
    // starts at 17980 + 2 = 17982.
    if (countsDropFrame(rate, dropFrame))
        frameNumber = kDropFramesPerHour * hours + kDropFramesPerMinute * minutes + 2 * (minutes / 10) + 30 * seconds +
                      frames;
    else
        frameNumber = rate * (3600 * hours + 60 * minutes + seconds) + frames;
    return int32_t(2 * frameNumber + field);
}
