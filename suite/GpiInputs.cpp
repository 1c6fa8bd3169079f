#include "suite/GpiInputs.h"

#include <iostream>

// Each suite profile's queue its own mutex: the name carries a number.
CGpiInputs::CGpiInputs() : mMutex(false, perInstanceName("GPIInCmdMutex").c_str()) { mCommandEvent.create(false); }

bool CGpiInputs::queueGPIInCmds(uint32_t command) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mCommands.push(command)) {
            mCommandEvent.set();
            return true;
        }
    }
    std::cout << "CGpiInputs::queueGPIInCmds() queue is full)!" << std::endl;
    return false;
}

bool CGpiInputs::takeCommand(uint32_t& command) {
    CSyncGuard guard(mMutex, INFINITE);
    return mCommands.pop(command);
}

int CGpiInputs::getQueuedCount() {
    CSyncGuard guard(mMutex, INFINITE);
    return mCommands.size();
}
