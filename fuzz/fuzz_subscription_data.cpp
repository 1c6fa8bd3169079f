// CpiSubscriptionData: streamIn of any bytes, and a stable round trip of what it read.
#include "fuzz/PanelDataFuzz.h"
#include "nv/PISubscriptionData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CpiSubscriptionData>(data, size, [] { return new CpiSubscriptionData(); });
    return 0;
}
