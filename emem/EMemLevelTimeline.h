// A level's timeline as the field tick reads it: the time cursor, the
// projected keyframes of the level with their pause marks, and the current
// keyframe and keyframe count parameters. Keyframe times compare in whole
// milliseconds. The merge of the sublevels' timelines comes with the level
// commands; until then the level's owner sets the projected keyframes.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemTimeKey.h"

class CEMemLevelTimeline {
public:
    struct Keyframe {
        float mTime = 0.0f;
        bool mPause = false;
    };

    CEMemLevelTimeline()
        : mCurrentKeyframe(kPIDCurrentKeyframe, true, 0, 0, 65535), mKeyframeCount(kPIDKeyframeCount, true, 0, 0, 65535)
    {
    }

    // Saturates; NaN counts as 0.
    static int64_t wholeMs(float t) { return eMemWholeMs(t); }
    bool isEmpty() const { return mKeyframes.empty(); }

    float getTimeCursor() const { return mCursor.load(std::memory_order_relaxed); }
    void setTimeCursor(float t) { mCursor.store(t, std::memory_order_relaxed); }
    // The last keyframe's time (0 without keyframes).
    float getEndTime() const { return mKeyframes.empty() ? 0.0f : mKeyframes.back().mTime; }

    // The projected keyframes, in time order. Not for the field task.
    void setKeyframes(std::vector<Keyframe> keyframes)
    {
        mKeyframes = std::move(keyframes);
        mKeyframeCount.set(uint16_t(mKeyframes.size() > 65535 ? 65535 : mKeyframes.size()));
        mKeyframeCount.countChange();
    }

    // The number (from 1) of the keyframe at or before the cursor; 0 before
    // the first one.
    uint32_t keyframeAtCursor() const
    {
        const int64_t cursor = wholeMs(getTimeCursor());
        uint32_t number = 0;
        for (const Keyframe& k : mKeyframes) {
            if (wholeMs(k.mTime) > cursor) break;
            ++number;
        }
        return number;
    }
    // 0 when there is no keyframe n.
    float keyframeTime(uint32_t number) const
    {
        return number >= 1 && number <= mKeyframes.size() ? mKeyframes[number - 1].mTime : 0.0f;
    }
    // The first keyframe after the cursor; 0 when none.
    float timeAfterCursor() const { return keyframeTime(keyframeAtCursor() + 1); }
    uint32_t keyframeCount() const { return uint32_t(mKeyframes.size()); }
    bool hasPauseRecord() const
    {
        for (const Keyframe& k : mKeyframes) {
            if (k.mPause) return true;
        }
        return false;
    }
    bool isPauseAtCursor() const
    {
        const uint32_t number = keyframeAtCursor();
        return number != 0 && mKeyframes[number - 1].mPause;
    }

    CParamUInt16& getCurrentKeyframeParam() { return mCurrentKeyframe; }
    CParamUInt16& getKeyframeCountParam() { return mKeyframeCount; }
    const CParamUInt16& getKeyframeCountParam() const { return mKeyframeCount; }

private:
    std::atomic<float> mCursor{0.0f};
    std::vector<Keyframe> mKeyframes;
    CParamUInt16 mCurrentKeyframe;
    CParamUInt16 mKeyframeCount;
};
