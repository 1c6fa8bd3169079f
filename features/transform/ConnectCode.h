// The connect code a keyer or partition sends the TE manager once: who the
// controller is and where its transform records lie, so that the engine
// that later serves it can read them each field. The record carrying it is
// also the operation handed down the M/E's keyers.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

struct CTETransformValues;
struct CTETransformState;
struct CWarpRecord;

struct CTEConnectCode {
    // A kDIDMEPartition or kDIDMEKeyer identifier; value 0 marks an empty
    // record of the TE manager.
    CDeviceID mController;
    // Partition: its values and state. Keyer, once the TE manager has
    // completed it: partition 0's values and state, partition 1's.
    CTETransformValues* mSlot1 = nullptr;
    CTETransformState* mSlot2 = nullptr;
    CTETransformValues* mSlot3 = nullptr;
    CTETransformState* mSlot4 = nullptr;
    // Keyer: its transform's values, warp record and state.
    CTETransformValues* mSlot5 = nullptr;
    CWarpRecord* mSlot6 = nullptr;
    CTETransformState* mSlot7 = nullptr;
};

class CConnectCodeRecord {
public:
    // Set a float value by PID in every keyer.
    static constexpr int16_t kSetKeyerFloatPID = 2;

    CConnectCodeRecord() = default;

    CTEConnectCode* getConnectCode() const { return mConnectCode; }
    void setConnectCode(CTEConnectCode& code) { mConnectCode = &code; }

    int16_t mOpType = 0;
    uint16_t mPID = 0;
    float mValue = 0.0f;

private:
    CTEConnectCode* mConnectCode = nullptr;
};
