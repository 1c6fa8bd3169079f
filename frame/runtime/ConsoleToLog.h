// Console output copied into the report log: the task "ConsoleToLog" takes
// the platform's capture buffers once a second and reports each line at
// level 0 (log only).
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CReportInterface;

// The screen driver routine's entry as the environment gives it; 0: not
// set. The value is kept and shown only: the routine that is called is
// always the platform's console capture.
void setScreenDriverRoutine(uintptr_t address);
uintptr_t getScreenDriverRoutine();

// Calls the routine: false when its address is not set (nothing is called).
// Otherwise stores its result through result (operations 3 and 11), sets
// *done to whether the operation is one of 1, 2, 3 and 11, and answers true.
bool callScreenDriver(bool* done, uint32_t* result, uint32_t operation, uintptr_t a, uintptr_t b, uintptr_t c);
// Operation 2 (suspend) or 1 (resume).
void suspendConsoleCapture(bool suspend);
// True when operation 3 answers 0; false when copying runs or no address
// is set.
bool isConsoleCaptureSuspended();

class CConsoleToLogTask : public CThread {
public:
    static constexpr uint32_t kCaptureBufferSize = 12288;
    static constexpr int kMaxLine = 129;
    static constexpr int kThrottlePasses = 60;

    // reporter: where the task's reports go; null: the "VGA" facility
    // (skipped while it does not exist).
    explicit CConsoleToLogTask(CReportInterface* reporter = nullptr);
    ~CConsoleToLogTask() override;

    // Sets the stop request and waits until the body has ended (it hands
    // its buffers back first and writes out what they still held); false
    // when it had not ended after timeoutMs.
    bool stop(DWORD timeoutMs = INFINITE);
    bool isCapturing() const { return mRunning.load(); }

    // Steps of the body, each as one pass does it.
    void setInitialBuffers();
    // One pass after the sleep: throttle, exchange, write out.
    void runPass();
    void swapBuffers();
    // Takes the driver's buffer back without giving another, and writes
    // out what it holds: the console's last lines.
    void removeBuffers();
    // Writes out a captured block: its lines, and for a lost count two line
    // ends and the "characters lost" report.
    void writeCaptured(const char* text, uint32_t length, uint32_t lost);
    // The line builder: every complete line is reported at level 0.
    void writeText(const char* text, uint32_t length);

    // Milliseconds between passes (1000; tests shorten it).
    void setPassInterval(DWORD ms) { mPassInterval = ms; }

protected:
    void run() override;

private:
    struct BufferDescriptor {
        char* address;
        uint32_t capacity;
        uint32_t used;
        uint32_t lost;
    };

    CReportInterface* reporter() const;
    void endLine();
    void append(char c);

    // Only a buffer of this task's own is read back.
    bool isOwnBuffer(const char* address) const;

    std::atomic<bool> mStopRequest{false};
    CEvent mStopSignal;  // ends the wait between passes
    std::atomic<bool> mRunning{false};
    int mThrottle = kThrottlePasses;
    bool mErrorReported = false;
    int mDriverIndex = 0;
    int mCaptureIndex = 2;  // no buffer yet
    BufferDescriptor mDescriptors[2];
    char mLine[kMaxLine + 1];
    int mLineLength = 0;
    CReportInterface* mReporter;
    DWORD mPassInterval = 1000;
    char mBuffers[2][kCaptureBufferSize];
};
