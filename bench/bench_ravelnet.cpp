// Ravelnet engine: a status request and a malformed datagram, per datagram.
#include <cstring>

#include <benchmark/benchmark.h>

#include "frame/Ravelnet.h"

namespace {

// Measures the cost of answering one status request and of checking one datagram full of items.
// The stub device below holds fixed values and does nothing on commands, so the replies draw on
// the same device data in each iteration and no device work enters the timing.
class BenchDevice : public CRavelnetDevice {
public:
    BenchDevice() : CRavelnetDevice(0) {
        // strcpy checks no bounds, so a longer text must still fit its field together with the
        // terminating zero.
        std::strcpy(mValues.systemName, "Studio A");
        std::strcpy(mValues.deviceType, "Solvane Frame");
        mValues.deviceTypeCode = 761024800u;
        mValues.value50 = 7;
    }
    void refresh() override {}
    void reset() override {}
    void sleep(uint32_t) override {}
    void setText13(const char*) override {}
    void setAssetTag(const char*) override {}
    void setLocation(const char*) override {}
    const char* getText13() override { return ""; }
    const char* getSystemName() override { return mValues.systemName; }
    const char* getUpdateFolder() override { return ""; }
    const char* getDeviceType() override { return mValues.deviceType; }
    const char* getSoftwareVersion() override { return ""; }
    const char* getBuildDate() override { return ""; }
    const char* getText30() override { return ""; }
    const char* getText29() override { return ""; }
    const char* getText28() override { return ""; }
    const char* getAssetTag() override { return ""; }
    const char* getLocation() override { return ""; }
    uint32_t getDeviceTypeCode() override { return mValues.deviceTypeCode; }
    uint16_t getValue50() override { return mValues.value50; }
};

void BM_RavelnetStatusRequest(benchmark::State& state) {
    BenchDevice device;
    // The device is registered under index 0, the same number the engine is built with.
    ravelnetregistry::registerDevice(0, &device);
    CRavelnetEngine engine(0);
    // Status request for items 5, 7, 9, 14, 17 and 50.
    const uint8_t request[] = {0x00, 0x16, 0x00, 0x0C, 0x00, 0x05, 0x00, 0x07, 0x00, 0x09,
                               0x00, 0x0E, 0x00, 0x11, 0x00, 0x32};
    // DoNotOptimize keeps the result in use, so the compiler cannot drop the call.
    for (auto _ : state) benchmark::DoNotOptimize(engine.processDatagram(request, sizeof request, 0x0100007F));
    // The registry was given a pointer to a local, so the entry has to go before the device leaves
    // scope.
    ravelnetregistry::unregisterDevice(0);
}
BENCHMARK(BM_RavelnetStatusRequest);

void BM_RavelnetWellFormedCheck(benchmark::State& state) {
    uint8_t datagram[1024];
    // 256 empty items of type 99.
    for (size_t i = 0; i < sizeof datagram; i += 4) {
        // Each item is a bare four-byte header, type 0x0063 then length 0, high byte first, so
        // 1024 / 4 = 256 headers fill the buffer exactly.
        datagram[i] = 0;
        datagram[i + 1] = 99;
        datagram[i + 2] = 0;
        datagram[i + 3] = 0;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CRavelnetEngine::isWellFormed(datagram, sizeof datagram));
}
BENCHMARK(BM_RavelnetWellFormedCheck);

}  // namespace
