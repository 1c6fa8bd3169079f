// Tally's field: the graph cleared and rebuilt from five active M/Es, the
// external DPM and 48 mapped outputs (a scripted frame), the six
// calculations' walks with calculations 2 to 5 on, the publishing and the
// four relay blocks, as a share of a 16,683 us field, with the heap
// allocations made across the loop (which must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "api/cpi/PIDs.h"
#include "bench/AllocationCount.h"
#include "devices/tally/FrameTallyMgr.h"
#include "tests/devices/tally/TallyFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_TallyFieldUpdate(benchmark::State& state) {
    tallytest::FakeHost host;
    for (int m = 0; m < 6; ++m) {
        tallytest::FakeME& me = host.mes[m];
        for (int b = 0; b < 16; ++b) me.source[b] = uint16_t(1 + (7 * m + b) % 96);
        me.source[2] = uint16_t(97 + 6 * ((m + 1) % 5));  // a re-entry of the next M/E
        for (int o = 0; o < 4; ++o) {
            me.bkgdTally[0][o] = me.bkgdLook[1][o] = 2;
            me.keyerTally[o][o] = me.keyerLook[1][o] = 2;
        }
        me.use[1].opacity = 1.0f;
        me.use[1].maskSourceOn[0] = true;
        me.use[1].maskSource[0] = 5;
    }
    host.mes[0].source[12] = 127;  // an external-DPM output on M/E 1
    for (int o = 1; o <= 48; ++o) host.outputSource[o] = uint16_t(97 + o % 30);
    CFrameTallyMgr mgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), &host);
    mgr.setSuiteMEMapping(CDeviceID(kDIDME, 4u, 0u, 0u, 0u), CDeviceID(kDIDME, 3u, 0u, 0u, 0u), 2);
    for (int k = 2; k <= 5; ++k) {
        tallytest::panelSet(mgr, kPIDTallyCalcOn, tallytest::calcDID(k), 1, 'b');
        tallytest::panelSet(mgr, kPIDTallyCalcType, tallytest::calcDID(k), int16_t(k % 3));
        for (int i = 1; i <= 3; ++i) tallytest::panelSet(mgr, kPIDCalcLevel, tallytest::calcDID(k, i), int16_t(k - 1));
        for (int i = 1; i <= 4; ++i) {
            tallytest::panelSet(mgr, kPIDMETallyTrib, tallytest::calcDID(k, i), int16_t(i - 1));
            tallytest::panelSet(mgr, kPIDMELapTallyTrib, tallytest::calcDID(k, i), int16_t(i - 1));
            tallytest::panelSet(mgr, kPIDBusIsoMETallyTrib, tallytest::calcDID(k, i), int16_t(11 + i));
        }
    }
    mgr.fieldUpdate();
    host.published.reserve(1u << 16);
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        // Alternate one source so that publishing has changes to send.
        host.mes[3].source[12] = host.mes[3].source[12] == 5 ? 6 : 5;
        if (host.published.size() > (1u << 15)) host.published.clear();
        const auto t0 = Clock::now();
        mgr.fieldUpdate();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_TallyFieldUpdate);

}  // namespace
