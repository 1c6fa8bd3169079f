// A suite's 32 GPI inputs and the "GPIInCmd" thread that carries out their
// firings, so that the field task which sees the edges never waits for an
// action.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "frame/runtime/FixedQueue.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "suite/GpiInput.h"

class CFrFeatureMacroMgr;
class CFrFeatureMasterEMem;
class CGpiInputs;
class CMsgDeliveryIface;
class ObjMap;
class ResourceMgr;

// Waits on its manual-reset wake event, resets it and drains its set's
// queue; the reset comes before the drain, so no firing is left waiting.
class CGPIInCmdTask : public CThread {
public:
    CGPIInCmdTask(CGpiInputs& owner, uint32_t suiteLabel);
    ~CGPIInCmdTask() override;
    void run() override;
    void wake() { mWakeEvent.set(); }
    // Ends the thread: its flag, the event, and a join with a deadline;
    // returns once the thread has ended. False when it did not end by
    // itself in time and was ended at its next wait point.
    bool stop();

private:
    CGpiInputs& mOwner;
    CEvent mWakeEvent;
    std::atomic<bool> mStopping{false};
};

class CGpiInputs : public CFrFeatureXmlBase {
public:
    static constexpr int kMaxCommands = 20;
    static constexpr int kNumInputs = 32;

    // did: the suite profile's own identifier, whose suite label names the
    // queue's mutex and the thread's event (each set's own, numbered).
    CGpiInputs(CFrFeatureMasterEMem* master, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
               ResourceMgr* resourceMgr, ObjMap& objMap, int16_t surface);
    ~CGpiInputs() override;
    CGpiInputs(const CGpiInputs&) = delete;
    CGpiInputs& operator=(const CGpiInputs&) = delete;

    // The field task's mask of inputs that fired: an in-place push under
    // the mutex and one event set. With 20 waiting it prints
    // "CGpiInputs::queueGPIInCmds() queue is full)!" and drops the mask;
    // without a mutex it says so and drops it rather than queue unguarded.
    void queueGPIInCmds(uint32_t mask);
    // The command thread's drain: masks in order, inputs ascending, the
    // mutex never held while an action runs.
    void processGPIInCmds();
    int getQueuedCount();
    // Ends the command thread (the destructor's first step); once it
    // returns the thread has ended. False: it did not end by itself within
    // the stop deadline.
    bool stopCommands();
    bool commandTaskRunning() const;
    CMutex& getMutex() { return mMutex; }
    // Input 0 to 31; null for an empty slot or out of range.
    CGPIInput* getInput(int input) const { return input >= 0 && input < kNumInputs ? mInputs[input].get() : nullptr; }
    // Where every input's messages go; null: the resource manager.
    void setSender(CMsgDeliveryIface* sender);

    // The inputs' elements straight under the profile's element.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // For tests: while held, the thread leaves the queue waiting; the
    // release wakes it. Every slot but these is built (bit i: input i).
    void holdCommands(bool hold);
    static uint32_t sFailInputs;
    static bool sFailMutex;

private:
    CMutex mMutex;
    bool mHasMutex;
    CFixedQueue<uint32_t, kMaxCommands> mCommands;
    std::atomic<int> mCount{0};
    std::atomic<bool> mHeld{false};
    std::unique_ptr<CGPIInput> mInputs[kNumInputs];
    std::unique_ptr<CGPIInCmdTask> mTask;
};
