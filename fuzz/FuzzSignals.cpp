// Linked into every fuzz target. The frame's first report facility installs
// its fatal-exception handler during static initialisation; it would take
// SIGILL (a target's __builtin_trap), SIGSEGV, SIGBUS and SIGFPE before
// libFuzzer, write its dump and exit with code 0, so a crash would pass as
// a clean run and leave neither its input nor the final statistics. libFuzzer
// installs its own handlers only where none is set: hand the signals back
// before it does (after a target's own set-up, which may install it again).
#include <csignal>
#include <cstddef>
#include <initializer_list>

// A target whose set-up is long (a started tree) defines this: run here,
// its time does not count against the first input's timeout.
extern "C" void FuzzPrepare() __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (FuzzPrepare) FuzzPrepare();
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        std::signal(sig, SIG_DFL);
    }
    return 0;
}
