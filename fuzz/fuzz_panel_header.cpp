// Panel data header: readHeader on any bytes (it rewrites them in place),
// then streamIn and streamOut of the base object.
#include <cstdint>
#include <cstring>
#include <vector>

#include "nv/PIData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t length = static_cast<uint32_t>(size);
    std::vector<uint8_t> bytes(data, data + size);
    CpiData header;
    const uint8_t* accepted = header.readHeader(bytes.data(), length);
    if (accepted != nullptr && (header.mVersion != 2 || header.mPriority > 2 || header.getPayload() != accepted + 12)) {
        __builtin_trap();
    }

    CpiData object;
    object.streamIn(data, length);
    std::vector<uint8_t> out(object.getTotalSize());
    const uint32_t written = object.streamOut(out.data(), static_cast<uint32_t>(out.size()));
    if (written != 0 && written != out.size()) {
        __builtin_trap();
    }
    return 0;
}
