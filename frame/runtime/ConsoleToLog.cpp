#include "frame/runtime/ConsoleToLog.h"

#include <cstring>

#include "frame/runtime/ReportFacility.h"
#include "platform/console.h"
#include "platform/win32.h"

namespace {

std::atomic<uintptr_t> gScreenDriverRoutine{0};

constexpr int kFieldRatePriorityIndex = 6;
const char* const kDriverReturned = "scWriteConsoleOperation() returned";

}  // namespace

// ---- the screen driver routine ---------------------------------------------------

void setScreenDriverRoutine(uintptr_t address) { gScreenDriverRoutine.store(address); }
uintptr_t getScreenDriverRoutine() { return gScreenDriverRoutine.load(); }

bool callScreenDriver(bool* done, uint32_t* result, uint32_t operation, uintptr_t a, uintptr_t b, uintptr_t c) {
    if (getScreenDriverRoutine() == 0) return false;
    uint32_t r = scWriteConsoleOperation(operation, a, b, c);
    if (result && (operation == kScreenQuery || operation == kScreenExchange)) *result = r;
    if (done)
        *done = operation == kScreenResume || operation == kScreenSuspend || operation == kScreenQuery ||
                operation == kScreenExchange;
    return true;
}

void suspendConsoleCapture(bool suspend) {
    bool done = false;
    callScreenDriver(&done, nullptr, suspend ? kScreenSuspend : kScreenResume, 0, 0, 0);
}

bool isConsoleCaptureSuspended() {
    bool done = false;
    uint32_t result = 1;
    if (!callScreenDriver(&done, &result, kScreenQuery, 0, 0, 0)) return false;
    return result == 0;
}

// ---- the task ------------------------------------------------------------------------

CConsoleToLogTask::CConsoleToLogTask(CReportInterface* reporter)
    : CThread("ConsoleToLog", kTaskPriorities[kFieldRatePriorityIndex] - 1, 0, kThreadStackSize),
      mReporter(reporter) {
    for (int i = 0; i < 2; ++i) mDescriptors[i] = BufferDescriptor{mBuffers[i], kCaptureBufferSize, 0, 0};
    mLine[0] = '\0';
    mStopSignal.create(true);
}

CConsoleToLogTask::~CConsoleToLogTask() { stop(); }

CReportInterface* CConsoleToLogTask::reporter() const { return mReporter ? mReporter : gVGAReportFacility; }

bool CConsoleToLogTask::stop(DWORD timeoutMs) {
    mStopRequest = true;
    mStopSignal.set();
    // The body hands its buffers back before it ends; the object must
    // outlive that.
    return waitUntilEnded(timeoutMs);
}

bool CConsoleToLogTask::isOwnBuffer(const char* address) const {
    return address && (address == mBuffers[0] || address == mBuffers[1]);
}

void CConsoleToLogTask::run() {
    mRunning = true;
    setInitialBuffers();
    while (!mStopRequest.load()) {
        // A stop ends the wait: what the driver holds is written out below.
        if (mStopSignal.wait(mPassInterval)) break;
        runPass();
        if (getScreenDriverRoutine() == 0) {
            if (CReportInterface* r = reporter()) r->report(kReportInfo, "Custom screen driver interface not present");
            break;
        }
    }
    removeBuffers();
    if (CReportInterface* r = reporter()) r->report(kReportInfo, "Stdio logging terminated");
    mRunning = false;
}

void CConsoleToLogTask::runPass() {
    if (--mThrottle <= 0) {
        mThrottle = kThrottlePasses;
        mErrorReported = false;
    }
    swapBuffers();
    BufferDescriptor& d = mDescriptors[mCaptureIndex];
    if (d.used > 0) {
        writeCaptured(d.address, d.used, d.lost);
        d.used = 0;
        d.lost = 0;
    }
}

void CConsoleToLogTask::setInitialBuffers() {
    char* address = mDescriptors[0].address;
    DWORD length = mDescriptors[0].capacity;
    DWORD lost = 0;
    bool done = false;
    uint32_t result = 0;
    if (!callScreenDriver(&done, &result, kScreenExchange, reinterpret_cast<uintptr_t>(&address),
                          reinterpret_cast<uintptr_t>(&length), reinterpret_cast<uintptr_t>(&lost))) {
        if (CReportInterface* r = reporter()) r->report(kReportError, "Initial buffers not set, interface does not exist");
        return;
    }
    if (result != 0) {
        if (CReportInterface* r = reporter()) r->report(kReportError, "setInitialBuffers(): %s non-zero(%d)", kDriverReturned, static_cast<int>(result));
        return;
    }
    // Only a buffer of this task's own can be read: anything else a driver
    // might hold is not ours to touch.
    if (length && isOwnBuffer(address))
        writeCaptured(address, length > kCaptureBufferSize ? kCaptureBufferSize : length, lost);
}

void CConsoleToLogTask::swapBuffers() {
    // The buffer the driver held comes back; the other one goes to it (the
    // first call: driver 1, capture 0).
    mCaptureIndex = mDriverIndex;
    mDriverIndex = (mDriverIndex + 1) % 2;
    BufferDescriptor& give = mDescriptors[mDriverIndex];
    BufferDescriptor& take = mDescriptors[mCaptureIndex];
    char* address = give.address;
    DWORD length = give.capacity;
    DWORD lost = 0;
    bool done = false;
    uint32_t result = 0;
    if (!callScreenDriver(&done, &result, kScreenExchange, reinterpret_cast<uintptr_t>(&address),
                          reinterpret_cast<uintptr_t>(&length), reinterpret_cast<uintptr_t>(&lost))) {
        take.used = 0;
        take.lost = 0;
        return;
    }
    if (result == 0 && address == take.address) {
        take.used = length > take.capacity ? take.capacity : length;
        take.lost = lost;
        return;
    }
    take.used = 0;
    take.lost = 0;
    CReportInterface* r = reporter();
    if (result == 0) {
        if (r)
            r->report(kReportError, "swapBuffers(): expected buffer %d(0x%08lx), got 0x%08lx", mCaptureIndex,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(take.address)),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    } else if (!mErrorReported) {
        if (r) r->report(kReportError, "swapBuffers(): %s non-zero(%d)", kDriverReturned, static_cast<int>(result));
        mErrorReported = true;
    }
}

void CConsoleToLogTask::removeBuffers() {
    char* address = nullptr;
    DWORD length = 0;
    DWORD lost = 0;
    bool done = false;
    uint32_t result = 0;
    if (!callScreenDriver(&done, &result, kScreenExchange, reinterpret_cast<uintptr_t>(&address),
                          reinterpret_cast<uintptr_t>(&length), reinterpret_cast<uintptr_t>(&lost)))
        return;
    if (result != 0) {
        if (CReportInterface* r = reporter())
            r->report(kReportError, "removeBuffers(): %s non-zero(%d)", kDriverReturned, static_cast<int>(result));
        return;
    }
    // What was printed since the last pass would otherwise be lost.
    if ((length || lost) && isOwnBuffer(address))
        writeCaptured(address, length > kCaptureBufferSize ? kCaptureBufferSize : length, lost);
    // A line the program had not ended yet is its last one.
    if (mLineLength > 0) endLine();
}

void CConsoleToLogTask::writeCaptured(const char* text, uint32_t length, uint32_t lost) {
    writeText(text, length);
    if (lost != 0) {
        writeText("\n\n", 2);
        if (CReportInterface* r = reporter()) r->report(kReportInfo, "%d characters lost from standard I/O", static_cast<int>(lost));
    }
    if (CReportInterface* r = reporter()) r->reservedOperation(1);
}

void CConsoleToLogTask::endLine() {
    mLine[mLineLength] = '\0';
    if (CReportInterface* r = reporter()) r->report(kReportConsole, "%s", mLine);
    mLineLength = 0;
    mLine[0] = '\0';
}

void CConsoleToLogTask::append(char c) {
    mLine[mLineLength++] = c;
    if (mLineLength >= kMaxLine) endLine();
}

void CConsoleToLogTask::writeText(const char* text, uint32_t length) {
    if (!text) return;
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        switch (c) {
            case '\b':
                if (mLineLength > 0) mLine[--mLineLength] = '\0';
                break;
            case '\t': {
                // 7 - n mod 8 blanks, each counted against the line's room.
                int blanks = 7 - mLineLength % 8;
                for (int b = 0; b < blanks; ++b) append(' ');
                break;
            }
            case '\n':
            case '\f':
                endLine();
                break;
            case '\r':
                break;
            default:
                append(c);
                break;
        }
    }
}
