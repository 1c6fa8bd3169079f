// A running effect recalls each partition's transition once per field
// through the M/E's program-output mode: the flags of the next field step,
// the main ramp's recall and the background sources. Six M/Es in split
// mode, so both partitions of each take the mode's whole recall.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/AllocationCount.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "tests/features/me/ModeRecallSupport.h"

namespace {

// Argument 0: a cut between keyframes whose registers changed, both
// backgrounds differing from their last register (four source selections
// per partition); 1: mid-dissolve with option B (the same four).
void BM_TransitionRecallThroughMode12(benchmark::State& state)
{
    const CEMemReg recalled{4, 0}, target{5, 0};
    CSysResourceMgr root;
    struct Half {
        CFrFeatureTransition* transition;
        CFrFeatureBkgd* bkgds[2];
    };
    std::vector<Half> halves;
    std::vector<std::unique_ptr<ObjMap>> registries;
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<std::unique_ptr<ActiveLevelSublevel>> sublevels;
    std::vector<std::pair<CFrFeatureBkgd*, CEMemSublevel*>> pairSublevels;
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 10u}) {
        CFrFeatureME* me = root.getME(int16_t(n));
        if (me == nullptr) continue;
        CPISetData set(kPIDMEMode, me->getDID().getIDValue(), kSetCmdAbs, false);
        set.setInt16(3);
        me->getModeParam().setAbs(&set);
        for (uint32_t p = 0; p < 2; ++p) {
            Half half{me->getTransition(p), {me->getBkgd(int(2 * p)), me->getBkgd(int(2 * p + 1))}};
            for (CFrFeatureBkgd* bkgd : half.bkgds) {
                registries.push_back(std::make_unique<ObjMap>());
                owners.push_back(std::make_unique<RecordingOwner>());
                sublevels.push_back(std::make_unique<ActiveLevelSublevel>(*registries.back(), *owners.back(), target));
                pairSublevels.emplace_back(bkgd, bkgd->mSublevel);
                bkgd->mSublevel = sublevels.back().get();
                bkgd->mSublevelEnabled = true;
                bkgd->getBus().getFrontSourceParam().setRegisterValue(recalled, 12);
                bkgd->getBus().getFrontSourceParam().setRegisterValue(target, 13);
            }
            halves.push_back(half);
        }
    }
    CEMemRecallRequest request;
    request.mSource = recalled;
    request.mTarget = target;
    request.mTransition = state.range(0) == 1;
    request.mOptionB = true;
    request.dissolveStep(0.5f);

    constexpr double kFieldNs = 16.683e6;
    double totalNs = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // What the backgrounds' own recalls would have left.
        for (Half& h : halves) {
            for (CFrFeatureBkgd* bkgd : h.bkgds) {
                bkgd->mPendingRecall = request;
                bkgd->mRegisterChanged = true;
                bkgd->mFrontDiffersFromLast = true;
            }
        }
        const uint64_t before = benchAllocations();
        const auto start = std::chrono::steady_clock::now();
        for (Half& h : halves) h.transition->getEMemPart().recallFromRequest(request);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += benchAllocations() - before;
        benchmark::ClobberMemory();
    }
    const double fields = static_cast<double>(state.iterations());
    state.counters["field_pct"] = totalNs / fields / kFieldNs * 100.0;
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / fields;
    for (auto& [bkgd, sublevel] : pairSublevels) bkgd->mSublevel = sublevel;
}
BENCHMARK(BM_TransitionRecallThroughMode12)->Arg(0)->Arg(1);

}  // namespace
