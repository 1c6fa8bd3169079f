// The SVF player: reads a Serial Vector Format file in large blocks, parses
// it a character at a time and runs each command at its ";" through the JTAG
// layer. Only TDI is driven: TDO is never read or compared. Runs on the
// caller's thread.
#pragma once

#include <cstddef>
#include <cstdio>

#include "frame/api/HardwareSupport/Jtag.h"

struct SvfConfig {
    JtagPinWriter writePins;
    JtagTdoReader readTdo;  // kept, never called
    void* context;
    int verbose;  // 0 quiet, 1 the bytes read so far, 2 every command
};

// Bytes read from the file at a time.
constexpr unsigned long kSvfBlockSize = 2097152;

// Plays the whole file: 0 once it was read to its end (commands that fail
// do not change that), -1 for a missing file or configuration or a read
// buffer that cannot be allocated.
int svfPlayFile(std::FILE* file, const SvfConfig* config);

// The zero-filled allocation of the read buffer and of bit strings (null:
// the heap's). Program-wide; for tests and the fuzzer, which refuse sizes.
using SvfAllocator = void* (*)(size_t bytes);
void svfSetAllocator(SvfAllocator allocator);
