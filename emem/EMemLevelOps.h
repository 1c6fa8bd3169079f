// A level's operation records: one per kind of level operation. A running
// command points the level's current operation at one and dispatches it to
// the enabled sublevels; the per-field tick posts one as the pending
// operation, which each sublevel applies in its field work.
#pragma once

#include <cstdint>

#include "emem/EMemReg.h"

class CEMemLevelOp {
public:
    enum eKind : uint8_t {
        kRecall,
        kLearn,
        kSeqRecall,
        kRegister,
        kPlain,
        kClearWB,
        kKfInsert,
        kKfModify,
        kKfDelete,
        kKfClipboard,
        kValue,
    };
    explicit CEMemLevelOp(eKind kind) : mKind(kind) {}
    virtual ~CEMemLevelOp() = default;
    eKind getKind() const { return mKind; }

private:
    eKind mKind;
};

class CEMemRecallOp : public CEMemLevelOp {
public:
    CEMemRecallOp() : CEMemLevelOp(kRecall) {}
    CEMemReg mReg;
    float mTime = 0.0f;
    uint32_t mFlags = 0;
    bool mDissolveOn = false;
    bool mSecondFlag = false;
    uint32_t mCount = 0;
};

class CEMemLearnOp : public CEMemLevelOp {
public:
    CEMemLearnOp() : CEMemLevelOp(kLearn) {}
    CEMemReg mReg;
    bool mWithDissolve = false;
};

class CEMemSeqRecallOp : public CEMemLevelOp {
public:
    CEMemSeqRecallOp() : CEMemLevelOp(kSeqRecall) {}
    CEMemReg mReg;
    bool mDissolveOn = false;
};

class CEMemClearWBOp : public CEMemLevelOp {
public:
    CEMemClearWBOp() : CEMemLevelOp(kClearWB) {}
    int mMode = 0;
};

// The records of a register reference (and for the keyframe edits one
// value), and the one of a value alone.
class CEMemRegOp : public CEMemLevelOp {
public:
    explicit CEMemRegOp(eKind kind = kRegister) : CEMemLevelOp(kind) {}
    CEMemReg mReg;
    uint32_t mValue = 0;
};

// The records a level keeps.
struct CEMemLevelOpRecords {
    CEMemRecallOp mRecall;
    CEMemLearnOp mLearn;
    CEMemSeqRecallOp mSeqRecall;
    CEMemRegOp mRegister{CEMemLevelOp::kRegister};
    CEMemRegOp mPlain{CEMemLevelOp::kPlain};
    CEMemClearWBOp mClearWB;
    CEMemRegOp mKfInsert{CEMemLevelOp::kKfInsert};
    CEMemRegOp mKfModify{CEMemLevelOp::kKfModify};
    CEMemRegOp mKfDelete{CEMemLevelOp::kKfDelete};
    CEMemRegOp mKfClipboard{CEMemLevelOp::kKfClipboard};
    CEMemRegOp mValue{CEMemLevelOp::kValue};
};
