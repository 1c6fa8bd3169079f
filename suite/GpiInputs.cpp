#include "suite/GpiInputs.h"

#include <iostream>

CGpiInputs::CGpiInputs() : mMutex(false, "GPIInCmdMutex") { mCommandEvent.create(false); }

bool CGpiInputs::queueGPIInCmds(uint32_t command) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mCount < kMaxCommands) {
            mCommands[(mHead + mCount) % kMaxCommands] = command;
            ++mCount;
            mCommandEvent.set();
            return true;
        }
    }
    std::cout << "CGpiInputs::queueGPIInCmds() queue is full)!" << std::endl;
    return false;
}

bool CGpiInputs::takeCommand(uint32_t& command) {
    CSyncGuard guard(mMutex, INFINITE);
    if (mCount == 0) return false;
    command = mCommands[mHead];
    mHead = (mHead + 1) % kMaxCommands;
    --mCount;
    return true;
}

int CGpiInputs::getQueuedCount() {
    CSyncGuard guard(mMutex, INFINITE);
    return mCount;
}
