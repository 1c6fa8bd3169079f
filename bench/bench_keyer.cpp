// Keyers: building one M/E's six keyers (251 source memories each, the
// start-up cost of an M/E), and a panel set of a keyer parameter through
// the M/E's registry as a share of the field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;

class BenchME : public CFrFeatureME {
public:
    BenchME() : CFrFeatureME(CDeviceID(0x02000000u), CFrameID()) {}
    ObjMap& registry() { return mObjMap; }
};

void BM_KeyerBuildSixKeyers(benchmark::State& state)
{
    for (auto _ : state) {
        auto me = std::make_unique<BenchME>();
        benchmark::DoNotOptimize(me.get());
    }
}
BENCHMARK(BM_KeyerBuildSixKeyers)->Unit(benchmark::kMillisecond);

// The counter "field_share": one set over the field period.
void BM_KeyerKeySizeSet(benchmark::State& state)
{
    BenchME me;
    CPISetData a, b;
    for (CPISetData* d : {&a, &b}) {
        d->setPID(kPIDKeyerKeySize);
        d->setDID(me.getKeyer(0)->getDID().getIDValue());
        d->setCommand(kSetCmdAbs);
    }
    a.setFloat(-1.0f);
    b.setFloat(-2.0f);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(me.registry().processSetMessage(&a));
        benchmark::DoNotOptimize(me.registry().processSetMessage(&b));
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["field_share"] = took.count() / double(state.iterations() * 2) / kFieldPeriodNs;
}
BENCHMARK(BM_KeyerKeySizeSet);

}  // namespace
