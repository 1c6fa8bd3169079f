// Any bytes from the line into the serial AMP client's receive steps, over a
// port in memory whose reads and the incomplete polls' sleeps return at
// once: every reply, partial, junk or oversized one is decoded or dropped,
// nothing is read past the receive buffer or a name's reply, and the steps
// end back in the state that waits for a reply.
#include <cstdint>

#include "fuzz/QuietReports.h"
#include "fuzz/SerialReplySteps.h"
#include "machinecontrol/amp/AMPProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

struct Client {
    MemoryPort port;
    CSourceMachine machine{nullptr, 1, "", "Vtr1", "", 0, 4, 5};
    CAMPProtocol client{&machine, machine.traceWord(), 1, "Vtr1"};
    Client() {
        client.usePort(&port, 4);
        client.setRestPollSleep(0);
        // Its device-type and junk-data reports would only fill the report
        // log on disk.
        for (int level = 0; level < kNumReportLevels; ++level) client.reportFacility().setMask(level, 0);
    }
    void run(const uint8_t* data, size_t size) { runReplySteps(client, port, data, size); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietReports();
    quietConsoleLines();
    static Client* amp = new Client();
    amp->run(data, size);
    return 0;
}
