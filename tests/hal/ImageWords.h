// The words the register blocks wrote into the stand-in board windows, by
// (service, key, byte offset), for comparing whole effects at once.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "tests/support/FakeMeBoardPort.h"

namespace imagewords {

using Place = std::tuple<int, uint16_t, uint32_t>;  // service, key, byte
using Words = std::map<Place, uint16_t>;

// Every non-zero word of the windows the blocks use.
inline Words written(FakeMeBoardPort& port)
{
    Words out;
    for (int service : {13, 21, 22, 23, 24, 26, 27})
        for (uint16_t key = 0; key < 5; ++key) {
            const std::vector<uint16_t> w = port.window(service, key);
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i]) out[Place{service, key, uint32_t(2 * i)}] = w[i];
        }
    return out;
}

// The same words moved by a byte offset within their windows.
inline Words shifted(const Words& words, int32_t bytes)
{
    Words out;
    for (const auto& w : words)
        out[Place{std::get<0>(w.first), std::get<1>(w.first), uint32_t(int32_t(std::get<2>(w.first)) + bytes)}] =
            w.second;
    return out;
}

// One word of a window (0 when it is not there).
inline uint16_t word(FakeMeBoardPort& port, int service, uint16_t key, uint32_t byte)
{
    const std::vector<uint16_t> w = port.window(service, key);
    return byte / 2 < w.size() ? w[byte / 2] : 0;
}

// Sets one word of a window, before or after a block opened it.
inline void preset(FakeMeBoardPort& port, int service, uint16_t key, uint32_t byte, uint16_t value)
{
    uint16_t* words = nullptr;
    uint16_t count = 0;
    void* handle = port.openWindow(service, key, words, count);
    if (byte / 2 < count) words[byte / 2] = value;
    port.closeWindow(handle);
}

}  // namespace imagewords
