// The simulated frame's board description of any text: every entry taken
// names a processing slot.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/SlotBoards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const sim::SlotBoards::Entry& e : sim::SlotBoards::parseDescription(text))
        if (e.slot < sim::SlotBoards::kFirstSlot || e.slot > sim::SlotBoards::kLastSlot) std::abort();
    return 0;
}
