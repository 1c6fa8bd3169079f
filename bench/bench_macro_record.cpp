// Every panel message passes the suite's macro manager: 10,000 sets,
// addressed as the hub addresses them, through recordCplMessage and on to a
// delivery that does nothing, against the same messages handed straight to
// that delivery. Counters: "ratio_idle" (not recording, target at most 1.2),
// "ratio_recording" (each set a step line, target at most 3) and
// "held_bytes_per_set" (what a capture slot keeps per held set); and
// "ns_straight", "ns_recording" per set. The ratios are of elapsed time;
// "ratio_recording_cpu" is of the message thread's own processor time,
// which leaves out the time the macro's writer thread takes a processor
// from it on a loaded machine.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameMsg.h"
#include "nv/PISetData.h"
#include "platform/settings.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr int kMessages = 10000;

class NoDelivery {
public:
    virtual ~NoDelivery() = default;
    virtual uint32_t deliver(CFrameMsg& msg) {
        benchmark::DoNotOptimize(&msg);
        return kIOCSuccess;
    }
};

// Panel sets of 16-bit values to an M/E, read from their panel bytes.
std::vector<std::unique_ptr<CPISetData>> panelSets() {
    std::vector<std::unique_ptr<CPISetData>> sets;
    for (int i = 0; i < kMessages; ++i) {
        CPISetData sent(uint16_t(100 + i % 500), CDeviceID(kDIDME, 0).getIDValue(), kSetCmdAbs, true);
        sent.setUInt16(uint16_t(i));
        uint8_t bytes[64];
        const uint32_t n = sent.streamOut(bytes, sizeof bytes);
        sets.emplace_back(new CPISetData());
        sets.back()->streamIn(bytes, n);
        sets.back()->mControlPoint = 12;
    }
    return sets;
}

void address(CFrameMsg& msg, CPISetData& set) {
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mDataType = kMsgDataSetData;
    msg.mTargetDID = set.getDeviceID();
    msg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
    msg.mCPID = int16_t(set.mControlPoint);
    msg.mResolveTarget = 1;
    msg.mSetData = &set;
    msg.mPID = set.getPID();
}

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Elapsed and own processor time of the pass.
struct Span {
    double ns = 0;
    double cpuNs = 0;
    Span& operator+=(const Span& o) {
        ns += o.ns;
        cpuNs += o.cpuNs;
        return *this;
    }
};

Span straight(const std::vector<std::unique_ptr<CPISetData>>& sets, NoDelivery& delivery) {
    const double cpu = threadCpuNs();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& set : sets) {
        CFrameMsg msg;
        address(msg, *set);
        delivery.deliver(msg);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return Span{ns, threadCpuNs() - cpu};
}

Span throughManager(const std::vector<std::unique_ptr<CPISetData>>& sets, NoDelivery& delivery,
                    CFrFeatureMacroMgr& mgr) {
    const double cpu = threadCpuNs();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& set : sets) {
        CFrameMsg msg;
        address(msg, *set);
        if (mgr.recordCplMessage(msg, false)) delivery.deliver(msg);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return Span{ns, threadCpuNs() - cpu};
}

void BM_MacroRecordCplMessage(benchmark::State& state) {
    const std::filesystem::path drive =
        std::filesystem::temp_directory_path() / ("frame-bench-macro-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(drive);
    platform::settings::set("drive_c", drive.string());
    {
        CFrFeatureMacroMgr mgr(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID(), nullptr, nullptr, false);
        const std::vector<std::unique_ptr<CPISetData>> sets = panelSets();
        NoDelivery delivery;
        Span base;
        Span idle;
        Span recording;
        // Warm: the first pass over the messages would count against the
        // straight delivery.
        straight(sets, delivery);
        throughManager(sets, delivery, mgr);
        for (auto _ : state) {
            base += straight(sets, delivery);
            idle += throughManager(sets, delivery, mgr);
            mgr.learnMacro(1, false);
            recording += throughManager(sets, delivery, mgr);
            mgr.learnMacro(1, false);
        }
        if (mgr.getMacro(1).getSize() == 0) state.SkipWithError("nothing was recorded");
        state.counters["ratio_idle"] = idle.ns / base.ns;
        state.counters["ratio_recording"] = recording.ns / base.ns;
        state.counters["ratio_recording_cpu"] = recording.cpuNs / base.cpuNs;
        const double perSet = 1.0 / (double(state.iterations()) * kMessages);
        state.counters["ns_straight"] = base.ns * perSet;
        state.counters["ns_recording"] = recording.ns * perSet;

        // A capture slot holding every set.
        mgr.runMacro(-1, true, -1, true, 0, 12);
        for (const auto& set : sets) {
            CFrameMsg msg;
            address(msg, *set);
            mgr.recordCplMessage(msg, false);
        }
        const CMacroCapture* held = mgr.getCaptureSet(0).getCapture(0);
        double bytes = 0;
        if (held != nullptr)
            for (const CMacroCapture::HeldMessage& m : held->held())
                bytes += double(sizeof m + sizeof(void*) + m.payload.capacity());
        state.counters["held_bytes_per_set"] = held != nullptr && held->size() > 0 ? bytes / double(held->size()) : 0;
        state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    }
    std::filesystem::remove_all(drive);
}
BENCHMARK(BM_MacroRecordCplMessage)->Unit(benchmark::kMillisecond);

}  // namespace
