// The transform engines' per-field arithmetic: the eight-factor chain of an
// engine's matrix composed with the specialised products against the
// general product, and the transform fills of 48 features (12 partitions
// and 36 keyer transforms) against the field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/Matrix.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;

// locate · axis · spin target · rotation · spin source · T(−axis) · skew ·
// scale, formed from the right.
struct Factors {
    CMatrix4 locate, axis, spinTarget, rotation, spinSource, unaxis, skew, scale;
    Factors()
    {
        locate.makeTranslation(1.0, 2.0, -3.0);
        axis.makeTranslation(-0.5, 0.25, 0.75);
        spinTarget.setEulerTurns(-0.05, 0.0, 0.125);
        CQuatMatrix q;
        q.setRotation(0.1, 0.2, 0.3, 0.927);
        rotation = q;
        spinSource.setEulerTurns(0.1, 0.2, 0.3);
        unaxis.makeTranslation(0.5, -0.25, -0.75);
        skew.setSkew(0.1, -0.05);
        scale.set(0, 0, 1.5);
        scale.set(1, 1, 0.75);
    }
};

// Each step's result initialises the next step's operand (no copies).
CMatrix4 specialised(const Factors& f)
{
    const CMatrix4 m1 = f.skew.preSkew(f.scale);
    const CMatrix4 m2 = f.unaxis.preTranslate(m1);
    const CMatrix4 m3 = f.spinSource.preRotate(m2);
    const CMatrix4 m4 = f.rotation.preRotate(m3);
    const CMatrix4 m5 = f.spinTarget.preRotate(m4);
    const CMatrix4 m6 = f.axis.preTranslate(m5);
    return f.locate.preTranslate(m6);
}

CMatrix4 general(const Factors& f)
{
    const CMatrix4 m1 = f.skew.product(f.scale);
    const CMatrix4 m2 = f.unaxis.product(m1);
    const CMatrix4 m3 = f.spinSource.product(m2);
    const CMatrix4 m4 = f.rotation.product(m3);
    const CMatrix4 m5 = f.spinTarget.product(m4);
    const CMatrix4 m6 = f.axis.product(m5);
    return f.locate.product(m6);
}

template <class Chain>
double nsPerChain(Chain&& chain, const Factors& f, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        CMatrix4 m = chain(f);
        benchmark::DoNotOptimize(m);
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

// The counter "ratio": specialised over general time (expected below 0.5).
void BM_TEChainSpecialisedVsGeneral(benchmark::State& state)
{
    Factors f;
    double special = 0.0, full = 0.0;
    for (auto _ : state) {
        special += nsPerChain(specialised, f, 1000);
        full += nsPerChain(general, f, 1000);
    }
    state.counters["ratio"] = special / full;
    state.counters["specialised_ns"] = special / double(state.iterations());
    state.counters["general_ns"] = full / double(state.iterations());
}
BENCHMARK(BM_TEChainSpecialisedVsGeneral);

// The counter "field_share": one field's 48 fills over the field period.
void BM_TEFill48(benchmark::State& state)
{
    constexpr int kFeatures = 48;
    ObjMap registries[kFeatures];
    std::vector<std::unique_ptr<CFrFeatureTETransform>> features;
    for (int i = 0; i < kFeatures; ++i) {
        features.push_back(std::make_unique<CFrFeatureTETransform>(
            CDeviceID(), CDeviceID(0x03000000u | uint32_t(i % 16) << 4), CFrameID(), nullptr, registries[i],
            nullptr, nullptr));
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& feature : features) {
            feature->fillTransformValues();
        }
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    state.counters["field_share"] = total / double(state.iterations()) / kFieldPeriodNs;
}
BENCHMARK(BM_TEFill48);

}  // namespace
