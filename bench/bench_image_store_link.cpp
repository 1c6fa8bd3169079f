// The image-store link's field work on the simulated mailbox: a full
// request (three busy pairs, a job, an edit and the options line) and the
// parse of a whole 4088-byte reply. "fieldShare" is the share of a
// 16.683 ms field (budget 0.01); "allocations" must stay 0. The mailbox's
// per-word cost is given as the ratio of 1022 word writes to a plain copy
// of the same 4 KiB ("perWordVsCopy").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "bench/AllocationCount.h"
#include "bench/ImageStoreFrame.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"
#include "stillstore/ImageStoreLink.h"

namespace {

constexpr double kFieldNs = 16.683e6;

sim::FrameHardware& frame() { return bench::imageStoreFrame(); }

// Gives the state input records, a job and an edit to send; both field benchmarks start from it.
// The caller owns the result, and its texts are built here, before any timing starts.
std::unique_ptr<CImageStoreLinkState> busyState() {
    std::unique_ptr<CImageStoreLinkState> s(new CImageStoreLinkState());
    for (CImageStoreInputRecord& in : s->mInputs) {
        in.mImageNumber = 1234;
        in.mFieldIndex = 17;
        in.mComponents = 2;
    }
    CEssenceJob& job = s->mSuites[0].mJob;
    job.mJobKind = 2;
    job.mItemNumber = 42;
    job.mVideoStandard = 3;
    job.mBitsD = 2;
    job.setText(0, "\\\\archive\\stills\\suite1\\clip0042.img");
    job.setDescription("a description of the clip being saved");
    CImageStoreEditRequest& edit = s->mSuites[1].mEdit;
    edit.mCode = 1272;
    edit.mSourceName = "morning news opener";
    edit.mTargetName = "evening news opener";
    edit.buildText();
    return s;
}

std::string fullReply() {
    std::string reply;
    // Each record is 99 characters, so the loop stops after 42 of them (4,158). The cut to 4,088
    // keeps 41 whole records and 29 characters of the last, which ends right after "LEN=" with no
    // value. Even i names suite 1 with item 100, odd i suite 2 with item 101.
    for (int i = 0; reply.size() < 4088; ++i)
        reply += "SUITE=" + std::to_string(1 + i % 2) + "\nITEM=" + std::to_string(100 + i % 2) +
                 "\nPOS=120\nLEN=1080\nSTD=1080i\nPARTS=videokey\nDESC=stored clip description\tSTATUS=202\n";
    return reply.substr(0, 4088);
}

// Measures only the call to work: the allocation count is read before the clock starts and again
// after it stops, and the differences are summed, so the caller's set-up stays out of both
// averages.
template <class Work>
void measure(benchmark::State& state, Work work) {
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        work();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["fieldShare"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

void BM_ImageStoreWriteField(benchmark::State& state) {
    frame();
    auto s = busyState();
    CFiImageStoreIO* io = CFiImageStoreIO::instance();
    measure(state, [&] {
        // Put back before every call, so each round starts one short of the options field whatever
        // the last call did to the counter.
        s->mFieldCounter = CImageStoreLinkState::kOptionsField - 1;
        s->writeCommands(io);
    });
    // 0x7E is bits 1 to 6. Any other mask after the last round turns the result into an error, so
    // a smaller request's time does not pass for a full one's.
    if (s->lastMask() != 0x7Eu) state.SkipWithError("not a full request");
}

void BM_ImageStoreReadReply(benchmark::State& state) {
    sim::FrameHardware& hw = frame();
    auto s = busyState();
    const std::string reply = fullReply();
    hw.mailbox.setReply(static_cast<uint32_t>(reply.size()), reply);
    CFiImageStoreIO* io = CFiImageStoreIO::instance();
    s->readReplies(io);  // the descriptions take their room once
    measure(state, [&] { s->readReplies(io); });
    // Suite 2 of the reply is index 1 here, and its records carry item 101.
    if (s->mSuites[1].mJob.getKey() != 101) state.SkipWithError("the reply was not parsed");
}

void BM_ImageStoreWordCost(benchmark::State& state) {
    frame();
    constexpr uint32_t kWords = 4088 / 4;
    static uint32_t from[kWords], to[kWords];
    double wordsNs = 0, copyNs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Writing starts 8 bytes past the base: i = 0 goes to +8 and i = 1021 to +4092, so the
        // last byte written is +4095, within 4 KiB.
        for (uint32_t i = 0; i < kWords; ++i) hw::write32(sim::ImageStoreMailbox::kBase + 8 + 4 * i, from[i] + i);
        wordsNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        std::memcpy(to, from, sizeof to);
        // Without these two the compiler could drop the copy, as nothing reads its result, and the
        // ratio would lose its meaning.
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
        copyNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["perWordVsCopy"] = wordsNs / copyNs;
    state.counters["nsPerWord"] = wordsNs / static_cast<double>(state.iterations()) / kWords;
}

BENCHMARK(BM_ImageStoreWriteField);
BENCHMARK(BM_ImageStoreReadReply);
BENCHMARK(BM_ImageStoreWordCost);

}  // namespace
