// Number-to-text helpers that parameter and XML code share. Each returns a
// new string.
#pragma once

#include <cstdint>
#include <string>

// Lower-case hexadecimal digits, no prefix, no leading zeros (255 gives "ff").
std::string toHexString(uint32_t value);
// Unsigned decimal: a value with the top bit set prints as a large positive
// number.
std::string toString(uint32_t value);
// Unsigned decimal, 0 to 65535.
std::string toString(uint16_t value);
// Signed decimal.
std::string toDecimalString(int32_t value);
