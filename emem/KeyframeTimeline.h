// A sublevel's keyframe timeline: the keyframes of its registers. The
// keyframes come with the E-MEM levels and their effects; until then no
// register has one.
#pragma once

#include <cstdint>

#include "emem/EMemReg.h"

class CKeyframeTimeline {
public:
    // 0 and the keyframe's data when the register has a keyframe at the
    // time; otherwise not 0 and no data.
    int findKeyframe(const CEMemReg& reg, uint32_t time, const void** data) const
    {
        (void)reg;
        (void)time;
        if (data) *data = nullptr;
        return kNoKeyframe;
    }

    static constexpr int kNoKeyframe = 1;
};
