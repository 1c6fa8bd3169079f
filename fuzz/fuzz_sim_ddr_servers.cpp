// The simulated disk recorders' description of any text: every entry taken
// has a name that fits a service name, one to eight channels and clips that
// fit a list entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/DdrServers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> bad;
    for (const sim::DdrServerEntry& e : sim::parseDdrServers(text, &bad)) {
        if (e.name.empty() || e.name.size() > 13 || e.channels < 1 || e.channels > 8 || e.ipv4 == 0) std::abort();
        for (const std::string& clip : e.clips)
            if (clip.empty() || clip.size() > 59) std::abort();
    }
    return 0;
}
