// A video server's bytes of any value, cut into arrivals, through a channel
// open, command exchanges and a channel close: every result is a code, no
// reply is read past what arrived, and a reply handed over is as long as
// its shape says; its bytes decode as a status sense and a device name.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "machinecontrol/amp/AMPEthernetLink.h"
#include "tests/machinecontrol/peers/BareAmpLink.h"
#include "tests/machinecontrol/peers/MemorySocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto memory = std::make_unique<amptest::MemorySocket>();
    amptest::MemorySocket* socket = memory.get();
    // Each arrival: a length byte, then that many bytes.
    for (size_t i = 0; i < size;) {
        const size_t n = data[i++];
        const size_t take = n < size - i ? n : size - i;
        socket->arrivals.emplace_back(reinterpret_cast<const char*>(data + i), take);
        i += take;
    }
    std::atomic<uint32_t> trace{0};
    amptest::BareAmpLink link(1, &trace, std::move(memory));
    const int open = link.openChannel("Vtr1", nullptr);
    if (open != 0 && open != -1 && open != -2 && open != -5) std::abort();
    for (int i = 0; i < 4; ++i) {
        int length = -1;
        uint8_t* reply = nullptr;
        const int result = link.executeCommand(6, "612003", &length, &reply);
        if (result == 0) {
            if (!reply || length < 2 || length > 0xFFFF + 4) std::abort();
            const int data = length - 2 < 15 ? length - 2 : 15;
            link.decodeStatusSense(reply + 2, data);
            if (link.acceptDeviceName(reply, length) && link.getServerName().size() > 199) std::abort();
            delete[] reply;
        } else if (result != -5 || reply) {
            std::abort();
        }
    }
    const int close = link.closeChannel();
    if (close != 0 && close != -2 && close != -5) std::abort();
    return 0;
}
