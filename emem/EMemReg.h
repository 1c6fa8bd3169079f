// E-MEM register references and the records through which the E-MEM tells
// register parameters which register it is learning, recalling, saving or
// loading.
#pragma once

#include <cstdint>
#include <vector>

// Register numbers: 0-999 user registers, then the special registers.
constexpr uint16_t kRegUserDefault = 1000;
constexpr uint16_t kRegWorkingBuffer = 1001;
constexpr uint16_t kRegKeyframeClipboard = 1002;
constexpr uint16_t kRegScratch = 1003;
constexpr uint16_t kRegNone = 1023;
// Registers that hold values: 0 to 1003.
constexpr uint16_t kRegCount = 1004;

// A register and one of its pages (keyframes).
struct CEMemReg {
    uint16_t mRegister = kRegNone;
    uint16_t mPage = 0;

    bool isNone() const { return mRegister == kRegNone; }
    // Whether the register holds values (0 to 1003).
    bool holdsValues() const { return mRegister < kRegCount; }
};

// The special register references, page 0 each.
extern const CEMemReg gEMemRegUserDefault;
extern const CEMemReg gEMemRegWorkingBuffer;
extern const CEMemReg gEMemRegWorkingBuffer2;  // names 1001 too
extern const CEMemReg gEMemRegKfClipboard;
extern const CEMemReg gEMemRegScratch;
extern const CEMemReg gEMemRegNone;

// Which register is being saved, loaded or copied. The keyframe number is
// 1 for the first keyframe and whenever a register has no keyframes. The
// live flag (only the streaming record sets it) makes the value operations
// act on current values instead.
struct CRegisterTarget {
    uint16_t mRegister = kRegNone;
    uint16_t mPage = 0;
    uint16_t mThird = 0;
    uint16_t mKeyframe = 1;
    uint8_t mLive = 0;

    void set(uint16_t reg, uint16_t page, uint16_t third)
    {
        mRegister = reg;
        mPage = page;
        mThird = third;
    }
    CEMemReg getRegRef() const { return CEMemReg{mRegister, mPage}; }
    bool isLive() const { return mLive != 0; }
};

// The register XML savers and loaders read it; its live flag stays clear.
extern CRegisterTarget gRegisterTarget;

// A recall: the curve weights and mix factors of the current time in an
// effect, and the keyframes before (source) and after (target).
struct CEMemRecallRequest {
    float mWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float mMix[3] = {1.0f, 0.0f, 0.0f};
    bool mTransition = false;
    bool mCut1 = false;
    bool mCut2 = false;
    bool mLeave = false;
    CEMemReg mSource;
    CEMemReg mTarget;
};

// A learn into a register: of the current value, or of the working
// buffer's value.
struct CEMemLearnRequest {
    CEMemReg mRegister;
    bool mFromWorkingBuffer = false;
};

// The keyframes of a register, in order.
using CKeyframeRefList = std::vector<CEMemReg>;

// One keyframe of an interpolated float: the cubic's slopes at the
// keyframe and its value.
struct CKeyframeRecord {
    float mInTangent = 0.0f;
    float mOutTangent = 0.0f;
    float mValue = 0.0f;
};
static_assert(sizeof(CKeyframeRecord) == 12, "keyframe records are 12 bytes");

// One keyframe of a rotation: the slopes at the keyframe and its value,
// each the four components x, y, z, w of a quaternion.
struct CRotationRecord {
    float mInTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mOutTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mValue[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
