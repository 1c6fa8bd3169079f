// The tape recorder: three status bytes, no next-clip or current-clip answers.
#pragma once

#include "tests/machinecontrol/peers/SerialRecorderPeer.h"

class BvwPeer : public SerialRecorderPeer {
public:
    explicit BvwPeer(sim::Uart16550::FarEnd& far) : SerialRecorderPeer(far, {3, false, false}) {}
};
