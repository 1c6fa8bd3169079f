// The telnet far end's decoder: any byte stream decodes without harm, and
// data framed as the far end frames it (IAC doubled) decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/UartFarEnds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::TelnetDecoder raw;
    for (size_t i = 0; i < size; ++i) raw.feed(data[i]);

    sim::TelnetDecoder framed;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size; ++i) {
        const int copies = data[i] == 0xFF ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            const sim::TelnetDecoder::Event e = framed.feed(data[i]);
            if (e.kind == sim::TelnetDecoder::kData) out.push_back(e.value);
            if (e.kind != sim::TelnetDecoder::kData && e.kind != sim::TelnetDecoder::kNone) std::abort();
        }
    }
    if (out != std::vector<uint8_t>(data, data + size)) std::abort();
    return 0;
}
