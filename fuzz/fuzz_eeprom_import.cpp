// The earlier layout's chassis memory files of any bytes: a file is read
// only when it holds 256 bytes and their CRC-32, and what it gives stays
// inside the fields. The input's first 256 bytes are read a second time
// with their CRC-32 added, so that the fields themselves are reached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/crc32.h"

namespace {

// Both parsers over one file; whether they read it.
bool parseBoth(const std::string& contents) {
    earlierlayout::Fields network, identity;
    const bool networkRead = earlierlayout::parseNetworkFile(contents, network);
    const bool identityRead = earlierlayout::parseIdentityFile(contents, identity);
    if (networkRead != identityRead) std::abort();
    if (identity.systemNameText.size() > 32 || identity.assetTagText.size() > 16 ||
        identity.locationText.size() > 64 || identity.passwordText.size() > 16)
        std::abort();
    if (identity.systemName != !identity.systemNameText.empty() || identity.location != !identity.locationText.empty())
        std::abort();
    return networkRead;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    if (parseBoth(contents) && size != 260) std::abort();

    std::string sealed(256, '\xFF');
    sealed.replace(0, size < 256 ? size : 256, contents, 0, 256);
    const uint32_t c = platform::crc32(reinterpret_cast<const uint8_t*>(sealed.data()), 256);
    for (int shift = 0; shift < 32; shift += 8) sealed.push_back(static_cast<char>(c >> shift));
    if (!parseBoth(sealed)) std::abort();
    return 0;
}
