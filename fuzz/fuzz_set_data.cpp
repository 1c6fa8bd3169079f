// CPISetData: streamIn of any bytes, and a stable round trip of what it read.
#include "fuzz/PanelDataFuzz.h"
#include "nv/PISetData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CPISetData>(data, size, [] { return new CPISetData(); });
    return 0;
}
