// The disk-recorder protocol client.
#pragma once

#include <cstdint>

class COstrelaClient {
public:
    COstrelaClient(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Opens the client's connection; there is no recorder to reach yet.
    void openConnection() {}
};
