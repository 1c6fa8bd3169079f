// Input from the process's standard input: the frame's local keyboard.
//
// The frame may run without a terminal (under CI, a service manager, or as a
// child process with no standard input): the end of input is an answer of
// its own, so that a console can wait quietly instead of reading again.
// Every read is a wait point of the layer: a thread terminated with
// TerminateThread ends here (see platform/win32.h).
#pragma once

#include "platform/win32.h"

namespace platform {
namespace conin {

constexpr int kConsoleEnd = -1;     // standard input has ended or cannot be read
constexpr int kConsoleTimeout = 0;  // nothing arrived in time
constexpr int kConsoleRead = 1;     // one character stored

// Waits up to timeoutMs (INFINITE: no limit) for one character of standard
// input, as typed (a terminal delivers a line once Enter is pressed).
int readChar(char* out, DWORD timeoutMs);

// One key without echo and without Enter when standard input is a terminal;
// otherwise the same as readChar.
int readKey(char* out, DWORD timeoutMs);

// True when standard input is a terminal.
bool isTerminal();

// While it lives, a terminal on standard input echoes nothing typed (lines
// are still read whole); without a terminal nothing is echoed anyway.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct Saved;
    Saved* mSaved;
};

}  // namespace conin
}  // namespace platform
