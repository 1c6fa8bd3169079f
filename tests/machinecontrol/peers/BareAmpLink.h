// The TCP link of the AMP Ethernet client on its own, without a machine:
// channel "Vtr1", nothing at the current position.
#pragma once

#include <atomic>
#include <memory>

#include "machinecontrol/amp/AMPEthernetLink.h"

namespace amptest {

class BareAmpLink : public CAMPEthernetLink {
public:
    BareAmpLink(uint16_t machine, std::atomic<uint32_t>* trace)
        : CAMPEthernetLink(nullptr, machine, trace, "AMPProtocolSendTask", "Vtr1", 2) {}
    BareAmpLink(uint16_t machine, std::atomic<uint32_t>* trace, std::unique_ptr<CSocketInterface> socket)
        : CAMPEthernetLink(nullptr, machine, trace, "AMPProtocolSendTask", "Vtr1", 2, std::move(socket)) {}
    int32_t getTimecodeFields() override { return 0; }
};

}  // namespace amptest
