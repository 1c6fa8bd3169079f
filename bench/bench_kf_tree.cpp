// The keyframe tree: the bracket around a time by exact floats in a tree of
// a whole register (128 keyframes) as a multiple of a std::map<float>'s
// bound (target at most 2), and a record taken from a keyframe pool and
// given back as a multiple of new and delete of the same size (target at
// most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <new>
#include <vector>

#include "emem/KfTree.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeyframes = 128;
constexpr int kLookups = 256;

void BM_KfTreeFindBracketExactToMapBound(benchmark::State& state)
{
    CKfTree tree;
    std::map<float, int> map;
    for (int i = 0; i < kKeyframes; ++i) {
        const float t = 0.25f * float(i);
        tree.add(new CListItemKeyframe(t, false), 0);
        map.emplace(t, i);
    }
    tree.renumber();
    std::vector<float> times;
    for (int i = 0; i < kLookups; ++i) times.push_back(float((i * 37) % (kKeyframes * 4)) * 0.0625f);
    double treeNs = 0;
    double mapNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (float t : times) {
            CListItemKeyframe *at = nullptr, *next = nullptr;
            benchmark::DoNotOptimize(tree.findBracketExact(t, at, next));
            benchmark::DoNotOptimize(at);
            benchmark::DoNotOptimize(next);
        }
        const auto t1 = Clock::now();
        for (float t : times) {
            auto next = map.upper_bound(t);
            auto at = next == map.begin() ? map.end() : std::prev(next);
            benchmark::DoNotOptimize(at);
            benchmark::DoNotOptimize(next);
        }
        const auto t2 = Clock::now();
        treeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mapNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = mapNs > 0 ? treeNs / mapNs : 0;
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_KfTreeFindBracketExactToMapBound);

void BM_KfPoolTakeGiveBackToNewDelete(benchmark::State& state)
{
    CKfRecordPool& pool = kfNodePool();
    constexpr size_t kSize = sizeof(CKfTreeNode);
    constexpr int kRecords = 64;
    void* held[kRecords];
    // The pool holds its records before the figures are taken.
    for (void*& r : held) r = pool.take();
    for (void* r : held) pool.giveBack(r);
    double poolNs = 0;
    double heapNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (void*& r : held) {
            r = pool.take();
            benchmark::DoNotOptimize(r);
        }
        for (void* r : held) pool.giveBack(r);
        const auto t1 = Clock::now();
        for (void*& r : held) {
            r = ::operator new(kSize);
            benchmark::DoNotOptimize(r);
        }
        for (void* r : held) ::operator delete(r);
        const auto t2 = Clock::now();
        poolNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        heapNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = heapNs > 0 ? poolNs / heapNs : 0;
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_KfPoolTakeGiveBackToNewDelete);

}  // namespace
