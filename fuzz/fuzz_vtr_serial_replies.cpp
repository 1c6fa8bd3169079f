// Any bytes from the line into the receive steps of both recorder clients,
// over a port in memory whose reads answer at once: every reply, partial or
// unknown packet is decoded or dropped, nothing is read past the packet
// buffer, and the steps end back in the state that waits for a packet.
#include <cstdint>
#include <memory>

#include "fuzz/QuietReports.h"
#include "fuzz/SerialReplySteps.h"
#include "machinecontrol/physical/BVWProtocol.h"
#include "machinecontrol/physical/OdeticsProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/MemoryPort.h"

namespace {

struct Client {
    MemoryPort port;
    CSourceMachine machine;
    std::unique_ptr<CSerialMachineClient> client;
    explicit Client(uint32_t type) : machine(nullptr, 1, "", type) {
        if (type == 4)
            client.reset(new COdeticsProtocol(&machine, machine.traceWord(), 1));
        else
            client.reset(new CBVWProtocol(&machine, machine.traceWord(), 1));
        client->usePort(&port, 4);
        client->setRestPollSleep(0);
        // Its junk-data reports would only fill the report log on disk.
        for (int level = 0; level < kNumReportLevels; ++level) client->reportFacility().setMask(level, 0);
    }
    void run(const uint8_t* data, size_t size) { runReplySteps(*client, port, data, size); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    quietConsoleLines();
    static Client* odetics = new Client(4);
    static Client* bvw = new Client(2);
    odetics->run(data, size);
    bvw->run(data, size);
    return 0;
}
