// A machine position: a signed count of video fields with the frame rate and
// the drop-frame flag it is counted under. Two fields make a frame, so a
// count is 2 x frame + field bit. Passed by value.
//
// The members are open: the protocol clients write a reply's rate and flag
// directly before setBCD, so set's rule (flag only at rate 30) does not
// apply to such writes.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTimecode {
    // The caller's buffer that holds any value's text, beyond one day too.
    static constexpr size_t kTextSize = 16;

    int32_t mFieldCount = 0;
    uint32_t mRate = 30;  // 24, 25 or 30
    uint32_t mDropFrame = 0;

    CTimecode() = default;
    // As set.
    CTimecode(int32_t fields, uint32_t rate, uint32_t dropFrame) { set(fields, rate, dropFrame); }
    CTimecode(const CTimecode&) = default;
    CTimecode& operator=(const CTimecode&) = default;
    virtual ~CTimecode() = default;

    // The flag is kept only at rate 30; the count is reduced to one day.
    void set(int32_t fields, uint32_t rate, uint32_t dropFrame);
    void setFieldCount(int32_t fields) { mFieldCount = wrapToDay(fields, mRate, mDropFrame); }
    // Each byte BCD (no digit checked); the count is not reduced to a day,
    // so 99 hours stay 99 hours.
    void setBCD(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t field);
    // The magnitude's components, each clamped to 99; the sign is not given.
    void getBCD(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, uint8_t& field) const;
    void getComponents(uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& frames, uint16_t& field,
                       uint8_t& negative) const;

    // "-hh:mm:ss.ff": a blank or a minus, then hours, minutes and seconds,
    // the frames behind a separator that carries the drop-frame flag and the
    // field bit ('.' ':' without, ',' ';' with). 13 characters hold a count
    // of one day; hours beyond a day print in full but never past size, and
    // the text is always ended.
    char* format(char* buffer, size_t size) const;

    // The truncating remainder by the fields of a day: the count keeps its
    // sign. Any other rate than 24, 25 or 30 leaves the count as it is.
    static int32_t wrapToDay(int32_t fields, uint32_t rate, uint32_t dropFrame);
    // Above 99 gives 0x99.
    static uint8_t toBCD(uint32_t value);
    // 10 x high nibble + low nibble, the digits unchecked (0x1A gives 20).
    static uint8_t fromBCD(uint8_t byte);

    struct Components {
        uint32_t hours, minutes, seconds, frames, field;
        bool negative;
    };
    // Counting under drop frame when the flag is 1 and the rate 30.
    static Components componentsFromFields(int32_t fields, uint32_t rate, uint32_t dropFrame);
    // No component is checked against its range; the result is the low 32
    // bits of the count (a label beyond the count's range wraps).
    static int32_t fieldsFromComponents(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                                        uint32_t field, uint32_t rate, uint32_t dropFrame);
};
