// The E-MEM memory accounting on a fake heap and fake record pools.
#include <gtest/gtest.h>

#include <string>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/MemoryCheck.h"
#include "platform/rtos.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

CEMemPoolFigures gPools;
CEMemPoolFigures pools() { return gPools; }

class MemoryCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPools = CEMemPoolFigures();
        CMemoryCheck::setPoolFiguresSource(&pools);
    }
    void TearDown() override
    {
        platform::setMemoryStatsHook(nullptr);
        CMemoryCheck::setPoolFiguresSource(nullptr);
    }
    // The free heap is the platform's two counters together.
    static void heap(uint64_t bytes)
    {
        const DWORD first = DWORD(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : bytes);
        const DWORD second = DWORD(bytes - first);
        platform::setMemoryStatsHook([=](ETS_MEMORY_STATS* stats) {
            stats->totalBytes = 0xFFFFFFFFu;
            stats->freeHeapBytes = first;
            stats->freeSystemBytes = second;
            return TRUE;
        });
    }
    // Total space = the heap at computeTotals less the reserve.
    void totals(uint64_t totalSpace)
    {
        heap(totalSpace + CMemoryCheck::kReservedBytes);
        StdoutCapture out;
        check.computeTotals();
    }

    CParamPercent memAvail{kPIDMemAvail, false, 0.0f, 0.0f, 1.0f};
    CMemoryCheck check{nullptr, &memAvail};
};

TEST_F(MemoryCheckTest, LimitsByRatio)
{
    totals(50000000);
    ASSERT_EQ(CMemoryCheck::getTotalSpace(), 50000000u);
    const struct {
        uint64_t heap;
        float ratio;
        const char* text;  // the log line's start; null: nothing logged
    } cases[] = {
        {24000000, 0.08f, "WARNING: Running out of memory; available: 24000000"},
        {24000000, 0.08f, nullptr},  // the same heap: the log heard of it already
        {24000001, 0.08000002f, "WARNING: Running out of memory; available: 24000001"},
        {22500000, 0.05f, "WARNING: Critical memory limit; available: 22500000"},
        {100000000, 1.0f, nullptr},
        {30000000, 0.2f, nullptr},
        {15000000, 0.0f, "ERROR: Out of memory"},
        {15000000, 0.0f, "ERROR: Out of memory"},  // errors every time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heap);
        heap(c.heap);
        const uint16_t changes = memAvail.getChangeCount();
        StdoutCapture out;
        const float ratio = CMemoryCheck::checkLimits();
        EXPECT_FLOAT_EQ(ratio, c.ratio);
        EXPECT_FLOAT_EQ(memAvail.get(), c.ratio);
        EXPECT_NE(memAvail.getChangeCount(), changes);
        if (c.text != nullptr) {
            EXPECT_EQ(out.text(), std::string(c.text) + "\n");
        } else {
            EXPECT_EQ(out.text(), "");
        }
    }
    // The free pool records count as available space.
    heap(15000000);
    gPools.mFree[CEMemPoolFigures::kRkf] = 100000;  // 6,000,000 bytes
    StdoutCapture out;
    EXPECT_FLOAT_EQ(CMemoryCheck::checkLimits(), 0.02f);
}

TEST_F(MemoryCheckTest, CanAllocateFromHeapOrPools)
{
    for (int i = 0; i < 1000; ++i) CMemoryCheck::countBool96(96);
    totals(50000000);
    const uint64_t T = CMemoryCheck::getKeyframeTotal();
    ASSERT_GE(T, 1000u);

    // Families that take no keyframe records leave T alone.
    CMemoryCheck::count(CMemoryCheck::kStringLevel, 40);
    totals(50000000);
    EXPECT_EQ(CMemoryCheck::getKeyframeTotal(), T);
    CMemoryCheck::count(CMemoryCheck::kIntrpClock, 120);
    totals(50000000);
    EXPECT_EQ(CMemoryCheck::getKeyframeTotal(), T + 1);
    EXPECT_TRUE(CMemoryCheck::isKeyframed(CMemoryCheck::kRotation));
    EXPECT_FALSE(CMemoryCheck::isKeyframed(CMemoryCheck::kShortLevel));
    const uint64_t t = T + 1;

    StdoutCapture out;
    const uint64_t headroom = 40960 + 107374184;
    const uint32_t rkf = uint32_t((t + 59) / 60), kfn = uint32_t((2 * t + 59) / 60), pkf = uint32_t((t + 39) / 40);
    const struct {
        uint64_t heap;
        uint32_t n, rkf, kfn, pkf;
        bool yes;
    } cases[] = {
        {150000000, 1, 0, 0, 0, true},  // heap alone, pools not looked at
        {headroom + 1, 1, 0, 0, 0, true},
        {headroom, 1, 0, 0, 0, false},  // not above: the empty pools refuse
        {100000000, 1, rkf, kfn, pkf, true},
        {100000000, 1, rkf, kfn - 1, pkf, false},
        {100000000, 1, rkf - 1, kfn, pkf, false},
        {100000000, 1, rkf, kfn, pkf - 1, false},
        {100000000, 128, rkf, kfn, pkf, false},
        {6ull << 30, 128, 0, 0, 0, true},  // 6 GiB free
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heap << " n " << c.n);
        heap(c.heap);
        gPools.mFree[CEMemPoolFigures::kRkf] = c.rkf;
        gPools.mFree[CEMemPoolFigures::kKfN] = c.kfn;
        gPools.mFree[CEMemPoolFigures::kPkf] = c.pkf;
        EXPECT_EQ(CMemoryCheck::canAllocate(c.n), c.yes);
    }
}

// Above 4 GiB free nothing wraps: the space is whole, not "Out of memory".
TEST_F(MemoryCheckTest, SixGiBFreeStaysWhole)
{
    const uint64_t six = 6ull << 30;
    totals(six - CMemoryCheck::kReservedBytes);
    EXPECT_EQ(CMemoryCheck::getTotalSpace(), six - CMemoryCheck::kReservedBytes);
    heap(six);
    uint64_t total = 0;
    EXPECT_EQ(CMemoryCheck::getAvailable(total), six - CMemoryCheck::kReservedBytes);
    EXPECT_EQ(total, six - CMemoryCheck::kReservedBytes);
    StdoutCapture out;
    EXPECT_FLOAT_EQ(CMemoryCheck::checkLimits(), 1.0f);
    EXPECT_EQ(out.text(), "");
    // Below the reserve at computeTotals: no space at all.
    totals(0);
    heap(CMemoryCheck::kReservedBytes - 1);
    EXPECT_EQ(CMemoryCheck::getTotalSpace(), 0u);
    EXPECT_FLOAT_EQ(CMemoryCheck::checkLimits(), 0.0f);
}

TEST_F(MemoryCheckTest, ReportLines)
{
    totals(50000000);
    heap(30000000);
    gPools.mAllocated[CEMemPoolFigures::kRkf] = 10;
    gPools.mFree[CEMemPoolFigures::kRkf] = 4;
    gPools.mAllocated[CEMemPoolFigures::kPkf] = 5;
    gPools.mFree[CEMemPoolFigures::kPkf] = 5;
    StdoutCapture out;
    CMemoryCheck::report();
    EXPECT_EQ(out.text(),
              "E-MEM space: Avail = '10000440' Used = '39999560'\n"
              "[Heap(30000000) unRHeap(10000000)  unusedCache(440) mReserved(20000000)]\n"
              "E-Mem:Total Used(360) | Aloc(800) \n"
              "E-Mem:Rkf   Used(360) | Aloc(600) \n"
              "E-Mem:kfN   Used(0) | Aloc(0) \n"
              "E-Mem:Pkf   Used(0) | Aloc(200) \n\n");
}

}  // namespace
