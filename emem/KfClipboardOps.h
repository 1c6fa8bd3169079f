// The keyframe clipboard commands of a sublevel's timeline: copy and cut
// place one keyframe at time 0 in register 1002 holding the working
// buffer's values; paste inserts every clipboard keyframe into the edited
// register at the cursor. Each hands its code-5 record to the sublevel's
// owner with the page jobs through which the owner's register parameters
// complete the pages that were added; the jobs go when the owner returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emem/EMemReg.h"

class CKeyframeTimeline;
class CRegParamHook;

// The pages a clipboard command added, run with each register parameter's
// hook.
class CKfPageJobs {
public:
    virtual ~CKfPageJobs() = default;
    virtual void run(CRegParamHook& handler) = 0;
    virtual void discard() = 0;
};

// Copy and cut: the clipboard page to capture from the current values.
class CKfSinglePageJob : public CKfPageJobs {
public:
    explicit CKfSinglePageJob(const CEMemReg& page) : mPage(page) {}
    void run(CRegParamHook& handler) override;
    void discard() override {}
    const CEMemReg& getPage() const { return mPage; }

private:
    CEMemReg mPage;
};

// Paste: each new page of the edited register takes the values of the
// clipboard keyframe it came from, in the order of the paste.
class CKfPasteJobs : public CKfPageJobs {
public:
    struct CJob {
        CEMemReg mPage;
        CEMemReg mClipboard;
    };
    void run(CRegParamHook& handler) override;
    void discard() override { mJobs.clear(); }
    void append(const CEMemReg& page, const CEMemReg& clipboard) { mJobs.push_back(CJob{page, clipboard}); }
    const std::vector<CJob>& getJobs() const { return mJobs; }

private:
    std::vector<CJob> mJobs;
};

class CKfClipboardOp {
public:
    virtual ~CKfClipboardOp() = default;
    virtual std::unique_ptr<CKfClipboardOp> clone() const = 0;
    // 0 done, -1 failed on this timeline. With map elements the keyframe
    // work is skipped.
    virtual int execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements,
                        uint32_t) = 0;
    virtual bool modifiesRegister() const = 0;
    const CEMemLearnRequest& getRecord() const { return mRecord; }

protected:
    CKfClipboardOp(const CEMemReg& edited, const CEMemReg& clipboard);
    // A copy of the record; the jobs belong to one execute.
    CKfClipboardOp(const CKfClipboardOp& other) : mRecord(other.mRecord) { mRecord.mPageJobs = nullptr; }
    CKfClipboardOp& operator=(const CKfClipboardOp&) = delete;
    // Hands the record to the owner, whose register parameters run the
    // jobs; then the jobs go.
    void handOver(CKeyframeTimeline& timeline);
    // Copy and cut: the clipboard keyframe at time 0 with the pause at the
    // cursor, its page and its job. 0, or -1 with nothing left behind.
    int captureClipboard(CKeyframeTimeline& timeline, float time);
    void dropJobs();

    CEMemLearnRequest mRecord;
    std::unique_ptr<CKfPageJobs> mJobs;
};

class CKfCopyOp : public CKfClipboardOp {
public:
    CKfCopyOp(const CEMemReg& edited, const CEMemReg& clipboard) : CKfClipboardOp(edited, clipboard) {}
    std::unique_ptr<CKfClipboardOp> clone() const override { return std::make_unique<CKfCopyOp>(*this); }
    int execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements, uint32_t) override;
    bool modifiesRegister() const override { return false; }
};

class CKfCutOp : public CKfClipboardOp {
public:
    CKfCutOp(const CEMemReg& edited, const CEMemReg& clipboard) : CKfClipboardOp(edited, clipboard) {}
    std::unique_ptr<CKfClipboardOp> clone() const override { return std::make_unique<CKfCutOp>(*this); }
    int execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements, uint32_t) override;
    bool modifiesRegister() const override { return true; }
};

class CKfPasteOp : public CKfClipboardOp {
public:
    CKfPasteOp(const CEMemReg& clipboard, const CEMemReg& edited) : CKfClipboardOp(edited, clipboard) {}
    std::unique_ptr<CKfClipboardOp> clone() const override { return std::make_unique<CKfPasteOp>(*this); }
    int execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements, uint32_t) override;
    bool modifiesRegister() const override { return true; }
};
