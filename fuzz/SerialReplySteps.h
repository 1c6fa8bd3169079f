// The line's bytes into a serial client's receive steps over a port in
// memory: each step takes at least one byte or is one of the ten polls of a
// reply's rest, so the steps end, back in the state that waits for a reply,
// with nothing left on the line; anything else aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/machinecontrol/peers/MemoryPort.h"

template <class Client>
void runReplySteps(Client& client, MemoryPort& port, const uint8_t* data, size_t size) {
    port.feed(data, size);
    int state = 0;
    for (size_t steps = 0; steps < 12 * size + 24; ++steps) {
        state = client.WaitState(state);
        if (state == 0 && port.waiting() == 0) break;
    }
    if (state != 0 || port.waiting() != 0) std::abort();
    port.take();
}
