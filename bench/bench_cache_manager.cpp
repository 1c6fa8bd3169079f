// A suite cache's field update: a steady field (100 cached clips, a job
// that waits, the housekeeping of a 32-field cycle spread over the fields)
// and the field that applies a swap of the ranges 1-9999 and 0-9998 over a
// full cache of 9999 images, which renumbers 9998 pairs. "ratioToField" is the
// share of a 16.683 ms field (budgets 0.005 steady, 0.05 for the swap);
// "allocations" per field.
// A full cache's images removed one at a time, first in list order first:
// "ratioPerImage" is the cost of one removal from 9999 images over one from
// 999 (budget 2: emptying stays linear in the list's length).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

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

// Nanoseconds per image to empty a cache of that many, one image at a time.
double emptiedOneByOne(benchmark::State& state, uint32_t images) {
    state.PauseTiming();
    CStandaloneCacheLinks links(3);
    auto m = filled(links, images);
    CImageList& list = m->getImages();
    std::vector<uint32_t> keys;
    keys.reserve(images);
    for (CListItem* item = list.first(); item != nullptr; item = list.next(item)) keys.push_back(item->getKey());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    {
        CListGuard guard(list);
        for (uint32_t key : keys) list.remove(key);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (!list.isEmpty()) state.SkipWithError("images left");
    m.reset();
    state.ResumeTiming();
    return ns / images;
}

void BM_CacheImagesRemovedOneByOne(benchmark::State& state) {
    double small = 0;
    double full = 0;
    for (auto _ : state) {
        small += emptiedOneByOne(state, 999);
        full += emptiedOneByOne(state, 9999);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ns_per_image_999"] = small / rounds;
    state.counters["ns_per_image_9999"] = full / rounds;
    state.counters["ratioPerImage"] = small > 0 ? full / small : 0;
}

BENCHMARK(BM_CacheSteadyField);
BENCHMARK(BM_CacheImagesRemovedOneByOne)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheSwapField);

}  // namespace
