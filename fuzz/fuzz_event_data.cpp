// CpiEventData: streamIn of any bytes, and a stable round trip of what it read.
#include "fuzz/PanelDataFuzz.h"
#include "nv/PIEventData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CpiEventData>(data, size, [] { return new CpiEventData(); });
    return 0;
}
