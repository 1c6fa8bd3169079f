// Steps the program's fan board as the chassis's monitoring does, with the
// performance counter moved on before each step so that its 10 s waits run
// out at once. Header only: for tests of libraries that hold the board.
#pragma once

#include "frame/api/HardwareSupport/FanBoard.h"
#include "platform/win32.h"

namespace testsupport {

inline void passFanBoardTimer(int seconds = 11) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    platform::advancePerformanceCounter(seconds * f.QuadPart);
}

// From the start-up wait (or from "not present" with the board fitted) to
// "present and running": detection, spin-up, the first running step.
// Answers whether it got there.
inline bool runFanBoardUp() {
    CCorvantaFanBoard& board = CCorvantaFanBoard::getInstance();
    for (int i = 0; i < 4 && board.getState() != CCorvantaFanBoard::kStateRunning; ++i) {
        passFanBoardTimer();
        board.process();
    }
    return board.getState() == CCorvantaFanBoard::kStateRunning;
}

}  // namespace testsupport
