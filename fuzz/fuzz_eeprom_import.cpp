// The earlier layout's chassis memory files of any bytes: a file is read
// only when it holds 256 bytes and their CRC-32, and what it gives stays
// inside the fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    earlierlayout::Fields network, identity;
    const bool networkRead = earlierlayout::parseNetworkFile(contents, network);
    const bool identityRead = earlierlayout::parseIdentityFile(contents, identity);
    if ((networkRead || identityRead) && size != 260) std::abort();
    if (networkRead != identityRead) std::abort();
    if (identity.systemNameText.size() > 32 || identity.assetTagText.size() > 16 ||
        identity.locationText.size() > 64 || identity.passwordText.size() > 16)
        std::abort();
    return 0;
}
