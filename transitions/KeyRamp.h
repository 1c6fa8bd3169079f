// The key ramp of a keyer: the level of its key mix, stepped field by
// field. This is the ramp as far as the keyer and its chroma keyer use it
// today (its flags); the ramp itself comes with the key-ramp issue.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

class ObjMap;
class ResourceMgr;

class CKeyRamp {
public:
    CKeyRamp(const CDeviceID& did, ResourceMgr*, ObjMap&, uint32_t meNumber, uint32_t keyerIndex)
        : mDID(did), mMENumber(meNumber), mKeyerIndex(keyerIndex)
    {
    }

    // While set, the ramp's level reads 1.0.
    void setHold(bool hold) { mHold = hold; }
    bool isHold() const { return mHold; }
    // Written by the chroma keyer: while set the ramp stands at 1.0.
    void setChromaCursor(bool on) { mChromaCursor = on; }
    bool isChromaCursor() const { return mChromaCursor; }
    // The key cut button: 1 sets the first state flag.
    void keyCutPressed(int value)
    {
        if (value == 1) {
            mStateFlags[0] = true;
        }
    }
    bool getStateFlag(int index) const { return mStateFlags[index]; }

    const CDeviceID& getDID() const { return mDID; }
    uint32_t getMENumber() const { return mMENumber; }
    uint32_t getKeyerIndex() const { return mKeyerIndex; }

private:
    CDeviceID mDID;
    uint32_t mMENumber;
    uint32_t mKeyerIndex;
    bool mHold = false;
    bool mChromaCursor = false;
    bool mStateFlags[5] = {false, false, false, false, false};
};
