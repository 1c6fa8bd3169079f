// The E-MEM level group of an M/E: the levels that the M/E's E-MEM
// registers recall. The external DPM's M/E feature embeds one.
//
// Until the group's levels exist it keeps what the M/E tells it: the suite,
// whether the second level is on, the last parameter-change hook and level
// command, and the events it was given.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

class CpiEventData;

class CMEGroup {
public:
    virtual ~CMEGroup() = default;

    virtual void assignSuite(uint32_t suite)
    {
        mSuite = int32_t(suite);
    }
    virtual void releaseSuite(uint32_t) { mSuite = -1; }
    // -1 while released.
    int32_t getSuite() const { return mSuite; }

    void enableSecondaryLevel() { mSecondaryLevel = true; }
    void disableSecondaryLevel() { mSecondaryLevel = false; }
    bool isSecondaryLevelOn() const { return mSecondaryLevel; }

    // A set of kPIDAutoRun or kPIDEmemEnableGroup for the identifier.
    void paramChanged(uint16_t pid, const CDeviceID& did)
    {
        mLastChangedPID = pid;
        mLastChangedDID = did;
    }
    uint16_t getLastChangedPID() const { return mLastChangedPID; }
    const CDeviceID& getLastChangedDID() const { return mLastChangedDID; }

    // The level command of the external DPM's register messages.
    void levelCommand(uint32_t reg, uint32_t reg2, uint32_t flags)
    {
        mLastCommand[0] = reg;
        mLastCommand[1] = reg2;
        mLastCommand[2] = flags;
        ++mCommands;
    }
    const uint32_t* getLastLevelCommand() const { return mLastCommand; }
    uint32_t getLevelCommandCount() const { return mCommands; }

    void enjoyEvent(CpiEventData*) { ++mEvents; }
    uint32_t getEventCount() const { return mEvents; }

private:
    int32_t mSuite = -1;
    bool mSecondaryLevel = false;
    uint16_t mLastChangedPID = 0;
    CDeviceID mLastChangedDID;
    uint32_t mLastCommand[3] = {};
    uint32_t mCommands = 0;
    uint32_t mEvents = 0;
};
