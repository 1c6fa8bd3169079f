// A panel's save of all 1000 E-MEM registers turned into jobs (1000
// emptiness questions, 1000 jobs, one folder) against fixture owners that
// answer "not empty", as a multiple of the same 1000 questions delivered
// through the root to the suite's master E-MEM ("ratio", budget 1.5).
// "questions_us": the 1000 questions against the fixture owners.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsJobs.h"
#include "nv/PIFileData.h"
#include "platform/settings.h"
#include "stillstore/FileOpsManager.h"

namespace {

class FixtureOwners : public CFileOpsOwner {
public:
    // The answer goes back in the message itself: 0 in mArg[1] stands for "not empty", so no
    // register is passed over and each yields a job.
    uint32_t deliver(CFrameMsg& msg) override {
        msg.mArg[1] = 0;
        ++deliveries;
        return kIOCSuccess;
    }
    // Each logical ID resolves to itself, so no lookup adds to the time.
    bool resolveForSurface(const CDeviceID& logical, int16_t, CDeviceID& resolved) const override {
        resolved = logical;
        return true;
    }
    void releaseConnectionSemaphore() override {}
    bool isIOCReady() const override { return true; }
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    size_t deliveries = 0;
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_UserFileJobsOf1000Registers(benchmark::State& state) {
    // The process ID in the name keeps runs side by side out of each other's folder.
    const std::filesystem::path drive =
        std::filesystem::temp_directory_path() / ("frame-bench-userjobs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(drive / "User");
    platform::settings::set("drive_c", drive.string());
    CSysResourceMgr root;
    CFileOpsManager* rooted = root.getFileOpsManager();
    FixtureOwners owners;
    // owners is declared before the manager that is handed its address, so it outlives it.
    auto manager = std::make_unique<CFileOpsManager>(CDeviceID(kDIDSystem, 5), CFrameID(), &owners);
    CPIFileData request(7);
    request.mFileType = 2;
    request.mFirst = 0;
    // Both ends count: 0 to 999 is 1000 registers.
    request.mLast = 999;
    request.mControlPoint = 3;
    request.mFileName = "C:\\User";
    double jobsNs = 0.0;
    double questionsNs = 0.0;
    double rootNs = 0.0;
    for (auto _ : state) {
        manager->getUserRequest() = request;
        auto start = std::chrono::steady_clock::now();
        manager->addUserFileJobs();
        jobsNs += since(start);
        state.PauseTiming();
        // Emptied so that each iteration starts from an empty list instead of a growing one. The
        // hand-kept clock has already stopped; the pause keeps the clearing out of the library's
        // own time too.
        manager->getJobs().clear();
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        // The first argument counts from 1, the second from 0: the first question is (1, 0), the
        // last (1000, 999).
        for (uint32_t r = 0; r < 1000; ++r) benchmark::DoNotOptimize(manager->isRegisterEmpty(uint16_t(r + 1), r));
        questionsNs += since(start);

        start = std::chrono::steady_clock::now();
        for (uint32_t r = 0; r < 1000; ++r) benchmark::DoNotOptimize(rooted->isRegisterEmpty(uint16_t(r + 1), r));
        rootNs += since(start);
    }
    const double iterations = double(state.iterations());
    // The sums are in nanoseconds: 6,000,000 ns over 3 iterations gives 2000 µs.
    state.counters["jobs_us"] = jobsNs / iterations / 1e3;
    state.counters["questions_us"] = questionsNs / iterations / 1e3;
    state.counters["root_us"] = rootNs / iterations / 1e3;
    state.counters["ratio"] = rootNs > 0.0 ? jobsNs / rootNs : 0.0;
    manager.reset();
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, so leftovers do not end
    // the run.
    std::filesystem::remove_all(drive, ignored);
}
BENCHMARK(BM_UserFileJobsOf1000Registers)->Unit(benchmark::kMicrosecond);

}  // namespace
