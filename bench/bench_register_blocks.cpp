// One field's register-block work: the operations the keyer, mixer and
// background calculations issue on all 34 keyer, 6 mixer and 24 background
// blocks, as a share of a 16,683 us field (budget 3 %), with the heap
// allocations made across the loop (which must be 0); and the wipe
// generators' field: 24 pattern generators, 60 edge operations and 6
// cascade writes (budget 2 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/AllocationCount.h"
#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/MeBkgdRegisterBlock.h"
#include "hal/MeMixerRegisterBlock.h"
#include "hal/MeTimingRegisterBlock.h"
#include "hal/VpWipesRegisterBlock.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

using Clock = std::chrono::steady_clock;
// A field of 16,683 us in nanoseconds. A budget of 3 % is therefore 500,490 ns and one of 2 % is
// 333,660 ns.
constexpr double kFieldNs = 16683000.0;
constexpr uint32_t kMeIds[6] = {0, 1, 2, 3, 4, 10};

struct Blocks {
    std::vector<std::unique_ptr<CKeyerRegisterBlock>> keyers;
    std::vector<std::unique_ptr<CMeMixerRegisterBlock>> mixers;
    std::vector<std::unique_ptr<CMeBkgdRegisterBlock>> backgrounds;
    Blocks()
    {
        for (uint32_t me : kMeIds) {
            // Id 10 gets four keyers and the other five ids get six, so 5 * 6 + 4 = 34.
            for (uint32_t k = 0; k < (me == 10 ? 4u : 6u); ++k) keyers.emplace_back(new CKeyerRegisterBlock(me, k));
            mixers.emplace_back(new CMeMixerRegisterBlock(me));
            for (uint32_t b = 0; b < 4; ++b) backgrounds.emplace_back(new CMeBkgdRegisterBlock(me, b));
        }
    }
};

void keyerField(CKeyerRegisterBlock& k, const CMatteConverter& a, const CMatteConverter& b, float t)
{
    k.setKeyClipGain(1, 0.3f + t, 1.5f);
    k.setKeySelect(1, 0.8f);
    k.setShapedKey(true);
    k.setKeySize(1.5f + t);
    k.setKeyHorzPosition(t - 0.5f);
    k.setShadowCurve(false, 0.2f, 0.7f);
    k.setShadowSelect(2, 0.5f);
    k.setShadowOn(true);
    k.setChromaKeyActive(true);
    k.setPrimarySuppression(30.0f + t, 0.5f, 0.4f, 1.2f);
    k.setSecondarySuppression(60.0f, 0.25f, 0.3f, 1.1f, 75.0f);
    k.setFlareVector(45.0f, 0.1f);
    k.setMatteFill(true);
    k.setMatteColour1(&a);
    k.setMatteColour2(&b);
    k.setMatteColour3(&a);
    k.setMatteColour4(&b);
    k.setVpMatteSelectA(2);
    k.setVpMatteSelectB(5);
    k.setVpMatteEnable(true);
    k.setMaskOpacity(0.9f, 1.0f);
    k.setMask2Transparency(100);
    k.setColourMatrix(1.1f, 0.05f, 0.9f, -0.02f, 1.0f, 0.01f);
    k.setColourCorrectorRed(1.2f, 0.05f, 0.3f);
    k.setColourCorrectorGreen(1.0f, 0.0f, 0.0f);
    k.setColourCorrectorBlue(0.9f, -0.05f, -0.2f);
    k.setColourCorrectorBypass(false);
    k.setPseudoColourHueMod(0.4f, 1.3f, 120.0f, 0.8f, false);
    k.setPosterize(false, 0, 0);
    k.setSolarize(false, 0, 0);
    k.setPixelatorOn(true);
    k.setPixelatorSizes(12.0f, 0.25f);
    k.stepKeyStoreFillSave(2, 3);
    k.stepKeyStoreCutSave(3, 3);
}

// One mixer gets 95 calls: one read whose values are dropped, six opacities, 20 calls for each of
// four indices and eight output fields. Six mixers make 570.
void mixerField(CMeMixerRegisterBlock& m, const CMatteConverter& a, const CMatteConverter& b, float t)
{
    uint16_t s1 = 0, s2 = 0, s3 = 0;
    m.readSampledColour(s1, s2, s3);
    // Six opacities go to each mixer, also to that of id 10, which has only four keyer blocks.
    for (uint32_t p = 0; p < 6; ++p) m.setKeyerOpacity(p, 0.5f + t, 2);
    for (uint32_t i = 0; i < 4; ++i) {
        m.setBusWordsA(i, 1, 2, 3, true, false);
        m.setBusWordsB(i, 2, 1, 0, false, true);
        m.setBusWordsC(i, 3, 0, 1, true, true);
        for (uint32_t layer = 0; layer < 6; ++layer) {
            m.setLayerWordsA(i, layer, static_cast<uint16_t>(layer), 1, true, false);
            m.setLayerWordsB(i, layer, static_cast<uint16_t>(layer), 2, false, true);
        }
        m.setLayerWordsC(i, 0, 1, 1, true, true);
        m.setRampCurve(i, true, t, 0.25f, 0.75f, 1.0f, 0.5f);
        m.setMixFlag(i, true);
        m.setMixFlag2(i, false);
        m.setMatteColours(i, &a, 1, &b, 2);
    }
    for (uint32_t i = 0; i < 8; ++i) m.setOutputField(i, true, i % 4);
}

// Makes ten calls on one block. Only the first matrix argument follows t; the rest repeat in each
// field.
void backgroundField(CMeBkgdRegisterBlock& g, float t)
{
    g.setColourMatrix(1.0f + t, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    g.setCorrectorRed(1.1f, 0.02f, 0.2f);
    g.setCorrectorGreen(1.0f, 0.0f, 0.0f);
    g.setCorrectorBlue(0.95f, 0.0f, -0.1f);
    g.setCorrectorBypass(false);
    g.setPseudoColourHueMod(0.5f, 1.2f, 90.0f, 0.7f, true);
    g.setPosterize(true, 8, 2);
    g.setSolarize(false, 0, 0);
    g.setPixelatorOn(false);
    g.setPixelatorSizes(8.0f, 0.0f);
}

// Runs the three field functions over all blocks in each iteration and adds up only their time.
// That is 34 * 34 + 570 + 24 * 10 = 1,966 calls, so the 3 % budget leaves about 254 ns a call.
void BM_BlocksOneField(benchmark::State& state)
{
    // Declared before the blocks, so it is destroyed after them and exists for their whole life.
    FakeMeBoardPort port;
    Blocks blocks;
    CMatteConverterBT601 a;
    CMatteConverterBT709 b;
    b.mHue = 250.0f;
    // The limit tables are built once, before.
    keyerField(*blocks.keyers[0], a, b, 0.0f);
    double ns = 0;
    float t = 0.0f;
    // Taken after the setup and the first keyer pass, so that building the blocks and the one-time
    // tables is not counted.
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        // The step comes before the work, so the first field runs with 0.01; 0 is first used after
        // a wrap.
        t = t >= 0.5f ? 0.0f : t + 0.01f;
        const auto t0 = Clock::now();
        for (auto& k : blocks.keyers) keyerField(*k, a, b, t);
        for (auto& m : blocks.mixers) mixerField(*m, a, b, t);
        for (auto& g : blocks.backgrounds) backgroundField(*g, t);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        // Makes the compiler assume that memory is read here, so it cannot drop stores as unused.
        // It stands outside the timed span.
        benchmark::ClobberMemory();
    }
    // The right side is evaluated before the counter's map entry is created, so that entry's own
    // allocation is not in the figure. It is the total over all iterations, not per field.
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_BlocksOneField);

}  // namespace

namespace {

// Makes 18 calls on one block: two for each of four generators, then ten edge operations.
void wipeField(CVpWipesRegisterBlock& w, float t)
{
    for (uint32_t n = 0; n < 4; ++n) {
        // Gives 6, 19, 32 and 45 for n = 0 to 3. The modulo would first act at n = 5, where 71
        // becomes 6.
        const int32_t pattern = int32_t((n * 13 + 6) % 65);
        w.setWipePattern(n, CVpWipesRegisterBlock::SPattern{n % 2, pattern, t - 0.2f, 0.1f, 0.2f, t, 2, 1, t, 0.05f,
                                                            0.1f});
        w.setModulation(n, false, 0.3f, 2.0f, 1, false, 0.2f, 1.5f, 2);
    }
    // Ten edge operations per M/E.
    w.setEdge(0, t, 0.1f, 0, 0.02f, 0, true, false, 1, 3, false);
    w.setOppositeEdge(0, t, 0.1f, 0, 0.02f, 0, true, false, 1, 3);
    w.setEdgeBySource(1, t, 0.2f, 0, 0.0f, 1, true, true, 2, 16, true);
    w.setOppositeEdgeBySource(1, t, 0.2f, 0, 0.0f, 1, true, true, 2, 16);
    w.setKeyEdge(2, t, 0.05f, true, false, 3, 9);
    w.setKeyEdgeWithWidth(2, t, 0.05f, true, false, 0.1f, 0.5f, 3, 9);
    w.setEdgeAndDefaultPattern(3, 1, t, 0.1f, 0, 0.01f, 0, true, false, 4, 0, false);
    w.setBorderWipe(3, t, 2, 5, 0, 0.03f, 0.1f, -0.2f, 0.5f, 3, 5, 0.05f, t);
    w.setMix(0, t);
    w.setDipMix(1, t, 0.3f, 0.7f);
}

// No field runs before the count starts here, unlike in BM_BlocksOneField, so an allocation made
// on the first use of a block shows in the counter.
void BM_WipeBlocksOneField(benchmark::State& state)
{
    FakeMeBoardPort port;
    std::vector<std::unique_ptr<CVpWipesRegisterBlock>> wipes;
    std::vector<std::unique_ptr<CMeTimingRegisterBlock>> timing;
    for (uint32_t me : kMeIds) {
        wipes.emplace_back(new CVpWipesRegisterBlock(me));
        timing.emplace_back(new CMeTimingRegisterBlock(me));
    }
    double ns = 0;
    float t = 0.0f;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        t = t >= 1.0f ? 0.0f : t + 0.01f;
        const auto t0 = Clock::now();
        for (auto& w : wipes) wipeField(*w, t);
        // i is the position in the vector, not the M/E id: the six blocks get depths 0, 1, 2, 3,
        // 0, 1, and the last of them is id 10.
        for (uint16_t i = 0; i < timing.size(); ++i) timing[i]->setCascadeDepth(i % 4);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_WipeBlocksOneField);

}  // namespace
