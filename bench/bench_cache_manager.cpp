// A suite cache's field update: a steady field (100 cached clips, a job
// that waits, the housekeeping of a 32-field cycle spread over the fields)
// and the field that applies a swap of the ranges 1-9999 and 0-9998 over a
// full cache of 9999 images, which renumbers 9998 pairs. "ratioToField" is the
// share of a 16.683 ms field (budgets 0.005 steady, 0.05 for the swap);
// "allocations" per field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/AllocationCount.h"
#include "stillstore/CacheManager.h"

namespace {

constexpr double kFieldNs = 16.683e6;

std::unique_ptr<CacheManager> filled(CStandaloneCacheLinks& links, uint32_t images) {
    std::unique_ptr<CacheManager> m(
        new CacheManager(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &links));
    for (uint32_t n = 1; n <= images; ++n) {
        CListItemImage image(3, 60);
        image.mItemNumber = n;
        image.mValueB = 1;
        image.mG[0] = 100;
        m->addImage(&image);
    }
    return m;
}

// Times each field update alone; before(), when given, prepares it untimed.
template <class Before>
void measureFields(benchmark::State& state, CacheManager& m, Before before) {
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        before();
        const long count = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        m.fieldUpdate();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - count;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ratioToField"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

void BM_CacheSteadyField(benchmark::State& state) {
    CStandaloneCacheLinks links(3);
    auto m = filled(links, 100);
    CEssenceJob job;  // a save of an image not cached: checked each cycle, never sent
    job.mJobKind = 2;
    job.mItemNumber = 500;
    job.setText(0, "\\\\archive\\a.img");
    {
        CListGuard guard(m->getJobs());
        m->getJobs().insert(0, &job);
    }
    for (int f = 0; f < 64; ++f) m->fieldUpdate();
    measureFields(state, *m, [] {});
}

void BM_CacheSwapField(benchmark::State& state) {
    CStandaloneCacheLinks links(3);
    auto m = filled(links, 9999);
    measureFields(state, *m, [&] {
        CImageStoreEditRequest& edit = links.record.mEdit;
        edit.mCode = CacheManager::kEventSwap;
        edit.mSourceName = "1-9999";
        edit.mTargetName = "0-9998";
    });
    if (m->getImages().count() != 9999 || !m->findImage(1) || !m->findImage(9999))
        state.SkipWithError("the swap lost images");
}

BENCHMARK(BM_CacheSteadyField);
BENCHMARK(BM_CacheSwapField);

}  // namespace
