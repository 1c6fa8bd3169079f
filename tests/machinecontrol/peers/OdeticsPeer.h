// The disk recorder: ten status bytes, the whole clip list, the current clip.
#pragma once

#include "tests/machinecontrol/peers/SerialRecorderPeer.h"

class OdeticsPeer : public SerialRecorderPeer {
public:
    explicit OdeticsPeer(sim::Uart16550::FarEnd& far) : SerialRecorderPeer(far, {10, true, true}) {}
};
