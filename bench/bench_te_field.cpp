// One TE manager field with all 20 engines attached and at their busiest
// (their records packed into the boards' packet blocks):
// every keyer's rotation and its global partition's rotation change each
// field, shadow, strobe, splits, four lights and recursion mode 2, easy
// cube on with a back-facing picture. Against it, the same engines'
// matrices composed plainly with the general product.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "tests/features/transform/TEBusyFrame.h"
#include "tests/features/transform/TECalcReference.h"

void installTEPackets();  // bench_te_packets.cpp

namespace {

constexpr double kFieldNs = 16.683e6;

// The counter "field_share": one field's update of all 20 engines over the
// field period.
void BM_TEFieldUpdate20(benchmark::State& state) {
    installTEPackets();
    auto frame = std::make_unique<tetest::BusyFrame>();
    for (auto _ : state) {
        frame->turn();
        frame->manager.fieldUpdate();
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same 20 engines' video and shadow matrices alone, every factor a whole
// matrix and every step the general product.
void BM_TEFieldReference20(benchmark::State& state) {
    auto frame = std::make_unique<tetest::BusyFrame>();
    const double eye = CTECalc::kEyeDistance43;
    for (auto _ : state) {
        frame->turn();
        for (tetest::Keyer& k : frame->keyers) {
            tereference::Result r = tereference::compose(k.values, k.warp, &frame->partitions[1], eye);
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class InternalKeyer : public CKeyerPartitionIface {
public:
    bool usesInternalTransform() const override { return true; }
    int16_t getLevelAssign() const override { return 0; }
};

// The counter "field_share": one field's warp fill of 36 keyer transforms
// (both options on, the warp mode cycling through its six warps) over the
// field period.
void BM_TEWarpFill36(benchmark::State& state) {
    ObjMap registry;
    InternalKeyer keyer;
    std::vector<std::unique_ptr<CFrFeatureTEKeyerTransform>> keyers;
    for (uint32_t i = 0; i < 36; ++i) {
        const uint32_t me = i / 6, index = i % 6;
        keyers.push_back(std::make_unique<CFrFeatureTEKeyerTransform>(
            CDeviceID(0x90000000u | index << 4 | me), CDeviceID(0x08000000u | index << 4 | me),
            CFrameID(CFrameID(), 11), nullptr, registry, nullptr, nullptr, &keyer, nullptr));
    }
    std::vector<CParamBaseTemplate<int16_t>*> modes;
    for (auto& te : keyers) modes.push_back(static_cast<CParamBaseTemplate<int16_t>*>(te->findParam(kPIDTEWarpMode)));
    int16_t mode = 0;
    for (auto _ : state) {
        mode = int16_t((mode + 1) % 6);
        for (size_t k = 0; k < keyers.size(); ++k) {
            modes[k]->set(mode);
            keyers[k]->syncInternalTransformOptions();
            keyers[k]->fillWarpRecord();
        }
        benchmark::DoNotOptimize(keyers.back()->getWarpRecord());
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TEFieldUpdate20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TEFieldReference20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TEWarpFill36)->Unit(benchmark::kMicrosecond);
