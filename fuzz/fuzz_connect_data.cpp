// CpiConnectData: streamIn of any bytes, and a stable round trip of what it read.
#include "fuzz/PanelDataFuzz.h"
#include "nv/PIConnectData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CpiConnectData>(data, size, [] { return new CpiConnectData(); });
    return 0;
}
