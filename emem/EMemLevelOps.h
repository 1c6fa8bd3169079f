// A level's operation records: one per kind of level operation. A running
// command points the level's current operation at one and dispatches it to
// the enabled sublevels; the per-field tick posts one as the pending
// operation, which each sublevel applies in its field work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// The keyframe edits: the edit handler's values, carried to the sublevels'
// keyframe operations unchanged.
class CEMemKfInsertOp : public CEMemLevelOp {
public:
    CEMemKfInsertOp() : CEMemLevelOp(kKfInsert) {}
    CEMemReg mReg;
    uint32_t mValues[4] = {};
};

struct CEMemKfModifyValues {
    uint32_t mA = 0;
    uint32_t mB = 0;
    uint8_t mC = 0;
    uint8_t mD = 0;
    uint32_t mE = 0;
    uint8_t mF = 0;
    uint8_t mG = 0;
    uint32_t mH = 0;
};

class CEMemKfModifyOp : public CEMemLevelOp {
public:
    CEMemKfModifyOp() : CEMemLevelOp(kKfModify) {}
    CEMemReg mReg;
    CEMemKfModifyValues mValues;
};

class CEMemKfDeleteOp : public CEMemLevelOp {
public:
    CEMemKfDeleteOp() : CEMemLevelOp(kKfDelete) {}
    CEMemReg mReg;
    uint32_t mValues[2] = {};
};

// The keyframe-edit request of a clipboard run: the clipboard record keeps
// a copy of its own.
class CEMemKeyframeEditRequest {
public:
    virtual ~CEMemKeyframeEditRequest() = default;
    virtual std::unique_ptr<CEMemKeyframeEditRequest> clone() const = 0;
    // The run shows the edited register in the next field.
    virtual bool postsRecall() const { return false; }
    CEMemReg mReg;
    // How many keyframes the timeline's listeners selected: with any, the
    // sublevels' clipboard operations do no keyframe work.
    size_t mSelected = 0;
};

class CEMemKfClipboardOp : public CEMemLevelOp {
public:
    CEMemKfClipboardOp() : CEMemLevelOp(kKfClipboard) {}
    CEMemReg mReg;
    // Owned by the level for the run.
    CEMemKeyframeEditRequest* mRequest = nullptr;
    uint32_t mValues[4] = {};
    uint8_t mFlag = 0;
};

// The records a level keeps.
struct CEMemLevelOpRecords {
    CEMemRecallOp mRecall;
    CEMemLearnOp mLearn;
    CEMemSeqRecallOp mSeqRecall;
    CEMemRegOp mRegister{CEMemLevelOp::kRegister};
    CEMemRegOp mPlain{CEMemLevelOp::kPlain};
    CEMemClearWBOp mClearWB;
    CEMemKfInsertOp mKfInsert;
    CEMemKfModifyOp mKfModify;
    CEMemKfDeleteOp mKfDelete;
    CEMemKfClipboardOp mKfClipboard;
    CEMemRegOp mValue{CEMemLevelOp::kValue};
};
