// The transform engines' per-field arithmetic: the eight-factor chain of an
// engine's matrix composed with the specialised products against the
// general product, and the transform fills and conversions of 48 features
// (12 partitions and 36 keyer transforms) against the field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/Matrix.h"
#include "nv/PISetData.h"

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

constexpr int kFeatures = 48;

struct Features {
    std::vector<std::unique_ptr<ObjMap>> registries;
    std::vector<std::unique_ptr<CFrFeatureTETransform>> features;
    Features()
    {
        for (int i = 0; i < kFeatures; ++i) {
            registries.push_back(std::make_unique<ObjMap>());
            features.push_back(std::make_unique<CFrFeatureTETransform>(
                CDeviceID(), CDeviceID(0x03000000u | uint32_t(i % 16) << 4), CFrameID(), nullptr,
                *registries.back(), nullptr, nullptr));
        }
    }
};

// The counter "field_share": one field's 48 fills over the field period.
void BM_TEFill48(benchmark::State& state)
{
    Features all;
    std::vector<std::unique_ptr<CFrFeatureTETransform>>& features = all.features;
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

// The counter "field_share": one field of 48 features with pending locate,
// axis and rotation changes and the update after an engine's new rotation,
// over the field period. A target change drops the source change of its
// field, so the fields alternate between locate target with axis source and
// locate source with axis target: each field runs two of the four steps,
// both with an inverse. The panel sets before each field are not timed.
void BM_TEConversions48(benchmark::State& state)
{
    Features all;
    const uint16_t pids[2][3] = {{kPIDTELocateXTarget, kPIDTELocateAxisXSource, kPIDTERotateYSource},
                                 {kPIDTELocateYSource, kPIDTELocateAxisZTarget, kPIDTERotateYSource}};
    CMatrix3 turned;
    {
        CMatrix4 m;
        m.setEulerTurns(0.05, 0.1, -0.2);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) turned.set(i, j, float(m.get(i, j)));
    }
    for (auto& feature : all.features) {
        CTETransformState& s = *feature->getTransformState();
        s.mAxisMatrix = turned;
        s.mSourceToTarget = turned;
        s.mTargetToSource.inverse(turned);
    }
    double total = 0.0;
    float value = 0.0f;
    int parity = 0;
    for (auto _ : state) {
        value = value > 0.4f ? -0.4f : value + 0.01f;
        parity ^= 1;
        for (auto& feature : all.features) {
            for (uint16_t pid : pids[parity]) {
                CPISetData set(pid, 0x03000000u, kSetCmdAbs, true);
                set.setFloat(value);
                feature->setAbs(&set);
            }
            CTETransformState& s = *feature->getTransformState();
            s.mRotationDisplay = turned;
            s.mAngleUpdateRequest = 1;
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto& feature : all.features) {
            feature->fillTransformValues();
            feature->updateSourceTargetParams();
        }
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    state.counters["field_share"] = total / double(state.iterations()) / kFieldPeriodNs;
}
BENCHMARK(BM_TEConversions48);

}  // namespace
