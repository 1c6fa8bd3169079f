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
    // The query a dispatch answers: false for every record.
    virtual bool query() const { return false; }
    // A record that the sublevels of a level with a start ID apply only in
    // a switching field.
    virtual bool waitsForSwitchingField() const { return false; }

private:
    eKind mKind;
};

// A recall of a register at an effect time, or a dissolve towards it.
class CEMemRecallOp : public CEMemLevelOp {
public:
    CEMemRecallOp() : CEMemLevelOp(kRecall) {}
    void reinit() { *this = CEMemRecallOp(); }
    CEMemReg mReg;
    bool mSwitch = false;
    bool mCut = false;
    float mTime = 0.0f;
    bool mRunning = false;
    bool mDissolveOn = false;
    float mDissolvePosition = 0.0f;
    bool mRepositioned = false;
    bool mMovedByOperator = false;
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
    void reinit() { *this = CEMemSeqRecallOp(); }
    bool waitsForSwitchingField() const override { return true; }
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
