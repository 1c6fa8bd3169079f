// One frame model with its serial channel layer for a whole test program:
// the ports of channels 2 to 9 (UARTs 0 to 7) live on, and the byte that a
// port's making writes is gone before any peer reads the line; a test's peer
// takes a fresh line.
#pragma once

#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace serialtest {

struct SerialLines {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    SerialLines() {
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture quiet;
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        for (int channel = 2; channel <= 9; ++channel) {
            getSerialPort(channel);
            hw.uarts.uart(channel - 2).farEnd().read();
        }
    }
};

inline SerialLines& serialLines() {
    static SerialLines* lines = new SerialLines();
    return *lines;
}

inline sim::Uart16550::FarEnd& farEnd(int channel) { return serialLines().hw.uarts.uart(channel - 2).farEnd(); }

// The far end of a line that no client holds, for a test's own peer. The
// port keeps what a client closed in mid-reply left in its receive ring, and
// the far end what the client sent after that test's peer stopped reading;
// both go, so the next client reads no reply of an earlier test.
inline sim::Uart16550::FarEnd& freshLine(int channel) {
    sim::Uart16550::FarEnd& far = farEnd(channel);
    CSerialPort* port = getSerialPort(channel);
    if (port && port->open() == 0) {
        port->setRecvTimeout(0);
        uint8_t stale[64];
        while (port->getRxCount() > 0 && port->read(stale, sizeof stale) > 0) {
        }
        port->close();
    }
    far.read();
    return far;
}

}  // namespace serialtest
