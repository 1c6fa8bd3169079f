// One 512-byte read from the router holding a destination status with 32
// entries, framed, checked and parsed in place, as a share of a 16,683 us
// field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "config/RouterConfigLinks.h"
#include "devices/router/FrFeatureLogicalRouter.h"

namespace {

constexpr double kFieldNs = 16683000.0;

// Builds the message as byte 0x01, the body, two checksum digits and byte 0x04. The checksum is
// the negated byte sum, so body plus checksum is 0 modulo 256: a sum of 0x1234 gives CC.
std::string framedStatus() {
    std::string text = "DQ\tDESTA\t32\t";
    // The index modulo 10 keeps the name to one digit, so each entry is exactly 14 bytes.
    for (int i = 0; i < 32; ++i) text += "P\t-\tSR" + std::to_string(i % 10) + "\tOWN\t\t\t";
    std::string body = "N0" + text;
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    // Room for two hex digits and the terminator; the uint8_t cast below keeps the value within
    // two digits.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(-sum)));
    return "\x01" + body + digits + "\x04";
}

void BM_RouterParseStatusRead(benchmark::State& state) {
    CSystemRouterLinks links(nullptr, nullptr);
    CFrFeatureLogicalRouter::createInstance(CDeviceID(kDIDRouter, 0, 0), &links, CFrameID(CFrameID(), 68));
    RouterInterpreter& in = CFrFeatureLogicalRouter::instance()->getInterpreter();
    const std::string read = framedStatus();
    std::string buffer = read;
    double ns = 0;
    for (auto _ : state) {
        // Parsing works in place on a writable buffer, so each pass starts from a fresh copy, made
        // before the clock starts.
        buffer = read;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(in.handleBytes(&buffer[0], buffer.size()));
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["read_bytes"] = double(read.size());
    const double perRead = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perRead / kFieldNs;
    CFrFeatureLogicalRouter::destroyInstance();
}
BENCHMARK(BM_RouterParseStatusRead);

}  // namespace
