// The JTAG test access port as software: tracks the TAP state, moves between
// states along the shortest TMS paths and shifts bit strings, all by driving
// TRST, TCK, TMS and TDI through the caller's pin writer. Runs on the
// caller's thread; the path table is program-wide, built at the first open.
#pragma once

#include <cstdint>

using JtagPinWriter = void (*)(int trst, int tck, int tms, int tdi, void* context);
using JtagTdoReader = int (*)(void* context);

enum JtagState {
    kJtagTestLogicReset, kJtagRunTestIdle, kJtagSelectDR, kJtagCaptureDR, kJtagShiftDR, kJtagExit1DR,
    kJtagPauseDR, kJtagExit2DR, kJtagUpdateDR, kJtagSelectIR, kJtagCaptureIR, kJtagShiftIR, kJtagExit1IR,
    kJtagPauseIR, kJtagExit2IR, kJtagUpdateIR, kJtagNumStates
};

struct JtagPort {
    int state;
    int trst, tck, tms, tdi;
    int heldBit;   // the last bit of a shift, clocked by the next shift or its end
    bool held;
    JtagPinWriter writer;
    JtagTdoReader reader;  // kept, never called: the player only drives TDI
    void* context;
};

// The TMS bits from one state to another (first clock in bit 0) and their
// count; a state's path to itself is one clock.
struct JtagPath {
    uint16_t tms;
    uint8_t count;
};
JtagPath jtagPath(int from, int to);
// The state TMS leads to from a state.
int jtagNextState(int state, int tms);

// Resets the TAP (Test-Logic-Reset, then Run-Test/Idle); null when it
// cannot be allocated.
JtagPort* jtagOpen(JtagPinWriter writer, JtagTdoReader reader, void* context);
void jtagIdleTMS(JtagPort* port);
// 0, or -1 when no path leads there.
int jtagGotoState(JtagPort* port, int target);
// count TCK cycles in Run-Test/Idle.
void jtagRunTest(JtagPort* port, long count);
void jtagShiftDR(JtagPort* port);
void jtagShiftIR(JtagPort* port);
// Shifts count bits of bits (bit i is bit i % 8 of byte i / 8), holding the
// last back so that consecutive shifts form one scan.
void jtagShiftBits(JtagPort* port, const uint8_t* bits, long count);
void jtagEndDRShift(JtagPort* port, int endState);
void jtagEndIRShift(JtagPort* port, int endState);
void jtagSetTRST(JtagPort* port, int level);
// 32 idle clocks, then frees the port.
void jtagClose(JtagPort* port);
