// E-MEM register references and the records through which the E-MEM tells
// register parameters which register it is learning, recalling, saving or
// loading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class CEMemPageStore;
class CEMemSublevel;
class CRegParamHook;
class CKfPageJobs;

// Register numbers: 0-999 user registers, then the special registers.
constexpr uint16_t kRegUserDefault = 1000;
constexpr uint16_t kRegWorkingBuffer = 1001;
constexpr uint16_t kRegKeyframeClipboard = 1002;
constexpr uint16_t kRegScratch = 1003;
constexpr uint16_t kRegNone = 1023;
// Registers that hold values: 0 to 1003.
constexpr uint16_t kRegCount = 1004;

// A register and one of its pages (keyframes). Making a reference keeps
// 0-1003 and 1023 (none); any other number becomes 999, so that a number
// from a panel or a file never indexes past the registers.
struct CEMemReg {
    uint16_t mRegister = kRegNone;
    uint16_t mPage = 0;

    constexpr CEMemReg() = default;
    constexpr CEMemReg(uint32_t reg, uint32_t page)
        : mRegister(reg < kRegCount || reg == kRegNone ? static_cast<uint16_t>(reg) : uint16_t(999)),
          mPage(static_cast<uint16_t>(page))
    {
    }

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

// The next user register after number (held as u32): number + 1, none
// (1023) once that reaches 1000.
inline uint32_t nextUserRegister(uint32_t& number)
{
    number = number + 1 >= kRegUserDefault ? kRegNone : number + 1;
    return number;
}

// A fixed set of N bits, all set when new (an empty-bits set: a register
// whose bit is set holds no data of its sublevel).
template <size_t N>
class CBitset {
public:
    CBitset()
    {
        for (size_t w = 0; w < kWords; ++w) {
            mWords[w] = ~uint32_t(0);
        }
        if (N % 32 != 0) {
            mWords[kWords - 1] = (uint32_t(1) << (N % 32)) - 1;
        }
    }
    bool test(size_t position) const
    {
        check(position);
        return (mWords[position / 32] >> (position % 32) & 1u) != 0;
    }
    void set(size_t position, bool value)
    {
        check(position);
        const uint32_t bit = uint32_t(1) << (position % 32);
        mWords[position / 32] = value ? mWords[position / 32] | bit : mWords[position / 32] & ~bit;
    }
    // Every word := the pattern (all ones sets all, 0 clears all); no bit
    // beyond position N - 1 is ever set.
    void fill(uint32_t pattern)
    {
        for (size_t w = kWords; w-- > 0;) {
            mWords[w] = pattern;
        }
        if (pattern != 0 && N % 32 != 0) {
            mWords[kWords - 1] &= (uint32_t(1) << (N % 32)) - 1;
        }
    }
    uint32_t getWord(size_t index) const { return index < kWords ? mWords[index] : 0; }
    // Keeps only the bits the other set has as well.
    void andWith(const CBitset& other)
    {
        for (size_t w = 0; w < kWords; ++w) {
            mWords[w] &= other.mWords[w];
        }
    }
    static constexpr size_t size() { return N; }

private:
    static constexpr size_t kWords = (N + 31) / 32;
    static void check(size_t position)
    {
        if (position >= N) {
            throw std::out_of_range("invalid CBitset<N> position");
        }
    }
    uint32_t mWords[kWords];
};

// Which register is being saved, loaded or copied. The keyframe number is
// 1 for the first keyframe and whenever a register has no keyframes. The
// live flag (only the streaming record sets it) makes the value operations
// act on current values instead. Mode 1 names the register; in any other
// mode the parameters that keep one value per register (the level
// templates, the self-stored families) write and read nothing and count as
// default. The third word is the copy/swap feature number of a stream.
struct CRegisterTarget {
    uint16_t mRegister = kRegNone;
    uint16_t mPage = 0;
    uint16_t mThird = 0;
    uint16_t mKeyframe = 1;
    uint8_t mLive = 0;
    uint32_t mMode = 1;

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
// One per thread: the file passes and both suites' copy/swap passes run on
// threads of their own, each filling its record for the whole pass.
extern thread_local CRegisterTarget gRegisterTarget;

// A recall: the per-field interpolation record of an effect, which a
// sublevel hands to all its register parameters. mWeights: h00, h10, h01,
// h11 (cubic Hermite weights of the from value and tangent, the to value
// and tangent); mMix: the dissolve factors a, b, c (value := a * value +
// (c - b) * B moves a value made with the previous weights to the new ones
// without knowing where it started); mTransition: mix towards B (a reset or
// a dissolve), else take or interpolate between the keyframes A and B;
// mCut1: the switch (kinds that cannot mix take B); mCut2: the cut (the
// mixing kinds take B at once); mLeave: skip (only the change marks are
// cleared); mSource/mTarget: A and B; mFraction: the fraction of the last
// weights; mValid: a keyframe pair was set; mEnd1/mEnd2: kept by the
// keyframe timeline across its search; mEffectTime: the request's time;
// mOptionA..mOptionE: how the program-output modes treat the recall of
// the backgrounds and the main ramp (they only read them).
struct CEMemRecallRequest {
    float mWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float mMix[3] = {1.0f, 0.0f, 0.0f};
    bool mTransition = false;
    bool mCut1 = false;
    bool mCut2 = false;
    bool mLeave = false;
    CEMemReg mSource;
    CEMemReg mTarget;
    float mFraction = 1.0f;
    bool mValid = false;
    bool mEnd1 = false;
    bool mEnd2 = false;
    float mEffectTime = 0.0f;
    bool mOptionA = false;
    bool mOptionB = false;
    bool mOptionC = false;
    bool mOptionD = false;
    bool mOptionE = false;
    // The time lies on a keyframe.
    bool mAtKeyframe = false;

    // A cut to the target: mix and switch set, the other flags clear.
    void reset(const CEMemReg& target, float fromWeight = 1.0f, float toWeight = 0.0f)
    {
        mTarget = target;
        mWeights[0] = fromWeight;
        mWeights[2] = toWeight;
        mTransition = true;
        mCut1 = true;
        mCut2 = false;
        mValid = false;
        mEnd1 = false;
        mEnd2 = false;
        mEffectTime = 0.0f;
    }
    void setKeyframes(const CEMemReg& from, const CEMemReg& to)
    {
        mSource = from;
        mTarget = to;
        mValid = true;
        mTransition = false;
        mCut1 = false;
        mCut2 = false;
        mEnd1 = false;
        mEnd2 = false;
    }
    // One field of a dissolve at position t (0 start, 1 end), from the
    // weights held: h00 = 2t^3 - 3t^2 + 1, h01 = 3t^2 - 2t^3,
    // a = h00 / h00', b = h00 * h01' / h00', c = h01. Once h00' is 0 (after
    // t = 1) there is nothing left to scale: a = b = 0, so that the value
    // stays exactly on B instead of turning into NaN.
    float dissolveStep(float t)
    {
        const float p0 = mWeights[0];
        const float p1 = mWeights[2];
        const float e = 2.0f * t * t * t - 3.0f * t * t;
        mWeights[0] = e + 1.0f;
        mWeights[2] = -e;
        if (p0 != 0.0f) {
            mMix[0] = mWeights[0] / p0;
            mMix[1] = mWeights[0] * p1 / p0;
        } else {
            mMix[0] = 0.0f;
            mMix[1] = 0.0f;
        }
        mMix[2] = mWeights[2];
        mFraction = t;
        return t;
    }
    // The cubic Hermite basis at u.
    void keyframeWeights(float u)
    {
        const float e = (2.0f * u - 3.0f) * u * u;
        mWeights[0] = e + 1.0f;
        mWeights[1] = (u - 1.0f) * (u - 1.0f) * u;
        mWeights[2] = -e;
        mWeights[3] = (u - 1.0f) * u * u;
        mFraction = u;
    }
};

// A register operation (what a sublevel, a level or the keyframe timeline
// hands to learnRegister), by code: 1 attach, 2 reset the working buffer,
// 3 store, 4 store if set, 5 copy to the keyframe clipboard, 6 clear,
// 7 loaded from file, 8 acknowledge. Any other code changes nothing.
struct CEMemLearnRequest {
    enum eCode : uint32_t {
        kAttach = 1,
        kResetWorkingBuffer = 2,
        kStore = 3,
        kStoreIfSet = 4,
        kCopy = 5,
        kClear = 6,
        kLoaded = 7,
        kAcknowledge = 8,
    };

    // What takes the hooks of the parameters that a copy (code 5) reaches.
    class CCopyTarget {
    public:
        virtual ~CCopyTarget() = default;
        virtual void addHook(CRegParamHook& hook) = 0;
    };

    CEMemLearnRequest(uint32_t code, const CEMemReg& reg, bool flag, const CEMemReg& reg2)
        : mCode(code), mFlag(flag ? 1 : 0), mRegister(reg), mRegister2(reg2), mFlagCopy(flag ? 1 : 0)
    {
        mStoreArg.mStore = nullptr;
    }
    // A learn: a store that counts the target as empty, so that every
    // parameter takes the value.
    static CEMemLearnRequest learn(const CEMemReg& reg, bool fromWorkingBuffer)
    {
        CEMemLearnRequest request(kStore, reg, false, gEMemRegNone);
        request.mFromWorkingBuffer = fromWorkingBuffer;
        request.mWasEmpty = 1;
        return request;
    }

    uint32_t mCode;
    // Save the register's value into 1000 before changing it.
    uint8_t mKeepUndo = 0;
    uint32_t mWord0 = 0;
    // The neighbour registers and adjust values below are filled in.
    uint8_t mAdjustValid = 0;
    uint8_t mZero = 0;
    uint8_t mFlag;
    // Store register 1001's value instead of the current value.
    bool mFromWorkingBuffer = false;
    uint8_t mStoreIfSet = 0;
    // Code 4: every keyframe of the register instead of latch-and-store.
    uint8_t mAltUpdate = 0;
    // Code 4 for every keyframe: the interpolated floats take the value
    // itself instead of moving by the change since the latch.
    uint8_t mAbsolute = 0;
    // Code 4: the interpolated floats recompute the tangents over the
    // keyframe list (mParams) instead of around the register.
    uint8_t mListTangents = 0;
    // The request includes the levels' own settings (names, comments,
    // sequence and dissolve settings): the level templates learn on code 3.
    uint8_t mLevelSettings = 0;
    uint8_t mFirstKeyframe = 0;
    // The target register held no data (a learn always): the level
    // templates store on code 3 only then.
    uint8_t mWasEmpty = 0;
    uint8_t mGroupState = 0;
    uint8_t mBatch = 0;
    // The master also learns its register's name and comment.
    uint8_t mAll = 0;
    CEMemReg mPrev2{0, 0};
    CEMemReg mPrev{0, 0};
    float mPrevIn = 0.0f;
    float mPrevOut = 0.0f;
    CEMemReg mRegister;
    float mRegIn = 0.0f;
    float mRegOut = 0.0f;
    // Where the timeline put an added keyframe: 3 the only one, 1 first,
    // 2 last, 0 between two.
    uint32_t mMode = 0;
    CEMemReg mRegister2;
    float mReg2In = 0.0f;
    float mReg2Out = 0.0f;
    uint32_t mCommandWord = 0;
    CEMemReg mNext2{0, 0};
    uint8_t mFlagCopy;
    // Code 7: the register's keyframes.
    std::vector<CEMemReg> mParams;
    CCopyTarget* mCopyTarget = nullptr;
    CEMemReg mCopyRegister{0, 0};
    // Code 1: the sublevel's register store; the level's store, store-if-set
    // and clear commands: the command's keyframe time.
    union {
        CEMemPageStore* mStore;
        float mTime;
    } mStoreArg;
    CEMemSublevel* mSublevel = nullptr;
    // Keyframe edits: copy the register's keyframes into 1000 first; leave
    // the edit list alone; a learn reaches every keyframe (and lists them).
    uint8_t mCopyToDefault = 0;
    uint8_t mNoEditList = 0;
    uint8_t mAllKfs = 0;
    uint8_t mAllKfsListed = 0;
    // A learn on a keyframe re-spaces all keyframes by it when not 0.
    float mDuration = 0.0f;
    // Code 5 of a keyframe clipboard command: the pages it added, which the
    // register parameters complete (null when none), and the clipboard.
    CKfPageJobs* mPageJobs = nullptr;
    CEMemReg mClipboardReg{kRegNone, 0};
    // A learn made on behalf of another (secondary) learn: the external
    // devices leave it alone. The device-learn flag asks the peripheral
    // devices to learn their own memories too: the sublevels set it on the
    // learns of an operator's learn command (CDeviceLearnScope).
    uint8_t mSecondary = 0;
    uint8_t mDeviceLearn = 0;
};

// Held on the thread of an operator's learn command (a panel's learn event
// at a level or at the master) while the command runs: the sublevels' learn
// records it makes carry the device-learn flag. Learns the E-MEM makes on
// its own (keyframe edits, stores, group records) carry none.
class CDeviceLearnScope {
public:
    CDeviceLearnScope() { ++depth(); }
    ~CDeviceLearnScope() { --depth(); }
    CDeviceLearnScope(const CDeviceLearnScope&) = delete;
    CDeviceLearnScope& operator=(const CDeviceLearnScope&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth()
    {
        static thread_local int sDepth = 0;
        return sDepth;
    }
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
