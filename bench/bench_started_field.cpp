// The field task's fields in the tree the frame program starts, beside
// BM_FieldTaskOneField's tree of its own: the simulated frame set up as the
// program's (sim::setUpProgramFrame: its settings' boards, its chassis
// memory as shipped), a drive C of the stand-in files tools/run provides, and
// the frame's control processor and application started as the program
// starts them (CCorvantaFrame: the chassis and its DMA, the HAL, the
// application hooks, the start-up object with its resource manager, hardware
// model and field task, and all that their start installs).
// The fields are the simulated frame's own, free running, each worked by the
// field task's thread as the program's are (nothing else runs a field): once
// the frame is fully operational with every M/E board configured, each of
// the next fields is timed on that thread from its first step to its last
// (the task's trace hook), in wall time and the thread's processor time.
// Fields 16.7 ms apart, as the program's, find the processor's caches as the
// rest of the machine left them: on a busy machine a field takes up to
// twice what the same field takes straight after another.
// "p50_field" and "p99_field" are the share of a 16,683 us field that the
// median and the 99th-percentile field take, "*_cpu" the same of the
// field task's processor time; "*_us" the same in microseconds.
// Not started: the network services and the local console (no field work;
// the console would take the terminal) and the monitor loop.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/CorvantaFrame.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/mainframe/api/SysManage/ApplicationHooks.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/runtime/SystemDump.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"
#include "tests/support/PortSlots.h"

namespace {

constexpr double kFieldUs = 16683.0;
constexpr int kStartTimeoutS = 120;

double nowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The controller's and the boards' files that tools/run puts on a drive C:
// the FPGA images (the simulated FPGAs take any bytes), a small image-store
// operating system and the half-M/E test patterns (12 lines of 2048 words).
void writeStandInDrive(const std::filesystem::path& root) {
    const std::filesystem::path fpga = root / "FPGA";
    std::filesystem::create_directories(fpga);
    for (const char* name : {"qxsynca", "qxsdhm0a", "qxsdhm1a", "qxsdrrb", "qxsdrata", "qxhdhm0a", "qxhdhm1a",
                             "qxhdrrb", "qxhdrata"})
        writeFile(fpga / (std::string(name) + ".rbf"), "\377\377\142\152");
    writeFile(fpga / "qxssa.svf", "SIR 8 TDI (A5);\nSDR 16 TDI (1234);\n");
    for (const char* stem : {"sd", "720", "1080"}) {
        for (const bool luma : {true, false}) {
            std::string words;
            for (int i = 0; i < 12 * 2048; ++i) {
                const int word = luma ? 64 + (i % 2048) * 876 / 2047 : 512;
                words += char(word & 0xFF);
                words += char(word >> 8);
            }
            writeFile(fpga / (std::string(stem) + (luma ? "yPat.bin" : "cPat.bin")), words);
        }
    }
    uint32_t x = 0x2545F491u;
    for (const std::string& name : meBoardImageFileNames()) {
        std::string bytes(4096, '\0');
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 24);
        }
        writeFile(fpga / name, bytes);
    }
}

// Filled on the field task's thread through its trace hook: a field starts
// at its first step (the activity LED or the interrupt source) and ends at
// its last (the busy LED off); a field the hook joined part way is left out.
// Fields are timed from the 120th after the one that found every M/E board
// slot of the hardware model holding its board (read on the task's thread,
// which alone writes it): what the boards' start set going settles first.
class FieldClock {
public:
    static constexpr int kSettleFields = 120;

    FieldClock(const HalCalc& model, size_t fields) : mModel(model) {
        mWall.reserve(fields);
        mCpu.reserve(fields);
    }
    static void trace(CFieldRateTask::eFieldStep step, void* context) {
        static_cast<FieldClock*>(context)->step(step);
    }
    // Waits for the next field's figures; false when none came in time.
    bool next(double& wallUs, double& cpuUs, int timeoutS) {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mDone.wait_for(lock, std::chrono::seconds(timeoutS), [&] { return mTaken < mWall.size(); }))
            return false;
        wallUs = mWall[mTaken];
        cpuUs = mCpu[mTaken];
        ++mTaken;
        return true;
    }
    std::vector<double> wall() {
        std::lock_guard<std::mutex> lock(mLock);
        return mWall;
    }
    std::vector<double> cpu() {
        std::lock_guard<std::mutex> lock(mLock);
        return mCpu;
    }

private:
    void step(CFieldRateTask::eFieldStep step) {
        if (!mInField) {
            if (step != CFieldRateTask::kStepActivityLed && step != CFieldRateTask::kStepEnableSource) return;
            mInField = true;
            mWallStart = nowUs();
            mCpuStart = threadCpuUs();
        }
        if (step != CFieldRateTask::kStepBusyLedOff) return;
        const double cpu = threadCpuUs() - mCpuStart;
        const double wall = nowUs() - mWallStart;
        mInField = false;
        if (mSettling < 0) {
            bool boards = true;
            for (int index = 0; index < HalCalc::kNumMEIndexes; ++index) boards = boards && mModel.getBoardState(index) != 0;
            if (boards) mSettling = kSettleFields;
            return;
        }
        if (mSettling > 0) {
            --mSettling;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mWall.size() == mWall.capacity()) return;
            mWall.push_back(wall);
            mCpu.push_back(cpu);
        }
        mDone.notify_one();
    }

    const HalCalc& mModel;
    // The task's thread's own.
    bool mInField = false;
    double mWallStart = 0, mCpuStart = 0;
    int mSettling = -1;  // -1: a board slot is still empty
    std::mutex mLock;
    std::condition_variable mDone;
    std::vector<double> mWall, mCpu;
    size_t mTaken = 0;
};

// Drive C, the chassis memory and the ports of the started tree, apart from
// any program or test on the machine; all of it is undone at the end.
class StartedFrameSettings {
public:
    StartedFrameSettings() {
        char tmpl[] = "/tmp/frame-bench-started-XXXXXX";
        if (const char* made = mkdtemp(tmpl)) mRoot = made;
        // The ports are a slot of the tests' scheme, so that a test or
        // another benchmark beside it never meets them.
        std::vector<std::pair<std::string, std::string>> values = testsupport::framePortSettings();
        values.emplace_back("drive_c", mRoot + "/c");
        values.emplace_back("eeprom_dir", mRoot + "/eeprom");
        for (const auto& v : values) {
            std::string before;
            mBefore.emplace_back(v.first, platform::settings::codeValue(v.first, &before), before);
            mSet = platform::settings::set(v.first, v.second) && mSet;
        }
        if (ok()) writeStandInDrive(mRoot + "/c");
    }
    ~StartedFrameSettings() {
        for (const Before& b : mBefore) {
            if (b.wasSet)
                platform::settings::set(b.key, b.value);
            else
                platform::settings::unset(b.key);
        }
        std::error_code ec;
        if (!mRoot.empty()) std::filesystem::remove_all(mRoot, ec);
    }
    bool ok() const { return !mRoot.empty() && mSet; }

private:
    // What code had set before, put back at the end.
    struct Before {
        Before(std::string k, bool set, std::string v) : key(std::move(k)), wasSet(set), value(std::move(v)) {}
        std::string key;
        bool wasSet;
        std::string value;
    };
    std::string mRoot;
    bool mSet = true;
    std::vector<Before> mBefore;
};

bool waitFor(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void BM_StartedFrameField(benchmark::State& state) {
    StartedFrameSettings settings;
    if (!settings.ok()) {
        state.SkipWithError("no drive C or settings for the started frame");
        return;
    }
    std::unique_ptr<FieldClock> clock;
    {
        sim::FrameHardware hw;
        sim::setUpProgramFrame(hw);
        // As the program's start: the frame, the dump's folder, the control
        // processor and then the application.
        CVirtualFrame* frame = createFrameInstance();
        auto* corvanta = dynamic_cast<CCorvantaFrame*>(frame);
        CSystemDump::getInstance();
        if (corvanta && frame->startControlProc()) frame->startTheApplication();
        CStartupObject* startup = corvanta ? corvanta->getStartupObject() : nullptr;
        CFieldRateTask* task = startup ? startup->getFieldTask() : nullptr;
        if (!task || !startup->getHalCalc()) {
            state.SkipWithError("the application did not start");
        } else if (!waitFor([&] { return task->isFullyOperational(); }, kStartTimeoutS)) {
            state.SkipWithError("the frame did not become fully operational");
        } else {
            clock.reset(new FieldClock(*startup->getHalCalc(), static_cast<size_t>(state.max_iterations)));
            task->setFieldTrace(&FieldClock::trace, clock.get());
            int timeoutS = kStartTimeoutS;  // the boards first
            for (auto _ : state) {
                double wallUs = 0, cpuUs = 0;
                if (!clock->next(wallUs, cpuUs, timeoutS)) {
                    state.SkipWithError("no field timed in time (an M/E board slot stayed empty?)");
                    break;
                }
                timeoutS = 5;
                state.SetIterationTime(wallUs * 1e-6);
            }
            task->setFieldTrace(nullptr, nullptr);
        }
        // The program's stop, less its process exit; the clock outlives
        // the field task.
        if (frame) frame->stopForExit();
        delete frame;
        removeApplicationHooks();
        CMainHal::resetInstance();
    }
    if (!clock) return;
    const auto percentiles = [&](std::vector<double> us, const char* p50, const char* p99, const char* p50Us,
                                 const char* p99Us) {
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        const double median = us[us.size() / 2], high = us[us.size() * 99 / 100];
        state.counters[p50] = median / kFieldUs;
        state.counters[p99] = high / kFieldUs;
        state.counters[p50Us] = median;
        state.counters[p99Us] = high;
    };
    percentiles(clock->wall(), "p50_field", "p99_field", "p50_us", "p99_us");
    percentiles(clock->cpu(), "p50_field_cpu", "p99_field_cpu", "p50_cpu_us", "p99_cpu_us");
}

}  // namespace

// 1200 fields: 20 s of the frame's fields.
BENCHMARK(BM_StartedFrameField)->Iterations(1200)->UseManualTime()->Unit(benchmark::kMicrosecond);
