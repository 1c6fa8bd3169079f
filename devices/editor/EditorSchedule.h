// The edit controller's command schedule: every switcher change a packet
// asks for becomes a scheduled command, appended on the link's task and
// carried out in order by the interpreter's own "EditorCmd" thread, so that
// the line stays answered while an E-MEM recall waits for the master.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CEditorInterpreter;
class CEMemLevelBase;
class CpiData;
class ObjMapBase;

class CEditorScheduledCmd {
public:
    explicit CEditorScheduledCmd(CEditorInterpreter& owner) : mOwner(owner) {}
    virtual ~CEditorScheduledCmd() = default;
    // True: finished, removed and destroyed; false: kept for the next pass.
    virtual bool execute() = 0;

    CEditorInterpreter& mOwner;
    // Passes to wait before the first execution.
    int32_t mDelay = 0;
    CEditorScheduledCmd* mPrev = nullptr;
    CEditorScheduledCmd* mNext = nullptr;
};

// A panel data object for the suite's hub; destroying the command destroys
// the object.
class CEditorDataCmd : public CEditorScheduledCmd {
public:
    CEditorDataCmd(CEditorInterpreter& owner, std::unique_ptr<CpiData> data);
    ~CEditorDataCmd() override;
    // A held object (its dispatch delay above 0) is counted down and kept;
    // otherwise sent through the hub, finished whatever it did.
    bool execute() override;
    CpiData& getData() { return *mData; }

private:
    std::unique_ptr<CpiData> mData;
};

struct CEditorRecallArgs {
    uint8_t mRegister = 0;
    uint8_t mSequence = 0;
    uint8_t mEffectsDissolve = 0;
    uint8_t mAutoRun = 0;
};

struct CEditorLearnArgs {
    uint8_t mRegister = 0;
    uint8_t mEffectsDissolve = 0;
    float mRate = 0.0f;
};

// Recalls and learns run under the master E-MEM's command mutex, on the
// master's own level or on the interpreter's.
class CEditorMasterRecallCmd : public CEditorScheduledCmd {
public:
    CEditorMasterRecallCmd(CEditorInterpreter& owner, const CEditorRecallArgs& args)
        : CEditorScheduledCmd(owner), mArgs(args) {}
    bool execute() override;
    CEditorRecallArgs mArgs;
};

class CEditorLevelRecallCmd : public CEditorMasterRecallCmd {
public:
    using CEditorMasterRecallCmd::CEditorMasterRecallCmd;
    bool execute() override;
};

class CEditorMasterLearnCmd : public CEditorScheduledCmd {
public:
    CEditorMasterLearnCmd(CEditorInterpreter& owner, const CEditorLearnArgs& args)
        : CEditorScheduledCmd(owner), mArgs(args) {}
    bool execute() override;
    CEditorLearnArgs mArgs;
};

class CEditorLevelLearnCmd : public CEditorMasterLearnCmd {
public:
    using CEditorMasterLearnCmd::CEditorMasterLearnCmd;
    bool execute() override;
};

// The "EditorCmd" thread: one pass over the schedule at each wake.
class CEditorCmdTask : public CThread {
public:
    // The wake event: manual reset, named "EditorCmd" plus the suite text.
    CEditorCmdTask(CEditorInterpreter& owner, const char* eventName);
    // Stops and joins the thread.
    ~CEditorCmdTask() override;
    void run() override;
    void signal() { mWake.set(); }
    // Ends the thread after the command in hand; joined. Never killed: a
    // command may hold the master's command mutex.
    void stop();

private:
    CEditorInterpreter& mOwner;
    CEvent mWake;
    std::atomic<bool> mStop{false};
};
