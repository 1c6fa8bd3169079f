// The hardware model's field routine over a full frame: five M/E boards and
// the external DPM fitted, every keyer on at half opacity in modes 0 to 4
// by position with its wipe rotating, every main ramp half way through a
// wipe and every complex wipe rotating. fieldShare is the part of a
// 16.683 ms field one routine takes (budget 0.1); it must allocate nothing.
// BM_KeyersOneField is the keyers' part of it alone: all 34 keyers' steps
// (budget 0.04). BM_ChromaSetupField has every keyer in chroma key set-up
// (cursor on) and runs their chroma keys and video processing with the 24
// backgrounds (budget 0.02). BM_FormatConversionOneField is the scalers'
// and set-definition units' calculations with the 48 mapped outputs'
// processing through a set made for the field, every match definition
// taken over with auto-detection and cropping on (budget 0.015).
#include <benchmark/benchmark.h>

#include "bench/AllocationCount.h"
#include "bench/FullFrame.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureSimpleWipe.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "tests/support/FakeMeBoardPort.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainAutoSM.h"
#include "transitions/MainRamp.h"

namespace {

using benchframe::AllBoards;
using benchframe::setUpFrame;

void BM_HalFieldFullFrame(benchmark::State& state) {
    FakeMeBoardPort port;
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    AllBoards boards;
    HalCalc calc(&root, CMainHal::getInstance());
    calc.setBoardConfig(&boards);
    setUpFrame(root);
    // The boards are found; the sends' engine requests are served in the
    // field after.
    for (int i = 0; i < 3; ++i) calc.doField();
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        calc.doField();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    initDestinationTable(nullptr, nullptr);
    CMainHal::resetInstance();
}

void BM_KeyersOneField(benchmark::State& state) {
    FakeMeBoardPort port;
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    AllBoards boards;
    HalCalc calc(&root, CMainHal::getInstance());
    calc.setBoardConfig(&boards);
    setUpFrame(root);
    calc.doField();
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 10u})
            for (int k = 0; k < (id == 10 ? 4 : CFrFeatureME::kNumKeyers); ++k) calc.calcKeyer(id, k);
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    initDestinationTable(nullptr, nullptr);
    CMainHal::resetInstance();
}

void BM_ChromaSetupField(benchmark::State& state) {
    FakeMeBoardPort port;
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    AllBoards boards;
    HalCalc calc(&root, CMainHal::getInstance());
    calc.setBoardConfig(&boards);
    setUpFrame(root);
    for (int16_t id : {0, 1, 2, 3, 4, 10})
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            CFrFeatureKeyer* keyer = root.getME(id)->getKeyer(k);
            keyer->getModeParam().set(3);
            keyer->getChromaKeyer().getCursorOn().set(true);
        }
    calc.doField();
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 10u}) {
            for (int k = 0; k < (id == 10 ? 4 : CFrFeatureME::kNumKeyers); ++k) {
                calc.calcChromaKey(id, k);
                calc.calcKeyerVideoProcessing(id, k);
            }
            for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) calc.calcBackground(id, b);
        }
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    initDestinationTable(nullptr, nullptr);
    CMainHal::resetInstance();
}

void BM_FormatConversionOneField(benchmark::State& state) {
    FakeMeBoardPort port;
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    AllBoards boards;
    HalCalc calc(&root, CMainHal::getInstance());
    calc.setBoardConfig(&boards);
    setUpFrame(root);
    CSystemConfig& config = *root.getSystemConfig();
    for (int i = 0; i < CSystemConfig::kNumMatchDefs; ++i) {
        CFrFeatureMatchDef* md = config.getMatchDef(i);
        md->getOverride().set(true);
        md->getEnable().set(true);
        md->getAutoEnable().set(true);
        md->getCropEnable().set(true);
        md->getCrop(0).set(-1.0f);
        port.setScalerStatus(i / 4, i % 4, true, 0);
    }
    calc.doField();
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        calc.calcMatchDefinitions();
        calc.calcSetDefinitions();
        CMeRegisterBlock outputs;
        calc.calcOutputProcessing(outputs, calc.getSystemPictureFormat());
        calc.calcAuxOutputProcessing(outputs);
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    initDestinationTable(nullptr, nullptr);
    CMainHal::resetInstance();
}

}  // namespace

BENCHMARK(BM_HalFieldFullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyersOneField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChromaSetupField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatConversionOneField)->Unit(benchmark::kMicrosecond);
