// The CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial value
// all ones, final complement): the chassis EEPROM records and the files that
// back the simulated parts use the same one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace platform
