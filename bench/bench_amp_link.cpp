// One AMP command exchange over an in-memory socket (a status sense whose
// reply carries four bytes), a timecode poll of the Ethernet client from its
// request to the machine's updateTimecodeFields, a "news/story" load against
// an in-memory channel (folder, load, one completing poll, the clip and the
// end step's refresh), and a queue item's push, front and pop, each as a
// share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <memory>

#include "machinecontrol/amp/AMPEthernetLink.h"
#include "machinecontrol/amp/AMPSendQueue.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/BareAmpLink.h"
#include "tests/machinecontrol/peers/AmpChannelModel.h"
#include "tests/machinecontrol/peers/MemorySocket.h"
#include "tests/machinecontrol/peers/TestEthernetClient.h"

namespace {

// One field in nanoseconds, 16,683 us; the counters below turn it into seconds with 1e-9.
constexpr double kFieldNs = 16683000.0;

void BM_AmpExecuteCommandToField(benchmark::State& state) {
    auto memory = std::make_unique<amptest::MemorySocket>();
    // The raw pointer is taken before the move, since the link then owns the socket; it is good
    // only while the link lives.
    amptest::MemorySocket* socket = memory.get();
    std::atomic<uint32_t> trace{0};
    amptest::BareAmpLink link(1, &trace, std::move(memory));
    for (auto _ : state) {
        // The reply is put in place again on each pass, so every exchange finds one waiting, and
        // the sent record is cleared so it does not grow with the iteration count.
        socket->waiting = "74040f301201";
        socket->sent.clear();
        int length = 0;
        uint8_t* reply = nullptr;
        const bool failed = link.executeCommand(6, "610C04", &length, &reply) != 0;
        // The reply buffer belongs to the caller. It is freed before the failure test so that the
        // break leaks nothing, and deleting a null pointer does nothing.
        delete[] reply;
        if (failed) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    // As an inverted rate this comes out as measured time / (iterations x field time), the share
    // of a field one pass takes: at 16.683 us per pass it reads 0.001.
    state.counters["field_share"] = benchmark::Counter(double(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmpExecuteCommandToField);

void BM_AmpTimecodePollToField(benchmark::State& state) {
    auto memory = std::make_unique<amptest::MemorySocket>();
    amptest::MemorySocket* socket = memory.get();
    std::atomic<uint32_t> trace{0};
    CReportInterface quiet;
    // Declared before the client, which holds pointers to the machine, the trace word and the
    // report sink, so that all three are destroyed after it.
    CSourceMachine machine(nullptr, 5, "srv", "Vtr1", "", 0, 4, 6);
    amptest::TestEthernetClient client(&trace, std::move(memory), &quiet, &machine);
    for (auto _ : state) {
        socket->waiting = "740405100000";
        socket->sent.clear();
        client.sendTimecodeRequest();
    }
    // Looked at once after the loop, which keeps the check out of the timed passes; a missed
    // response marks the whole run as failed.
    if (client.missedResponses() != 0) state.SkipWithError("poll failed");
    state.counters["field_share"] = benchmark::Counter(double(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmpTimecodePollToField);

void BM_AmpClipLoadToField(benchmark::State& state) {
    auto model = std::make_shared<amptest::AmpChannelModel>();
    // With no busy polls the model reports the load complete at the first poll, so a pass measures
    // the command traffic and not a wait.
    model->busyPolls = 0;
    std::atomic<uint32_t> trace{0};
    CReportInterface quiet;
    CSourceMachine machine(nullptr, 5, "srv", "Vtr1", "", 0, 4, 6);
    amptest::TestEthernetClient client(&trace, std::make_unique<amptest::ModelSocket>(model), &quiet, &machine);
    for (auto _ : state) client.sendLoadClipToBeginning("news/story");
    if (client.missedResponses() != 0) state.SkipWithError("load failed");
    state.counters["field_share"] = benchmark::Counter(double(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmpClipLoadToField);

void BM_AmpQueuePushFrontPopToField(benchmark::State& state) {
    ProtocolSendQ queue;
    // Built once outside the loop, so its construction is not part of the measured time.
    QItem item(22);
    for (auto _ : state) {
        // Each pass takes the queue from empty to one item and back, so its depth does not grow
        // with the iteration count.
        queue.push(item);
        benchmark::DoNotOptimize(queue.front());
        queue.pop();
    }
    state.counters["field_share"] = benchmark::Counter(double(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmpQueuePushFrontPopToField);

}  // namespace
