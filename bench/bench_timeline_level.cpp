// The lever-arm scrubbing of the timeline levels: one field's applyLeverArms
// with 100 control points whose levers all moved, for one timeline level and
// for the (1 + 6) levels of both suites, as a share of a 59.94 Hz field
// (16.683 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/emem/ProjectionSupport.h"

namespace {

constexpr double kFieldNs = 16683000.0;
constexpr int kPanels = 100;

class BenchGroup : public CEMemTimelineLevel {
public:
    BenchGroup(CFrFeatureMasterEMem* master, CSublevelEnables& enables)
        : CEMemTimelineLevel(master, &enables, CDeviceID(kDIDME, 0, 0, 0), nullptr, nullptr)
    {
        createMasterTimeline(nullptr);
        for (uint16_t cp = 0; cp < kPanels; ++cp) getLeverArm().connectionOpened(cp);
    }
    uint32_t getLevelKind() const override { return 1; }
};

void leverArms(benchmark::State& state, int levels)
{
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    CSublevelEnables enables;
    for (uint32_t id : {0u, 25u}) {
        enables.add(id);
        enables.set(id, true);
        projectKeyframes(master.levelAt(id)->getTimeline(), {{0.0f, false}, {4.0f, false}});
    }
    std::vector<std::unique_ptr<BenchGroup>> groups;
    for (int g = 0; g < levels; ++g) {
        groups.push_back(std::make_unique<BenchGroup>(&master, enables));
        projectKeyframes(*groups.back()->getMasterTimeline(), {{0.0f, false}, {4.0f, false}});
        groups.back()->applyLeverArms(0);  // primes every copy
    }
    uint32_t field = 0;
    double totalNs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& group : groups) {
            const float v = float((field + 1) % 10) / 10.0f;
            group->getLeverArm().forEachCopy([v](CPIDPercentValue& lever) { lever.set(v); });
        }
        ++field;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Half the levels serve the other suite: they answer at once.
        for (int g = 0; g < levels; ++g) benchmark::DoNotOptimize(groups[size_t(g)]->applyLeverArms(g % 2));
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ratio_to_field"] = totalNs / double(state.iterations()) / kFieldNs;
}

void BM_TimelineLeverArmsHundredPanels(benchmark::State& state) { leverArms(state, 1); }
void BM_TimelineLeverArmsBothSuites(benchmark::State& state) { leverArms(state, 14); }

}  // namespace

BENCHMARK(BM_TimelineLeverArmsHundredPanels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineLeverArmsBothSuites)->Unit(benchmark::kMicrosecond);
