// checkEepromFile of any bytes: a chassis EEPROM's backing file as found on
// the host.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/Eeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string contents(reinterpret_cast<const char*>(data), size);
    for (size_t part : {size_t(0), size_t(4), size_t(256)}) {
        sim::EepromFileState state = sim::checkEepromFile(contents, part);
        if (state == sim::EepromFileState::Good && contents.size() != part + 4) std::abort();
    }
    return 0;
}
