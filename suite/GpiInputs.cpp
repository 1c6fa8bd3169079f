/*
 * Queues masks of fired inputs and carries them out on a separate thread. queueGPIInCmds stores a
 * mask under the mutex, counts it and wakes CGPIInCmdTask, whose run calls back into
 * processGPIInCmds to take masks out and call doAction on the input of each set bit. The two sides
 * share the queue, its atomic count and the hold flag. The thread starts after the inputs are
 * built and must have ended before they are destroyed.
 */
#include "suite/GpiInputs.h"

#include <cstdio>
#include <new>
#include <string>

#include "nv/NVParamXml.h"

uint32_t CGpiInputs::sFailInputs = 0;
bool CGpiInputs::sFailMutex = false;

namespace {

// Longer than an input's recall deadline: an action under way ends first.
constexpr DWORD kStopDeadlineMs = CGPIInput::kRecallDeadlineMs + 5000;

// Labels run from 1 to 16: an identifier whose low four bits are 0 gives 1, and 0xF gives 16.
uint32_t suiteLabelOf(const CDeviceID& did) { return (did.getIDValue() & 0xFu) + 1; }

std::string labelled(const char* base, uint32_t label) { return base + std::to_string(label); }

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

// ---- the command thread ----

CGPIInCmdTask::CGPIInCmdTask(CGpiInputs& owner, uint32_t suiteLabel)
    : CThread(kTaskNames[kTaskGPIInCmd], 0, 0, kThreadStackSize),
      mOwner(owner),
      // Objects of one name are one object: a set of the same suite in
      // another tree, sharing the event, would reset it and take a stop's or
      // a firing's wake-up.
      mWakeEvent(perInstanceName(labelled("GPIInCmd", suiteLabel).append("_").c_str()).c_str()) {
    mWakeEvent.create(true, false);
}

CGPIInCmdTask::~CGPIInCmdTask() { stop(); }

void CGPIInCmdTask::run() {
    while (!mStopping.load(std::memory_order_acquire)) {
        mWakeEvent.wait(INFINITE);
        // stop() stores its flag before it sets the event, so even if this reset clears stop's
        // signal, the check below sees the flag and the thread does not wait again.
        mWakeEvent.reset();
        if (mStopping.load(std::memory_order_acquire)) break;
        mOwner.processGPIInCmds();
    }
}

bool CGPIInCmdTask::stop() {
    mStopping.store(true, std::memory_order_release);
    mWakeEvent.set();
    // A thread that is not running needs no join, so the destructor may call this again after
    // stopCommands.
    if (!isRunning() || joinOrReport(kStopDeadlineMs)) return true;
    // Still in an action past its deadline: ended at its next wait point,
    // since the thread uses the set.
    killAndWait();
    return false;
}

// ---- the set ----

CGpiInputs::CGpiInputs(CFrFeatureMasterEMem* master, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                       ResourceMgr* resourceMgr, ObjMap& objMap, int16_t surface)
    : CFrFeatureXmlBase(did, "GpiInputs", ""),
      mMutex(false, perInstanceName(labelled("GPIInCmdMutex", suiteLabelOf(did)).append("_").c_str()).c_str()),
      mHasMutex(mMutex.getHandle() != nullptr && !sFailMutex) {
    // Only made here and started at the end of the constructor, because the drain walks mInputs.
    mTask.reset(new (std::nothrow) CGPIInCmdTask(*this, suiteLabelOf(did)));
    mName = "CGPIInputs";
    if (!mHasMutex) say("CGpiInputs::CGpiInputs(): cannot create cmd mutex!");
    for (int i = 0; i < kNumInputs; ++i) {
        if (!(sFailInputs & (1u << i)))
            mInputs[i].reset(new (std::nothrow) CGPIInput(master, macroMgr, CDeviceID(CGPIInput::inputID(uint32_t(i))),
                                                          resourceMgr, objMap, surface));
        if (!mInputs[i]) {
            say("ERROR: failed to init mpGPIInputs in SuiteProfile!");
            continue;
        }
        mInputs[i]->setIDText(std::to_string(i));
    }
    if (mTask) mTask->start();
}

CGpiInputs::~CGpiInputs() {
    stopCommands();
    mTask.reset();
    for (auto& input : mInputs) input.reset();
}

void CGpiInputs::queueGPIInCmds(uint32_t mask) {
    if (!mHasMutex) {
        say("CGpiInputs::queueGPIInCmds() no cmd mutex: dropped");
        return;
    }
    // The first look at the count turns a full queue away without taking the mutex; push decides
    // again under it, since another caller may have filled the last place meanwhile.
    if (mCount.load(std::memory_order_acquire) < kMaxCommands) {
        CSyncGuard guard(mMutex, INFINITE);
        if (mCommands.push(mask)) {
            // Counted while the mutex is still held, so the drain cannot pop this mask and lower
            // the count before it was raised.
            mCount.fetch_add(1, std::memory_order_acq_rel);
            if (mTask) mTask->wake();
            return;
        }
    }
    say("CGpiInputs::queueGPIInCmds() queue is full)!");
}

void CGpiInputs::processGPIInCmds() {
    // The hold is tested before each mask, so a hold set during an action lets the rest of that
    // mask finish.
    while (!mHeld.load(std::memory_order_acquire) && mCount.load(std::memory_order_acquire) != 0) {
        uint32_t mask = 0;
        {
            CSyncGuard guard(mMutex, INFINITE);
            if (!mCommands.pop(mask)) return;
            mCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        // Bit i stands for input i: mask 0x5 fires input 0, then input 2. Bits of empty slots are
        // passed over.
        for (int i = 0; mask != 0 && i < kNumInputs; ++i)
            if ((mask >> i & 1u) && mInputs[i]) mInputs[i]->doAction();
    }
}

bool CGpiInputs::stopCommands() { return !mTask || mTask->stop(); }

bool CGpiInputs::commandTaskRunning() const { return mTask && mTask->isRunning(); }

int CGpiInputs::getQueuedCount() { return mCount.load(std::memory_order_acquire); }

void CGpiInputs::setSender(CMsgDeliveryIface* sender) {
    for (auto& input : mInputs)
        if (input) input->setSender(sender);
}

void CGpiInputs::holdCommands(bool hold) {
    mHeld.store(hold, std::memory_order_release);
    // A wake that came during the hold has already been reset, so without this one the waiting
    // masks would stay until the next firing.
    if (!hold && mTask) mTask->wake();
}

void CGpiInputs::writeXml(CNVXmlNodeRef element) {
    for (auto& input : mInputs)
        if (input) xmlBeginObject(element, *input);
}

void CGpiInputs::readXml(CNVXmlNodeRef element) {
    for (auto& input : mInputs)
        if (input) xmlFindObject(element, *input);
}
