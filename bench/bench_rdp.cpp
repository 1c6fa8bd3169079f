// RDP link on loopback: one reliable write (data out, ACK back) of 16 and
// 1024 payload bytes, frame to panel and panel to frame. "per_field" is the
// time of one write as a share of the 16.683 ms field period.
#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/LoopbackAddress.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"

namespace {

constexpr double kFieldNs = 16683335.0;

// A frame connection and a panel connection on two free port pairs above
// the host's ephemeral ports; the reader side runs on its own thread.
struct Pair {
    ws::WSADATA data;
    CRDPConn frame{true};
    CRDPConn panel{false};
    bool ok = false;

    Pair() {
        ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
        for (int k = 0; k < 200 && !ok; ++k) {
            const uint16_t n = static_cast<uint16_t>(61000 + 4 * ((getpid() + k) % 1000));
            const uint16_t p = static_cast<uint16_t>(n + 2);
            frame.setLocalPortNumber(n);
            panel.setLocalPortNumber(p);
            if (frame.open() != 0) {
                frame.close();
                continue;
            }
            if (panel.open() != 0) {
                frame.close();
                panel.close();
                continue;
            }
            ws::sockaddr_in toPanel = loopbackAddress(p), toFrame = loopbackAddress(n);
            frame.setDestinationInetAddr(&toPanel);
            panel.setDestinationInetAddr(&toFrame);
            ok = true;
        }
        for (CRDPConn* c : {&frame, &panel}) {
            c->setRecvTimeout(1000);
            c->setSendTimeout(800);
            c->setRetryCount(7);
        }
    }
    ~Pair() {
        frame.close();
        panel.close();
        ws::WSACleanup();
    }
};

void run(benchmark::State& state, bool frameWrites) {
    Pair pair;
    if (!pair.ok) {
        state.SkipWithError("no free port pair");
        return;
    }
    CRDPConn& writer = frameWrites ? pair.frame : pair.panel;
    CRDPConn& reader = frameWrites ? pair.panel : pair.frame;
    std::atomic<bool> stop{false};
    std::thread t([&] {
        char buffer[rdp::kMaxDatagram];
        while (!stop) reader.read(buffer, sizeof buffer);
    });
    char payload[rdp::kMaxWrite] = {};
    const int size = static_cast<int>(state.range(0));
    writer.write(payload, size);  // the SYNC exchange, outside the timing
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (writer.write(payload, size) != size) {
            state.SkipWithError("write failed");
            break;
        }
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    stop = true;
    // Closing the reader's sockets ends its wait.
    reader.close();
    t.join();
    if (state.iterations() > 0) state.counters["per_field"] = totalNs / static_cast<double>(state.iterations()) / kFieldNs;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_RdpWriteFrameToPanel(benchmark::State& state) { run(state, true); }
void BM_RdpWritePanelToFrame(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_RdpWriteFrameToPanel)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BM_RdpWritePanelToFrame)->Arg(16)->Arg(1024)->UseRealTime();

}  // namespace
