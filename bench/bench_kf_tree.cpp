// The keyframe tree: the bracket around a time by exact floats in a tree of
// a whole register (128 keyframes) as a multiple of a std::map<float>'s
// bound (target at most 2), and a record taken from a keyframe pool and
// given back as a multiple of new and delete of the same size (target at
// most 1); and the interpolation of 1,000 keyframed sublevels' timelines in
// one field as a share of the 16.683 ms field (target under 0.02); and a
// master timeline's rebuild over 31 level timelines of 50 keyframes each as
// a share of the field (target under 0.10: it runs on a command thread).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "emem/KeyframeTimeline.h"
#include "emem/KfTree.h"
#include "emem/ProjectedTimeline.h"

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

void BM_KfTimelineInterpolationShareOfAField(benchmark::State& state)
{
    constexpr int kSublevels = 1000;
    constexpr double kFieldNs = 16683335.0;
    std::vector<std::unique_ptr<CKeyframeTimeline>> timelines;
    for (int i = 0; i < kSublevels; ++i) {
        timelines.push_back(std::make_unique<CKeyframeTimeline>(nullptr));
        for (int k = 0; k < 8; ++k) {
            CEMemLearnRequest op(CEMemLearnRequest::kStore, CEMemReg{5, 0}, false, gEMemRegNone);
            timelines.back()->addKeyframe(op, float(k), 0, 0.0f, 0.0f);
        }
        timelines.back()->selectRegister(CEMemReg{5, 0});
    }
    double ns = 0;
    int64_t fields = 0;
    float time = 0.0f;
    for (auto _ : state) {
        time = time >= 7.0f ? 0.0f : time + 0.0167f;
        const auto t0 = Clock::now();
        for (auto& timeline : timelines) {
            CEMemRecallRequest request;
            request.mEffectTime = time;
            timeline->getInterpolation(request);
            benchmark::DoNotOptimize(request);
        }
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++fields;
    }
    state.counters["ratio_of_field"] = fields > 0 ? ns / double(fields) / kFieldNs : 0;
    state.SetItemsProcessed(state.iterations() * kSublevels);
}
BENCHMARK(BM_KfTimelineInterpolationShareOfAField);

void BM_MasterTimelineRebuildShareOfAField(benchmark::State& state)
{
    constexpr int kLevels = 31;
    constexpr int kKeyframes = 50;
    constexpr double kFieldNs = 16683335.0;
    ObjMap registry;
    std::vector<std::unique_ptr<CLevelTimeline>> levels;
    for (int l = 0; l < kLevels; ++l) {
        levels.push_back(std::make_unique<CLevelTimeline>(nullptr, CDeviceID(0x84100000u + uint32_t(l)), nullptr,
                                                          &registry));
        // Levels share some keyframe times and not others.
        CKfTree source;
        for (int k = 0; k < kKeyframes; ++k)
            source.add(new CListItemKeyframe(float(k) * 0.5f + float(l % 4) * 0.1f, k % 7 == 0), 1);
        levels.back()->getProjected().mergeFrom(source, false, 1 + uint32_t(l % 2));
        levels.back()->finishProjection();
    }
    CMasterTimeline master(nullptr, nullptr, CDeviceID(0x84200000u), nullptr, &registry);
    double ns = 0;
    int64_t rebuilds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        master.clearProjection();
        for (auto& level : levels) master.mergeTimeline(level.get());
        master.setClipboardState(true);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++rebuilds;
        benchmark::DoNotOptimize(master.getKeyframeCount());
    }
    state.counters["ratio_of_field"] = rebuilds > 0 ? ns / double(rebuilds) / kFieldNs : 0;
    state.counters["keyframes"] = master.getKeyframeCount();
}
BENCHMARK(BM_MasterTimelineRebuildShareOfAField);

}  // namespace
