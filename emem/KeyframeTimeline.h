// The keyframes of a sublevel's registers: per register 0 to 1003 a list of
// keyframes in time order, each with its own page of the register in the
// sublevel's register store, and the register that the edit operations
// work on (the selected register).
//
// This is the timeline as far as the sublevels use it: keyframes are
// added, changed, found, listed, copied and removed, and the interpolation
// record of a time is filled from them. The edit list, the keyframe trees'
// consistency checks and the clipboard commands come with the level's
// timelines.
#pragma once

#include <cstdint>
#include <vector>

#include "emem/EMemReg.h"
#include "frame/runtime/SyncObjects.h"

class CEMemPageStore;
class CEMemSublevel;

struct CKeyframe {
    float mTime = 0.0f;
    // The time divided by the level's forced duration scaler.
    float mUnscaledTime = 0.0f;
    bool mPause = false;
    // The keyframe's own page of its register.
    uint16_t mPage = 0;
};

class CKeyframeTimeline {
public:
    static constexpr size_t kMaxKeyframes = 128;
    // The latest keyframe time in seconds: its count of fields fits 32 bits
    // at the highest field rate, 60 a second.
    static constexpr double kLatestTime = 2147483647.0 / 60.0;

    explicit CKeyframeTimeline(CEMemSublevel* sublevel);

    void clearRegister(const CEMemReg& reg);
    // Adds a keyframe to the op's register at the time (unscaled: time /
    // scaler, the time itself for a scaler of 0), later keyframes moved by a
    // non-zero shift: 0, or -1 beyond 128 keyframes, at a time (whole
    // milliseconds) that holds one already ("Attempted to add a keyframe
    // where one already exists!") or for a register outside 0-1003. Sets the
    // op's insertion mode, its neighbour registers and adjust values.
    int addKeyframe(CEMemLearnRequest& op, float time, uint32_t mode, float shift, float last, float scaler = 1.0f);
    // Fills the op's neighbour registers and adjust values for the keyframe
    // at the time and sets its adjust flag; false when there is none.
    bool fillNeighbours(CEMemLearnRequest& op, float time) const;
    // Deletes the keyframe of the op's register at the time: 0, or -1 when
    // there is none.
    int deleteKeyframeAt(CEMemLearnRequest& op, float time);
    // The keyframe of the op's register at the time takes the op's pause
    // mode (2): 0, or -1 when there is none.
    int modifyKeyframe(CEMemLearnRequest& op, float time, uint32_t mode);
    // A clipboard command: none is carried out yet (0, nothing changed).
    int clipboardOperation(uint32_t) { return 0; }
    void selectRegister(const CEMemReg& reg);
    CEMemReg getSelectedRegister() const;
    // {register, page} of the selected register's first keyframe; {0, 0}
    // when it has none.
    CEMemReg getCurrentKeyframeRegister() const;
    CEMemReg getKeyframeRegister(uint16_t reg, const CKeyframe& keyframe) const
    {
        return CEMemReg{reg, keyframe.mPage};
    }
    // Keyframe number (1 ... n) of the register; false when there is none.
    bool findKeyframe(const CEMemReg& reg, uint32_t number, CKeyframe& out) const;
    // Every keyframe of the selected register at or after the time (whole
    // milliseconds) moves by delta; unscaled times follow a non-zero scaler.
    void shiftKeyframes(float time, float delta, float scaler);
    // -1 without a keyframe in the selected register.
    int moveCurrentKeyframe(float time, bool relative, float scaler);
    void copyRegister(const CEMemReg& from, const CEMemReg& to);
    // -1 for a register outside 0-1003.
    int keyframeCount(const CEMemReg& reg) const;
    bool isEmpty() const;
    bool isRegisterEmpty(const CEMemReg& reg) const;
    // Appends the register's keyframe references, in time order.
    void listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const;
    // The from- and to-keyframes of the selected register around the
    // request's effect time, the fraction and the four Hermite weights; the
    // no-keyframes flag (both references the register) when it has none.
    void getInterpolation(CEMemRecallRequest& request) const;

    CEMemSublevel* getSublevel() const { return mSublevel; }
    // The millisecond key; saturates, NaN counts as 0.
    static int64_t wholeMs(float time);

    CKeyframeTimeline(const CKeyframeTimeline&) = delete;
    CKeyframeTimeline& operator=(const CKeyframeTimeline&) = delete;

private:
    using List = std::vector<CKeyframe>;
    List* listOf(const CEMemReg& reg);
    const List* listOf(const CEMemReg& reg) const;
    // The sublevel's page store (none without a sublevel).
    CEMemPageStore* store() const;
    void fillNeighboursOf(const List& list, size_t index, uint16_t reg, CEMemLearnRequest& op) const;

    CEMemSublevel* mSublevel;
    mutable CMutex mMutex;
    std::vector<List> mRegisters;
    CEMemReg mSelected{0, 0};
};
