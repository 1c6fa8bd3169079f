// A suite's bus linking element: any bytes as an NV file on drive C, opened
// through the NV XML loader and loaded into a linking configuration, then
// checked as a profile's load checks it. Every link left is one level deep:
// a bus, not itself, nobody else's slave, without a slave of its own and
// with a master that is nobody's slave.
#include <cstdint>
#include <cstdio>

#include "fuzz/TempDrive.h"
#include "api/cpi/ObjMap.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "suite/BusLinking.h"

namespace {

void check(const CBusLinkingConfig& config)
{
    constexpr int kBuses = CBusLinkingConfig::kNumBuses;
    int masters[kBuses] = {};
    for (int m = 0; m < kBuses; ++m) {
        const uint16_t v = config.getBusLink(m)->getSlaveBus();
        if (v == CBusLinkInterface::kNoBus) continue;
        if (v >= kBuses || v == m) __builtin_trap();
        if (config.getBusLink(v)->getSlaveBus() != CBusLinkInterface::kNoBus) __builtin_trap();
        if (++masters[v] > 1) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ObjMap* registry = [] {
        makeTempDrive("bus-link-config");
        return new ObjMap();
    }();
    static CBusLinkingConfig* config = new CBusLinkingConfig(CDeviceID(0x21000000u), *registry, 2);
    std::FILE* f = crt::fopen("C:\\fuzz_bus_links.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CNVFile file("C:\\fuzz_bus_links.xml");
    gNVLoadMode = size % 2 == 0 ? 1 : 0;
    xmlFindObject(file.getRoot(), *config);
    config->checkLoadedLinks();
    check(*config);
    return 0;
}
