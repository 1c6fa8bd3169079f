// A suite profile's GPI input commands, waiting for the GPI inputs task.
#pragma once

#include <cstdint>

#include "frame/runtime/FixedQueue.h"
#include "frame/runtime/SyncObjects.h"

class CGpiInputs {
public:
    static constexpr int kMaxCommands = 20;

    CGpiInputs();
    // Queues the command under the queue's mutex and signals the command
    // event; a command beyond the 20 that may wait prints
    // "CGpiInputs::queueGPIInCmds() queue is full)!" and is dropped.
    bool queueGPIInCmds(uint32_t command);
    // The oldest command; false when none waits.
    bool takeCommand(uint32_t& command);
    int getQueuedCount();
    CEvent& getCommandEvent() { return mCommandEvent; }
    CMutex& getMutex() { return mMutex; }

private:
    CMutex mMutex;
    CEvent mCommandEvent;
    CFixedQueue<uint32_t, kMaxCommands> mCommands;
};
