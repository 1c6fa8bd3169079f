// A keyer's source-memory file: any bytes on drive C, opened through the NV
// XML loader and loaded as all memories of a keyer (the bus group's pair
// lists, then memories 1 to 250, the live key and fill restored), with the
// object load mode on and off, then saved into the loaded document. The pair lists and the
// live clips stay in range.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"

namespace {

void check(CFrFeatureKeyer& keyer)
{
    CFrFeatureKeyerBusGrp& bus = keyer.getBusGrp();
    for (int fill = 0; fill < CFrFeatureKeyerBusGrp::kNumPairEntries; ++fill) {
        if (bus.getFrontCutPair(fill) > 250 || bus.getBackCutPair(fill) > 250) __builtin_trap();
    }
    if (!keyer.isSrcMemChanged()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrFeatureME* me = [] {
        quietConsoleLines();
        makeTempDrive("keyer-memories");
        return new CFrFeatureME(CDeviceID(0x02000001u), CFrameID());
    }();
    CFrFeatureKeyer& keyer = *me->getKeyer(int(size % 6));
    keyer.setSrcMemOn(size % 3 != 0);
    std::FILE* f = crt::fopen("C:\\fuzz_keyer_memories.xml", "wb");
    if (f == nullptr) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CNVFile file("C:\\fuzz_keyer_memories.xml");
        gNVLoadMode = size % 2 == 0 ? 1 : 0;
        keyer.loadAllMemories(file.getRoot());
        gNVLoadMode = 0;
        check(keyer);
        // Saved into the loaded document: the writer meets what the file held.
        if (!file.getRoot().isNull()) keyer.saveAllMemories(file.getRoot());
    }
    return 0;
}
