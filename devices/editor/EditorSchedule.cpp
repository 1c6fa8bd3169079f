/*
 * Carries out queued switcher changes on a thread of its own. Each wake of the task runs one pass
 * over the interpreter's due commands, where a command's execute() either finishes it or keeps it
 * for a later pass. Recalls and learns go through two shared helpers, which hold the master's
 * command mutex around the call and take the E-MEM level to act on as an argument.
 */
#include "devices/editor/EditorSchedule.h"

#include "devices/editor/EditorInterpreter.h"
#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/PIData.h"

namespace {

CEMemLevelBase* masterLevel(CEditorInterpreter& owner) {
    CFrFeatureMasterEMem* master = owner.getMasterEMem();
    return master ? &master->getMasterLevel() : nullptr;
}

// Without a master or a level the command is dropped, not retried: its execute() returns true
// either way.
void recallOn(CEditorInterpreter& owner, CEMemLevelBase* level, const CEditorRecallArgs& a) {
    CFrFeatureMasterEMem* master = owner.getMasterEMem();
    if (!master || !level) return;
    CSyncGuard guard(master->getCmdMutex(), INFINITE);
    level->recall(CEMemReg(a.mRegister, 0), a.mSequence != 0, a.mEffectsDissolve != 0, a.mAutoRun != 0, 0);
}

void learnOn(CEditorInterpreter& owner, CEMemLevelBase* level, const CEditorLearnArgs& a) {
    CFrFeatureMasterEMem* master = owner.getMasterEMem();
    if (!master || !level) return;
    CSyncGuard guard(master->getCmdMutex(), INFINITE);
    float rate = a.mRate;
    level->learn(CEMemReg(a.mRegister, 0), a.mEffectsDissolve != 0, rate, false, false, 0);
}

}  // namespace

CEditorDataCmd::CEditorDataCmd(CEditorInterpreter& owner, std::unique_ptr<CpiData> data)
    : CEditorScheduledCmd(owner), mData(std::move(data)) {}

// Defined here because the header merely forward-declares CpiData, and unique_ptr needs the
// complete type to delete it.
CEditorDataCmd::~CEditorDataCmd() = default;

bool CEditorDataCmd::execute() {
    if (!mData) return true;
    return mData->dispatchAfterDelay(mOwner.getHub()) <= 0;
}

bool CEditorMasterRecallCmd::execute() {
    recallOn(mOwner, masterLevel(mOwner), mArgs);
    return true;
}

bool CEditorLevelRecallCmd::execute() {
    recallOn(mOwner, &mOwner, mArgs);
    return true;
}

bool CEditorMasterLearnCmd::execute() {
    learnOn(mOwner, masterLevel(mOwner), mArgs);
    return true;
}

bool CEditorLevelLearnCmd::execute() {
    learnOn(mOwner, &mOwner, mArgs);
    return true;
}

CEditorCmdTask::CEditorCmdTask(CEditorInterpreter& owner, const char* eventName)
    : CThread("EditorCmd", 0, 0, 100000), mOwner(owner), mWake(eventName) {
    mWake.create(true, false);
}

CEditorCmdTask::~CEditorCmdTask() { stop(); }

void CEditorCmdTask::run() {
    while (!mStop.load()) {
        mWake.wait(INFINITE);
        if (mStop.load()) break;
        // Cleared before the pass, not after it: a signal that arrives while commands run then
        // leaves the event set and brings another pass instead of being lost.
        mWake.reset();
        mOwner.runDueCommands();
    }
}

void CEditorCmdTask::stop() {
    // Set before the event, so that the woken thread finds the flag and leaves without another
    // pass.
    mStop = true;
    // The event is named: another interpreter of the suite (a second tree
    // in one process) may reset it before this thread wakes, so it is set
    // again until the thread has ended.
    do {
        mWake.set();
    } while (!waitUntilEnded(10));
}
