// The partition lookups the register calculation makes every field: for six
// M/Es in layered split, every keyer's, complex wipe's and background's
// partition, as a share of a 59.94 Hz field (16.683 ms). Then the
// program-output steps of six M/Es with a background transition under way
// and keys in it: the normal kind, and the clean-feed kind (each output
// composed on its own) and the split kind (two halves) to compare with it.
#include <benchmark/benchmark.h>

#include <memory>

#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "nv/PISetData.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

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

// Six M/Es in the given mode, their main ramps half way with keys 1 and 3
// in the transition and every key on.
void modeSteps(benchmark::State& state, int16_t modeValue)
{
    std::unique_ptr<CFrFeatureME> mes[6];
    for (int i = 0; i < 6; ++i) {
        mes[i] = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u | uint32_t(i)),
                                                CFrameID(CFrameID(), uint16_t(i + 1)));
        mes[i]->getModeParam().changeChecked(modeValue);
        CMainRamp& ramp = *mes[i]->getMainRamp(0);
        ramp.setValue(0.5f);
        ramp.getElements().setElements(1u | CMETransitionElements::keyBit(0) | CMETransitionElements::keyBit(2));
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            CKeyRamp& key = mes[i]->getKeyer(k)->getKeyRamp();
            key.setKeyOn(true);
            key.setValue(1.0f);
        }
        if (modeValue != 3) continue;
        // Split: keys 0-1 primary, 2-3 secondary (level 1), 4-5 both; the
        // secondary's ramp half way too.
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            mes[i]->getKeyer(k)->getSplitAssignParam().set(int16_t(k / 2));
            mes[i]->getKeyer(k)->getLevelAssignParam().set(int16_t(k / 2 == 1 ? 1 : 0));
        }
        CMainRamp& secondary = *mes[i]->getMainRamp(1);
        secondary.setValue(0.5f);
        secondary.getElements().setElements(uint16_t(1 | CMETransitionElements::keyBit(2)));
    }
    for (auto _ : state)
        for (auto& me : mes) me->fieldRoutine();
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MENormalStepSixMEs(benchmark::State& state) { modeSteps(state, 0); }
BENCHMARK(BM_MENormalStepSixMEs);

void BM_MECleanFeedStepSixMEs(benchmark::State& state) { modeSteps(state, 1); }
BENCHMARK(BM_MECleanFeedStepSixMEs);

// Both halves stepped: compare with the normal step (bounded at 2.5 times).
void BM_MESplitStepSixMEs(benchmark::State& state) { modeSteps(state, 3); }
BENCHMARK(BM_MESplitStepSixMEs);

}  // namespace
