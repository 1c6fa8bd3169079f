// A machine position: a signed count of video fields with the frame rate and
// the drop-frame flag it is counted under. Two fields make a frame, so a
// count is 2 x frame + field bit. Passed by value.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTimecode {
    int32_t mFieldCount = 0;
    uint32_t mRate = 30;  // 24, 25 or 30
    uint8_t mDropFrame = 0;

    CTimecode() = default;
    CTimecode(int32_t fields, uint32_t rate, uint8_t dropFrame)
        : mFieldCount(fields), mRate(rate), mDropFrame(rate == 30 ? dropFrame : 0) {}

    // "-hh:mm:ss.ff": a blank or a minus, then hours, minutes and seconds,
    // the frames behind a separator that carries the drop-frame flag and the
    // field bit ('.' ':' without, ',' ';' with). Needs 13 characters for a
    // count of one day; a shorter buffer gets the text cut, always ended.
    char* format(char* buffer, size_t size) const;
};
