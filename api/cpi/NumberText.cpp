#include "api/cpi/NumberText.h"

#include <cstdio>

namespace {

template <typename T>
std::string format(const char* pattern, T value)
{
    char text[16];
    int n = std::snprintf(text, sizeof text, pattern, value);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::string toHexString(uint32_t value)
{
    return format("%x", static_cast<unsigned>(value));
}

std::string toString(uint32_t value)
{
    return format("%u", static_cast<unsigned>(value));
}

std::string toString(uint16_t value)
{
    return format("%u", static_cast<unsigned>(value));
}

std::string toDecimalString(int32_t value)
{
    return format("%d", static_cast<int>(value));
}
