// The edit controller's heaviest packets on the link's task, through a hub
// that only counts: every level delegated (30 sets, scheduled and sent on
// the command thread) and a save of every register (1,000 file requests
// handed over at once), as a share of the 16.683 ms field ("ratio").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "devices/editor/EditorInterpreter.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PISetData.h"
#include "suite/ExtDeviceSrcMaps.h"

namespace {

constexpr double kFieldMs = 16.683;

class CountingHub : public ObjMapBase {
public:
    std::atomic<uint32_t> sets{0}, files{0};
    int16_t processSetMessage(CPISetData*) override {
        ++sets;
        return 0;
    }
    int32_t queueFileSave(CPIFileData*) override {
        ++files;
        return 1;
    }
};

struct World {
    CountingHub hub;
    ObjMap registry;
    CEditorSrcMappingPrefs prefs{registry};
    CEditorInterpreter* editor;
    World() {
        prefs.getEditorIfOn().set(true);
        editor = new CEditorInterpreter(nullptr, CDeviceID(kDIDProtocol, 2, 0), CFrameID(), &hub, 2);
        editor->setMappingPrefs(&prefs);
    }
};

World& world() {
    static World* w = new World();
    return *w;
}

void run(benchmark::State& state, const std::vector<uint8_t>& packet, bool waitForSchedule) {
    World& w = world();
    const uint32_t before = w.hub.sets + w.hub.files;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.editor->handlePacket(packet.data(), uint32_t(packet.size()));
        if (waitForSchedule)
            while (w.editor->getScheduledCount() != 0) std::this_thread::yield();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ratio"] = totalMs / double(state.iterations()) / kFieldMs;
    // What reached the hub per packet: 30 sets, or 1,000 file requests.
    state.counters["calls"] = double(w.hub.sets + w.hub.files - before) / double(state.iterations());
}

void BM_EditorEveryLevelDelegated(benchmark::State& state) { run(state, {0x04, 0x01, 0xC6, 0x05, 0x0C}, true); }
BENCHMARK(BM_EditorEveryLevelDelegated)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EditorSaveEveryRegister(benchmark::State& state) {
    run(state, {0x06, 0x00, 0xDF, 0xFF, 0x00, 0x00, 0x00}, false);
}
BENCHMARK(BM_EditorSaveEveryRegister)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
