// CPIFileData: streamIn of any bytes, and a stable round trip of what it read.
#include "fuzz/PanelDataFuzz.h"
#include "nv/PIFileData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CPIFileData>(data, size, [] { return new CPIFileData(kCpiTypeFileSave); });
    return 0;
}
