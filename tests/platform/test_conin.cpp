// Standard input reads: time-out, end of input, termination of a blocked reader.
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "platform/conin.h"
#include "platform/win32.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace platform::conin;

// Standard input replaced by a pipe for one test.
struct StdinPipe {
    // A duplicate of the real standard input, which the destructor puts back on fd 0 for the tests
    // that follow.
    int saved = dup(0);
    int writeEnd = -1;
    StdinPipe() {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        dup2(p[0], 0);
        // Fd 0 now refers to the read end, so this descriptor is spare. Closing writeEnd later
        // leaves the pipe with no writer, which a reader sees as end of input.
        close(p[0]);
        writeEnd = p[1];
    }
    ~StdinPipe() {
        if (writeEnd >= 0) close(writeEnd);
        dup2(saved, 0);
        close(saved);
    }
};

TEST(ConsoleInput, TimeoutCharactersAndEnd) {
    StdinPipe in;
    char c = 0;
    EXPECT_EQ(readChar(&c, 20), kConsoleTimeout);
    ASSERT_EQ(write(in.writeEnd, "ab", 2), 2);
    EXPECT_EQ(readChar(&c, 20), kConsoleRead);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(readKey(&c, INFINITE), kConsoleRead);  // not a terminal: as readChar
    EXPECT_EQ(c, 'b');
    close(in.writeEnd);
    // Keeps the destructor from closing the same number twice.
    in.writeEnd = -1;
    EXPECT_EQ(readChar(&c, INFINITE), kConsoleEnd);
    EXPECT_EQ(readChar(&c, 0), kConsoleEnd);
    EXPECT_FALSE(isTerminal());
}

std::atomic<int> gResult{99};
std::atomic<int> gReaderThread{0};
unsigned blockedReader(void*) {
    gReaderThread = testsupport::currentThreadId();
    char c;
    gResult = readChar(&c, INFINITE);  // never returns: the thread is terminated
    return 0;
}

TEST(ConsoleInput, TerminateThreadEndsABlockedRead) {
    StdinPipe in;
    unsigned id = 0;
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, blockedReader, nullptr, 0, &id));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return gReaderThread.load() != 0; }));
    // The thread id shows only that the reader has started; this second wait lets TerminateThread
    // strike while it is blocked in the read.
    ASSERT_TRUE(testsupport::waitUntilBlocked(gReaderThread));
    EXPECT_TRUE(TerminateThread(h, 7));
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    // 7 comes from TerminateThread; a normal return would give 0 and replace the 99.
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(gResult.load(), 99);
    CloseHandle(h);
}

}  // namespace
