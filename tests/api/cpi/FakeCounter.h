// A fixture whose stopwatches run on a settable counter (gFakeNow, from
// 1000 at the start of each test), and a request with a small buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/Stopwatch.h"

namespace testclock {

inline int64_t gFakeNow = 0;
inline int64_t fakeCounter() { return gFakeNow; }

class FakeCounterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFakeNow = 1000;
        previous = CStopwatch::setCounterSource(&fakeCounter);
        rqst.setBuffer(buffer, sizeof buffer);
    }
    void TearDown() override { CStopwatch::setCounterSource(previous); }

    // Advances the fake clock by microseconds.
    void advance(int64_t us) { gFakeNow += CStopwatch::microsecondsToTicks(us); }

    CStopwatch::CounterSource previous = nullptr;
    uint8_t buffer[64];
    CParamServiceRqst rqst;
};

}  // namespace testclock
