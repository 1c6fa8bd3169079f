// The partition lookups the register calculation makes every field: for six
// M/Es in layered split, every keyer's, complex wipe's and background's
// partition, as a share of a 59.94 Hz field (16.683 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

namespace {

void BM_MEPartitionLookupsSixMEs(benchmark::State& state)
{
    static const uint32_t kMEs[] = {0, 1, 2, 3, 4, 10};
    std::unique_ptr<CFrFeatureME> mes[6];
    for (int i = 0; i < 6; ++i) {
        mes[i] = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u | kMEs[i]),
                                                CFrameID(CFrameID(), uint16_t(i < 5 ? i + 1 : 96)));
        CPISetData set(kPIDMEMode, mes[i]->getDID().getIDValue(), kSetCmdAbs, false);
        set.setInt16(4);
        mes[i]->getModeParam().setAbs(&set);
    }
    for (auto _ : state) {
        for (auto& me : mes) {
            for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
                benchmark::DoNotOptimize(me->keyerPartitionIndex(k));
                benchmark::DoNotOptimize(me->keyerPartition(k));
            }
            for (int w = 0; w < CFrFeatureME::kNumComplexWipes; ++w) benchmark::DoNotOptimize(me->wipePartition(w));
            for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) benchmark::DoNotOptimize(me->bkgdPartition(b));
        }
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MEPartitionLookupsSixMEs);

}  // namespace
