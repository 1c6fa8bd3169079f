// The start-up load of a full drive: every file of the NV set present as a
// small copy of its kind, queued as the start-up queues them and run by the
// job loop through an owner that takes every document. Reported with the
// start-up's own yardstick: the ratio to the 4020 fields (at 59.94 fields a
// second) after which the switcher would be made fully operational anyway.
// Budget: 20 % of that time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "nv/NVFile.h"
#include "platform/settings.h"
#include "stillstore/FileOpsManager.h"

namespace {

class TakingOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
};

constexpr double kFieldsUntilOperational = 4020.0 / 59.94;  // seconds

void BM_StartupLoadOfTheWholeNVSet(benchmark::State& state) {
    char tmpl[] = "/tmp/frame-bench-drive-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root || !platform::settings::set("drive_c", root)) {
        state.SkipWithError("no drive C");
        return;
    }
    TakingOwner owner;
    {
        // The folders, then one small copy of every file of the set.
        CFileOpsManager files(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        for (uint16_t id = 1; id <= CFileOpsManager::kLastFileId; ++id) {
            FileSlot& slot = files.getSlot(id);
            if (!slot.hasCopies) continue;
            CNVFile file(int(slot.fileKind));
            nvSaveXmlDocument(slot.firstCopy.c_str());
        }
    }
    double ratio = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CFileOpsManager manager(CDeviceID(kDIDSystem, 5), CFrameID(), &owner);
        manager.queuePersistentLoads();
        manager.queueRegisterLoads();
        int jobs = 0;
        while (manager.processNextJob()) ++jobs;
        benchmark::DoNotOptimize(jobs);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ratio = took.count() / kFieldsUntilOperational;
    }
    state.counters["ratio_to_4020_fields"] = ratio;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_StartupLoadOfTheWholeNVSet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
