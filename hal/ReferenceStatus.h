// The frame's view of the video reference and of each chassis slot, handed
// by value to the HAL calculation, the chassis and the resource manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct CReferenceStatus {
    uint8_t mPresent = 0;
    uint8_t mLocked = 0;
    uint32_t mStandard = 2;   // 0 525, 1 625, 2 720, 3 1080
    uint32_t mScan = 0;       // 0 progressive, 1 interlaced, 2 segmented frame
    uint32_t mFrameRate = 60;
    uint32_t mReserved = 0;
    uint16_t mFpgaBits = 0;
    uint16_t mStandardIndex = 10;
};

struct CSlotStatus {
    uint16_t mFlags = 0;  // low byte: board present; high byte: power OK
    uint8_t mReserved1 = 0;
    uint32_t mBoardState = 0;  // 3 configured, 4 unconfigured, 0 no board
    uint8_t mReserved2 = 0;
    uint32_t mBoardIdentity = 0;  // low 16 bits board ID, high 16 bits revision
    std::string mSlotName;
};

// Rate of the locked video reference in hertz (60 until a reference locks);
// read by the macro play task.
extern std::atomic<uint32_t> gReferenceRate;
