// Recall during an effect: every interpolated parameter of every sublevel
// moves once per field.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "api/cpi/RegIntrpParam.h"

namespace {

class BenchIntrp : public CRegIntrpParamTemplate<float> {
public:
    BenchIntrp() : CRegIntrpParamTemplate<float>(4008, false, 0.0f, -1000.0f, 1000.0f) {}
};

void BM_RecallInterpolated10000(benchmark::State& state)
{
    constexpr int kParams = 10000;
    constexpr int kPerSublevel = 100;
    std::vector<std::unique_ptr<CEMemPageHolder>> holders;
    std::vector<std::unique_ptr<BenchIntrp>> params;
    const CEMemReg source{7, 0}, target{7, 1};
    for (int i = 0; i < kParams; ++i) {
        if (i % kPerSublevel == 0) {
            holders.push_back(std::make_unique<CEMemPageHolder>());
        }
        params.push_back(std::make_unique<BenchIntrp>());
        params.back()->attach(*holders.back());
    }
    for (int i = 0; i < kParams; ++i) {
        params[i]->setRegisterValue(source, static_cast<float>(i % 50));
        params[i]->setRegisterValue(target, static_cast<float>(i % 70));
        params[i]->setRegisterValue(gEMemRegWorkingBuffer, 0.0f);
    }
    CEMemRecallRequest request;
    request.mWeights[0] = 0.5f;
    request.mWeights[1] = 0.125f;
    request.mWeights[2] = 0.5f;
    request.mWeights[3] = -0.125f;
    request.mTransition = true;
    request.mSource = source;
    request.mTarget = target;
    for (auto _ : state) {
        for (auto& p : params) {
            p->copyFromRequestSource(gEMemRegWorkingBuffer, request);
            p->recallRegister(gEMemRegWorkingBuffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_RecallInterpolated10000);

}  // namespace
