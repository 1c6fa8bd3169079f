// Interrupt vectors and the PIC. An
// attached vector gets an interrupt service thread: whenever its line is
// asserted while the line is enabled at the PIC, the thread runs the
// interrupt-level routine, with processor interrupts held off as at
// interrupt time (hw::interruptLock()), and, when that routine asks for it,
// the service-thread routine under the same hold. The simulated hardware
// drives the lines.
#pragma once

#include "platform/win32.h"

// Dispositions of an interrupt-level routine.
constexpr int ETS_ISR_PASS_ON = 0;   // not this device's: the next one
constexpr int ETS_ISR_CALL_IST = 2;  // run the service-thread routine
constexpr int ETS_BUS_PCI = 5;
constexpr int ETS_NUM_IRQS = 16;

using ETS_ISR_ROUTINE = int (*)(void* context);
using ETS_IST_ROUTINE = BOOL (*)(void* context);
using ETS_INTERRUPT_HANDLE = void*;

// Attaches the routines to the line irq (0 to 15) and starts the service
// thread; null when the line is out of range, already attached without
// sharing, or the platform refuses (the test hook below).
ETS_INTERRUPT_HANDLE AttachInterruptVectorEx(ETS_IST_ROUTINE ist, void* context, int istPriority, int busType,
                                             int bus, int irq, BOOL shared, BOOL levelSensitive,
                                             ETS_ISR_ROUTINE isr);
// Stops the service thread (waiting for a delivery under way) and detaches.
BOOL ReleaseInterruptVector(ETS_INTERRUPT_HANDLE handle);

void EtsPicEnable(int irq, BOOL enable);
BOOL EtsPicIsEnabled(int irq);

namespace platform {
// The simulated hardware's level of a line.
void setIrqLine(int irq, bool asserted);
bool irqLine(int irq);
// Test hook: attaching fails.
extern bool gFailInterruptAttach;
// Every attachment of the program so far, successful or not.
int interruptAttachCalls();
}  // namespace platform
