#include "frame/runtime/SystemDump.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/runtime/ReportLogTask.h"
#include "frame/runtime/StatusLedsIface.h"
#include "frame/runtime/ThreadMonitor.h"
#include "platform/console.h"
#include "platform/faultfile.h"
#include "platform/fileapi.h"

namespace {

const char kDumpRoot[] = "C:\\DUMP";
const char kDumpSubdirectory[] = "\\DUMP0";
const char kCurrentThreadFile[] = "CUR-THR.TXT";
constexpr size_t kPathSize = 260;
constexpr DWORD kHandlerPauseMs = 3000;
// How long the handler waits for the log's locks: a lock that the faulting
// thread itself holds must not keep the program from ending.
constexpr DWORD kExitFlushLockMs = 5000;

CSystemDump* gDump = nullptr;
bool gDirectoryReady = false;
bool gDumpFailed = false;
CNullStatusLeds gNullLeds;
CStatusLeds* gDumpLeds = &gNullLeds;
// Read by the field task on every field while start-up or a test installs it.
std::atomic<CStatusLeds*> gProgramLeds{nullptr};

// The dump runs inside the signal handler of the fault, where nothing may
// allocate: the folders are resolved to host paths beforehand (by
// getInstance and makeDumpDirectory), and the dump writes them with the
// layer's plain file calls, lines through fixed buffers.
platform::faultfile::Folder gRootFolder;
platform::faultfile::Folder gDumpFolder;

void pause(DWORD ms) { Sleep(ms); }
CSystemDump::SleepFunction gSleep = pause;

struct ExceptionText {
    DWORD number;
    const char* text;
};
const ExceptionText kExceptionTexts[] = {
    {ETS_EXC_INVALID_OPCODE, "ExceptionHandler: Illegal Instruction"},
    {ETS_EXC_STACK_FAULT, "ExceptionHandler: Stack Fault"},
    {ETS_EXC_GENERAL_PROTECTION, "ExceptionHandler: Memory fault"},
};

void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printLine(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    size_t length = std::min(static_cast<size_t>(n), sizeof line - 2);
    line[length++] = '\n';
    // What stdio holds goes first, so the lines keep their order.
    std::fflush(stdout);
    platform::faultfile::writeAll(1, line, length);
}

unsigned long lastError() { return static_cast<unsigned long>(GetLastError()); }

// 0 exists or made, 1 making failed, 2 not a directory.
int ensureDirectory(const platform::faultfile::Folder& folder) {
    DWORD attributes = platform::faultfile::attributes(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!platform::faultfile::makeFolder(folder)) {
            printLine("SYSTEM DUMP: failed to create the dump directory with error code of '%lu'!", lastError());
            return 1;
        }
        return 0;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        printLine("SERIOUS ERROR: dump directory is not a directory!");
        return 2;
    }
    return 0;
}

bool writeAll(int file, const void* data, DWORD length) { return platform::faultfile::writeAll(file, data, length); }

// The dump's folders as host paths, for the handler (see gDumpFolder).
void prepareFolders() {
    char path[kPathSize];
    platform::faultfile::prepare(kDumpRoot, &gRootFolder);
    std::snprintf(path, sizeof path, "%s%s", kDumpRoot, kDumpSubdirectory);
    platform::faultfile::prepare(path, &gDumpFolder);
}

// 0: the prepared folders exist or were made (the dump's own only when
// asked for).
int ensureFolders(bool dumpFolder) {
    int r = ensureDirectory(gRootFolder);
    if (r != 0 || !dumpFolder) return r;
    return ensureDirectory(gDumpFolder);
}

// The stack is copied byte by byte past the address checker: its guard
// zones between live variables are what the dump is meant to show.
__attribute__((no_sanitize_address)) void copyRaw(unsigned char* out, uintptr_t from, size_t length) {
    const volatile unsigned char* in = reinterpret_cast<const volatile unsigned char*>(from);
    for (size_t i = 0; i < length; ++i) out[i] = in[i];
}

bool writeBlock(int file, uintptr_t address, DWORD length) {
    static unsigned char chunk[16384];
    while (length > 0) {
        DWORD n = length < sizeof chunk ? length : static_cast<DWORD>(sizeof chunk);
        copyRaw(chunk, address, n);
        if (!writeAll(file, chunk, n)) return false;
        address += n;
        length -= n;
    }
    return true;
}

void enumerateProc(DWORD threadId, LPCSTR name, void*) { CSystemDump::dumpThread(threadId, name); }

}  // namespace

// ---- the dump object --------------------------------------------------------------

CSystemDump* CSystemDump::getInstance() {
    if (gDump) return gDump;
    gDump = new (std::nothrow) CSystemDump();
    if (!gDump) {
        printLine("FATAL ERROR: cannot instantiate dump object!");
        gDirectoryReady = false;
        return nullptr;
    }
    // Both folders resolved now, for a fault; only the root made.
    prepareFolders();
    gDirectoryReady = ensureFolders(false) == 0;
    return gDump;
}

bool CSystemDump::isDirectoryReady() { return gDirectoryReady; }
bool CSystemDump::hasDumpFailed() { return gDumpFailed; }
void CSystemDump::setProgramStatusLeds(CStatusLeds* leds) { gProgramLeds = leds; }
CStatusLeds* CSystemDump::getProgramStatusLeds() { return gProgramLeds; }
void CSystemDump::setHandlerSleep(SleepFunction f) { gSleep = f ? f : pause; }

int makeDumpDirectory(const char* subdirectory) {
    prepareFolders();
    int r = ensureFolders(false);
    if (r != 0 || !subdirectory || !*subdirectory) return r;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s%s", kDumpRoot, subdirectory);
    platform::faultfile::Folder folder;
    platform::faultfile::prepare(path, &folder);
    return ensureDirectory(folder);
}

void CSystemDump::dump(CStatusLeds* leds) {
    if (!gDump || !gDirectoryReady) return;
    printLine("Dump of system information has started.");
    gDumpLeds = leds ? leds : &gNullLeds;
    if (ensureFolders(true) != 0) {
        printLine("Aborting system dump!");
        return;
    }
    gDumpLeds->setLeds(0);

    // The files of an earlier dump go first, one search at a time.
    char failed[kPathSize];
    if (!platform::faultfile::removeFilesStartingWith(gDumpFolder, "THRED", failed, sizeof failed)) {
        unsigned long e = lastError();
        if (failed[0]) {
            printLine("SYSTEM DUMP: failed to delete file '%s'", failed);
            printLine("    with error code of '%lu'!", e);
        } else {
            printLine("SYSTEM DUMP: failed to cd to dump directory with error code of '%lu'!", e);
        }
        printLine("Aborting system dump!");
        return;
    }

    uint64_t freeBytes = 0;
    if (!platform::faultfile::freeBytes(gDumpFolder, &freeBytes)) {
        printLine("SYSTEM DUMP: failed to get disk free information with error code of '%lu'!", lastError());
        printLine("Aborting system dump!");
        return;
    }
    if (freeBytes < kDumpMinimumFreeBytes) {
        printLine("SYSTEM DUMP: not enough free disk space to do thread dump!");
        printLine("Aborting system dump!");
        return;
    }

    gDumpFailed = false;
    EtsEnumerateThreads(enumerateProc, nullptr);
    printLine("System dump completed %s", gDumpFailed ? "unsuccessfully!" : "successfully.");
    gDumpLeds->setLeds(0xFFFFFFFFu);
}

void CSystemDump::dumpThread(DWORD threadId, LPCSTR name) {
    gDumpLeds->setLeds(threadId);
    if (gDumpFailed || !gDump || !gDirectoryReady) return;
    ETS_THREAD_INFO info;
    if (EtsReadThreadInternalInfoId(threadId, &info) != 1) return;
    if (threadId > kMaxDumpedThreadId) return;
    if (!name) name = "";
    unsigned long id = static_cast<unsigned long>(threadId);

    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "THRED%lu.bin", id);
    int file = platform::faultfile::create(gDumpFolder, fileName);
    if (file < 0) {
        printLine("SYSTEM DUMP: failed to open a thread file for thread ID '%lu'!", id);
        gDumpFailed = true;
        return;
    }
    if (!writeAll(file, name, static_cast<DWORD>(std::strlen(name) + 1))) {
        printLine("SYSTEM DUMP: failed to write name for thread ID '%lu' with error code of '%lu'!", id, lastError());
        gDumpFailed = true;
    }

    bool current = info.isCurrent == 1;
    if (current) {
        char text[kPathSize];
        std::snprintf(text, sizeof text, "Current thread is \"%s\" (%d)\n", name, static_cast<int>(threadId));
        std::fflush(stdout);
        platform::faultfile::writeAll(1, text, std::strlen(text));
        int cur = platform::faultfile::create(gDumpFolder, kCurrentThreadFile);
        if (cur < 0) {
            printLine("SYSTEM DUMP: failed to write name of current thread with error code of '%lu'!", lastError());
        } else {
            if (!writeAll(cur, text, static_cast<DWORD>(std::strlen(text))))
                printLine("SYSTEM DUMP: failed to write name for current thread with error code of '%lu'", lastError());
            platform::faultfile::close(cur);
        }
    }

    if (!gDumpFailed && !writeAll(file, &info, sizeof info)) {
        printLine("SYSTEM DUMP: failed to info for thread ID '%lu' with error code of '%lu'!", id, lastError());
        gDumpFailed = true;
    }
    if (current && !gDumpFailed) {
        // On this host the record's full block address is its 64-bit word.
        uintptr_t address = info.blockAddress64 ? static_cast<uintptr_t>(info.blockAddress64) : info.blockAddress;
        if (info.blockLength > 0 && !writeBlock(file, address, info.blockLength)) {
            printLine("SYSTEM DUMP: failed to write stack for thread ID '%lu' with error code of '%lu'!", id,
                      lastError());
            gDumpFailed = true;
        }
    }
    platform::faultfile::close(file);
}

// ---- the handler ----------------------------------------------------------------------

void ExceptionHandler(ETS_EXCEPTION_CONTEXT* context) {
    // A second fault while the first is handled waits for the end.
    static std::atomic<bool> handling{false};
    if (handling.exchange(true)) {
        for (;;) Sleep(1000);
    }
    ETS_EXCEPTION_CONTEXT c{};
    if (context) c = *context;

    const char* text = "ExceptionHandler: Unexpected interrupt";
    for (const ExceptionText& e : kExceptionTexts)
        if (e.number == c.Interrupt) text = e.text;
    printLine("%s", text);

    WaitForSingleObject(ThreadMonitorMutex, INFINITE);
    ReleaseMutex(ThreadMonitorMutex);

    printLine("   Ebp        = 0x%08X   Eax        = 0x%08X", c.Ebp, c.Eax);
    printLine("   Ebx        = 0x%08X   Ecx        = 0x%08X", c.Ebx, c.Ecx);
    printLine("   Edx        = 0x%08X   Esi        = 0x%08X", c.Edx, c.Esi);
    printLine("   Edi        = 0x%08X", c.Edi);
    printLine("   Gs         = 0x%08X   Ds         = 0x%08X", c.Gs, c.Ds);
    printLine("   Es         = 0x%08X   Interrupt  = 0x%08X", c.Es, c.Interrupt);
    printLine("   Error Code = 0x%08X   IP         = 0x%08X", c.ErrorCode, c.Eip);
    printLine("   Cs         = 0x%08X   Eflags     = 0x%08X", c.Cs, c.Eflags);
    std::fflush(stdout);

    if (CSystemDump* d = CSystemDump::getInstance()) d->dump(gProgramLeds.load());
    gSleep(kHandlerPauseMs);
    if (CReportLogTask* log = CReportLogTask::getExistingInstance()) log->flushForExit(kExitFlushLockMs);
    gSleep(kHandlerPauseMs);
    std::fflush(stdout);
    platform::console::drain();
    // A fault is never a success: whoever started the program sees it.
    EtsExitProcess(platform::kExitFault);
}
