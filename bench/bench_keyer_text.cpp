// A keyer's copy/swap text: writing and reading its full state (the read
// makes register 1003 live), and writing then reading memory operation 7
// (each of the 250 memories in turn), each as a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "emem/RegParamTemplates.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void setContext(CFrFeatureKeyer& keyer, uint16_t arg, uint32_t code)
{
    keyer.mValueA = arg;
    keyer.mValueB = code;
    keyer.mValueC = 0;
    keyer.mValueD = 0;
}

// One round: the state written live from one keyer, read into register
// 1003 of the other.
void copyRound(benchmark::State& state, uint16_t arg, uint32_t code)
{
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& from = *me.getKeyer(0);
    CFrFeatureKeyer& to = *me.getKeyer(1);
    double writeNs = 0, readNs = 0;
    for (auto _ : state) {
        std::stringstream text;
        gRegStreamContext = CRegisterTarget{};
        gRegStreamContext.mLive = 1;
        setContext(from, arg, code);
        auto t0 = Clock::now();
        from.writeText(text);
        writeNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        gRegStreamContext.mLive = 0;
        gRegStreamContext.set(kRegScratch, 0, 0);
        setContext(to, arg, code + 1);
        t0 = Clock::now();
        if (!to.readText(text)) {
            state.SkipWithError("the text did not read back");
            break;
        }
        readNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["write_field_share_pct"] = 100.0 * writeNs / n / kFieldNs;
    state.counters["read_field_share_pct"] = 100.0 * readNs / n / kFieldNs;
    gRegStreamContext = CRegisterTarget{};
}

void BM_KeyerFullStateTextPerField(benchmark::State& state) { copyRound(state, 0, CFrFeatureKeyer::kCopyFull); }
BENCHMARK(BM_KeyerFullStateTextPerField);

void BM_KeyerEachMemoryTextPerField(benchmark::State& state) { copyRound(state, 7, CFrFeatureKeyer::kCopyMemories); }
BENCHMARK(BM_KeyerEachMemoryTextPerField);

}  // namespace
