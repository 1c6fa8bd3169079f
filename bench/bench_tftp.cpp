// The software download: a 4 MiB file (8192 blocks) fetched by the TFTP
// client from a server in this process over loopback, against 8192 plain
// UDP request-reply pairs of the same sizes between the same two addresses
// ("ratio", budget 1.5).
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "frame/TftpClient.h"
#include "platform/settings.h"
#include "tests/support/PortSlots.h"

namespace {

// With the empty last block the numbers run to 8193, well below 65536, so the 16-bit block number
// does not wrap during a download.
constexpr unsigned kBlocks = 8192;

// Serves every read request with kBlocks full blocks and an empty last one;
// between reads it answers any 4-byte datagram on its transfer socket with
// a full block (the baseline's replies).
class Server {
public:
    // Both sockets are bound before the thread starts, so a request sent as soon as the
    // constructor returns waits in the socket's queue even if run has not polled yet.
    Server() {
        mListen = bound(uint16_t(tftp::kServerPort + testsupport::uniquePortOffset()));
        mTransfer = bound(0);
        mThread = std::thread([this] { run(); });
    }
    // The thread is joined before the sockets close, so run never polls a closed descriptor. The
    // join lasts as long as the wait in progress: up to 50 ms when idle, up to a second while an
    // acknowledgement is due.
    ~Server() {
        mStop = true;
        mThread.join();
        close(mListen);
        close(mTransfer);
    }
    uint16_t transferPort() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(mTransfer, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }

private:
    static int bound(uint16_t port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        return fd;
    }
    void run() {
        char packet[tftp::kMaxPacket] = {0, 3};
        char in[64];
        while (!mStop) {
            pollfd p[2] = {{mListen, POLLIN, 0}, {mTransfer, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            sockaddr_in client{};
            socklen_t n = sizeof client;
            if (p[1].revents & POLLIN) {  // a baseline request
                if (recvfrom(mTransfer, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&client), &n) == 4)
                    sendto(mTransfer, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&client), n);
                continue;
            }
            // The request's content is not examined: four bytes or more start the transfer. The
            // data goes out from the transfer socket, so the client must take the port of the
            // first reply as the server's, as in TFTP.
            if (recvfrom(mListen, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&client), &n) < 4) continue;
            // k advances only on its own acknowledgement; a timeout or any other datagram sends
            // the same block again.
            for (unsigned k = 1; k <= kBlocks + 1 && !mStop;) {
                packet[2] = char(k >> 8);
                packet[3] = char(k);
                // The number goes high byte first: 8193 is 0x2001, sent as 0x20, 0x01. That last
                // packet is the 4-byte header alone, and a block shorter than full size ends a
                // TFTP transfer.
                const size_t size = k <= kBlocks ? sizeof packet : 4;
                sendto(mTransfer, packet, size, 0, reinterpret_cast<sockaddr*>(&client), n);
                pollfd t{mTransfer, POLLIN, 0};
                if (poll(&t, 1, 1000) <= 0) continue;  // lost: again
                // Opcode 4 is ACK. The casts matter where char is signed: the low byte of block
                // 200 reads as -56 and would not match without them.
                if (recv(mTransfer, in, sizeof in, 0) == 4 && in[1] == 4 &&
                    (unsigned(uint8_t(in[2])) << 8 | uint8_t(in[3])) == (k & 0xFFFF))
                    ++k;
            }
        }
    }
    int mListen = -1;
    int mTransfer = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

double nsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_TftpDownload4MiB(benchmark::State& state) {
    struct stat shm;
    // A memory-backed folder, where there is one, keeps disk speed out of the timing. mkdtemp
    // writes the unique name over the six X's in place.
    std::string root = (stat("/dev/shm", &shm) == 0 ? "/dev/shm" : "/tmp") + std::string("/bench-tftp-XXXXXX");
    if (!mkdtemp(&root[0])) std::abort();
    platform::settings::set("drive_c", root);
    // A slot of the tests' scheme: the server's port is 69 plus its offset.
    platform::settings::set("port_offset", std::to_string(testsupport::uniquePortOffset()));
    platform::settings::set("bind_address", "127.0.0.1");
    ws::WSADATA wsa;
    ws::WSAStartup(ws::MAKEWORD(2, 2), &wsa);
    Server server;
    // The baseline's client: a socket as the download's, on the same address.
    int client = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.transferPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    double downloadNs = 0, baselineNs = 0;
    bool complete = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CTftpDownload download(htonl(INADDR_LOOPBACK), "frame.bin", "C:\\TFTPFile.bin", "C:\\TFTPFile.part");
        download.start();
        while (download.isRunning() || download.outcome() == CTftpDownload::kRunning) download.waitUntilEnded(1000);
        downloadNs += nsSince(start);
        complete = complete && download.outcome() == CTftpDownload::kComplete;

        start = std::chrono::steady_clock::now();
        const char ack[4] = {0, 4, 0, 1};
        char reply[tftp::kMaxPacket];
        // One exchange for each data packet of the download, the empty last one included. The
        // server checks only the request's length here, so the block number can stay 1 throughout.
        for (unsigned i = 0; i < kBlocks + 1; ++i) {
            sendto(client, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (recv(client, reply, sizeof reply, 0) < 0) break;
        }
        baselineNs += nsSince(start);
    }
    close(client);
    ws::WSACleanup();
    std::filesystem::remove_all(root);
    if (!complete) state.SkipWithError("a download did not complete");
    state.counters["ratio"] = baselineNs > 0 ? downloadNs / baselineNs : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * tftp::kBlockSize);
}
// Wall time, as much of the work happens on the server's thread and in waits that this thread's
// CPU time would miss. It covers both halves of an iteration; the ratio separates them.
BENCHMARK(BM_TftpDownload4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
