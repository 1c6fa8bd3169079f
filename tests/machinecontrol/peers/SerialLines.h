// One frame model with its serial channel layer for a whole test program:
// the ports of channels 2 to 9 (UARTs 0 to 7) live on, and the byte that a
// port's making writes is gone before any peer reads the line.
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

}  // namespace serialtest
