// The console capture routine, in place of the custom screen driver's.
//
// Everything the process writes to its standard output (fd 1: printf, the
// console stream, plain writes) is passed on to the real standard output
// unchanged and, while copying runs and a capture buffer is held, also
// copied into that buffer. The program hands the routine its buffers and
// takes them back full with operation 11.
//
// The capture sits on fd 1 as a pipe with a reader thread in the layer. It is
// set up on the first call of the routine when the environment variable
// "scWriteConsoleOperation" was set when the process started or was set by
// publishScreenDriver (the environment publishes the screen driver), or at
// once by install(). Until then the routine answers as a driver with
// nothing to copy.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Operations of the console capture routine.
constexpr DWORD kScreenResume = 1;    // resume copying into the capture buffer
constexpr DWORD kScreenSuspend = 2;   // suspend copying
constexpr DWORD kScreenQuery = 3;     // 0 while copying is suspended, 1 while it runs
constexpr DWORD kScreenExchange = 11;  // exchange capture buffers (below)

// Operation 11: a points to a char* and b and c to DWORDs. On entry *a and
// *b give the buffer to fill next and its capacity (null and 0 hand back
// without taking a new one); on return *a, *b and *c give the buffer filled
// so far (null when none was held), the bytes in it and the characters it had
// no room for. Answers 0. Other operations answer 0 and take no arguments;
// an unknown operation answers 1.
//
// Output written before a call is accounted before the call acts: an
// exchange returns everything written until then, and what is written while
// copying is suspended is never copied.
DWORD scWriteConsoleOperation(DWORD operation, uintptr_t a, uintptr_t b, uintptr_t c);

namespace platform {
namespace console {

// The frame program's environment: names the routine in the variable
// "scWriteConsoleOperation" (its address in hexadecimal), as the platform
// publishes its screen driver, unless the setting console_capture is off,
// which removes the variable. Call before other threads start. Answers
// whether the routine is named.
bool publishScreenDriver();

// Sets the capture up now (idempotent); false when fd 1 cannot be taken over.
// Once set up it stays for the life of the process.
bool install();
bool isInstalled();
// Waits until everything written to fd 1 so far has reached the real
// standard output (and the capture buffer). Does nothing without capture.
void drain();

}  // namespace console
}  // namespace platform
