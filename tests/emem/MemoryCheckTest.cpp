// The E-MEM memory figures from the platform's memory counters.
#include <gtest/gtest.h>

#include "emem/MemoryCheck.h"
#include "platform/rtos.h"

namespace {

class MemoryCheckTest : public ::testing::Test {
protected:
    void TearDown() override { platform::setMemoryStatsHook(nullptr); }
    static void figures(DWORD total, DWORD freeHeap, DWORD freeSystem) {
        platform::setMemoryStatsHook([=](ETS_MEMORY_STATS* stats) {
            stats->totalBytes = total;
            stats->freeHeapBytes = freeHeap;
            stats->freeSystemBytes = freeSystem;
            return TRUE;
        });
    }
};

// Two 32-bit counters near their top sum past 4 GiB: the figure stays
// whole instead of wrapping to a small number.
TEST_F(MemoryCheckTest, FreeSpaceAbove4GiBDoesNotWrap) {
    figures(0xFFFFFFFFu, 0xF0000000u, 0xF0000000u);
    uint64_t total = 0;
    EXPECT_EQ(CMemoryCheck::getAvailable(total), 0x1E0000000ull - CMemoryCheck::kReservedBytes);
    EXPECT_EQ(total, 0xFFFFFFFFull);
    EXPECT_DOUBLE_EQ(CMemoryCheck::availableFraction(), 1.0);
}

TEST_F(MemoryCheckTest, FractionOfTheTotalLessTheReserve) {
    struct Case {
        DWORD total, freeHeap, freeSystem;
        double fraction;
    } const cases[] = {
        {1000000000u, 10000000u, 60000000u, 0.05},  // 70 M free, 50 M after the reserve
        {1000000000u, 5000000u, 5000000u, 0.0},     // below the reserve
        {0u, 5000000u, 5000000u, 1.0},              // total unknown
    };
    for (const Case& c : cases) {
        figures(c.total, c.freeHeap, c.freeSystem);
        EXPECT_DOUBLE_EQ(CMemoryCheck::availableFraction(), c.fraction) << c.total << " " << c.freeSystem;
    }
}

}  // namespace
