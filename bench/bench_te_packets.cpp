// One field's packet blocks: the twenty busiest engines' records (see
// bench_te_field.cpp) packed into their boards' TE dual-port RAM images,
// with no trace armed.
#include <benchmark/benchmark.h>

#include <memory>

#include "features/transform/TEPackets.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/TEPacketControl.h"
#include "tests/features/transform/TEBusyFrame.h"

// The TE images made once and the packet builder installed, as the
// running program has them; bench_te_field.cpp's field includes the packing.
void installTEPackets() {
    static const bool made = [] {
        for (uint16_t id = 2; id <= 6; ++id)
            for (int unit = 0; unit < 2; ++unit) CFiMeDPRamIO::createImages(id, unit);
        CTEHardwareIface::installPacketBuilder(&CTEPackets::instance());
        return true;
    }();
    (void)made;
}

namespace {

constexpr double kFieldNs = 16.683e6;

// The counter "field_share": the packing of all 20 engines over the field
// period.
void BM_TEPacketsOneField(benchmark::State& state) {
    installTEPackets();
    auto frame = std::make_unique<tetest::BusyFrame>();
    frame->manager.fieldUpdate();
    frame->turn();
    frame->manager.fieldUpdate();
    CTEPackets& packets = CTEPackets::instance();
    for (auto _ : state) {
        for (uint32_t e = 0; e < tetest::BusyFrame::kEngines; ++e)
            packets.buildEngine(e, frame->manager.getEngine(e).getChannelRecord(), 2, 1, 60);
        benchmark::ClobberMemory();
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TEPacketsOneField);
