// The registry lookup that every panel message does once, in a registry of
// 10,000 parameters (100 devices of 100 PIDs each).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"

namespace {

// Times key lookups and repeated sets in an ObjMap of 10,000 int16 parameters; each benchmark
// builds its own static registry once and keeps it across repeated runs.
constexpr int kDevices = 100;
constexpr int kPIDs = 100;

struct Registry {
    Registry()
    {
        for (int d = 0; d < kDevices; ++d) {
            const CDeviceID did(0x02000000u + static_cast<uint32_t>(d));
            for (int p = 0; p < kPIDs; ++p) {
                params.emplace_back(new CParamInt16(static_cast<uint16_t>(4000 + p), false, 0, 0, 1000));
                map.registerObj(did, params.back().get(), nullptr);
            }
        }
    }
    // The map gets raw pointers to these parameters. Declared first, the vector is destroyed after
    // the map, and its growth moves the unique_ptrs, not the parameters.
    std::vector<std::unique_ptr<CParamInt16>> params;
    ObjMap map;
};

void BM_ObjMapFind(benchmark::State& state)
{
    static Registry registry;
    uint32_t i = 0;
    for (auto _ : state) {
        const uint16_t pid = static_cast<uint16_t>(4000 + i % kPIDs);
        const uint32_t did = 0x02000000u + (i / kPIDs) % kDevices;
        benchmark::DoNotOptimize(registry.map.find(pid, did, 0));
        // 37 shares no factor with 10,000, so the walk reaches every key before repeating: i = 111
        // gives PID 4011 of device 1.
        i += 37;
    }
}
BENCHMARK(BM_ObjMapFind);

void BM_ObjMapProcessSet(benchmark::State& state)
{
    static Registry registry;
    CPISetData data;
    data.mPID = 4050;
    data.mDeviceID = CDeviceID(0x02000032u);
    data.setInt16(10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.map.processSetMessage(&data));
    }
}
BENCHMARK(BM_ObjMapProcessSet);

}  // namespace
