// One field of 100 rotation register parameters on a path group's curve:
// arg 0 a running segment (one slerp each), arg 1 a recall between two
// keyframes off a segment (the curve's Bezier, six slerps each), as a share
// of a 59.94 Hz field (16.683 ms), with the heap allocations made (target 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "emem/RotationParam.h"
#include "bench/AllocationCount.h"
#include "emem/CurvePath.h"

namespace {

CVector4 aboutZ(float radians) { return CVector4(0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2)); }

void BM_RotationPathHundredParameters(benchmark::State& state)
{
    constexpr int kParams = 100;
    ObjMap registry;
    CEMemPageStore pages;
    CKfPathGroup group(CDeviceID(0x84000020u), nullptr, registry, 0, -32768, 32767);
    group.attach(pages);
    std::vector<std::unique_ptr<CRegIntrpParamTemplate<CVector4>>> params;
    for (int i = 0; i < kParams; ++i) {
        params.push_back(std::make_unique<CRegIntrpParamTemplate<CVector4>>(0, false, CVector4(), group));
        CRegIntrpParamTemplate<CVector4>& p = *params.back();
        p.attach(pages);
        for (uint16_t r = 1; r <= 3; ++r) p.setRegisterValue(CEMemReg{r, 0}, aboutZ(0.3f * float(r + i)));
        p.updateKeyframes({CEMemReg{1, 0}, CEMemReg{2, 0}, CEMemReg{3, 0}});
    }
    CEMemRecallRequest r;
    r.mSource = CEMemReg{1, 0};
    r.mTarget = CEMemReg{2, 0};
    r.mTransition = state.range(0) == 0;
    uint64_t allocations = 0;
    int field = 0;
    for (auto _ : state) {
        const float t = float(field % 60) / 60.0f;
        r.mCut1 = field % 60 == 0;
        r.dissolveStep(t);
        ++field;
        const uint64_t before = benchAllocations();
        for (auto& p : params) p->recallFromRequest(r);
        allocations += benchAllocations() - before;
        benchmark::DoNotOptimize(params.front()->get().w);
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RotationPathHundredParameters)->Arg(0)->Arg(1);

}  // namespace
