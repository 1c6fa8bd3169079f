/*
 * Collects report records in one of two memory buffers and writes them as text lines into a ring
 * of numbered files. queueReport() fills one buffer under the buffer lock; a writer holding the
 * disk lock swaps the buffers and formats the taken one, so queueing does not wait for file
 * output. Writes come from the task's loop, from a caller that flushes at once, or from the two
 * exit paths. Whoever needs both locks takes the disk lock first. The disk lock is taken again by
 * openNextLogFile() inside writeToDisk(), so it has to be one that its owner can re-enter.
 */
#include "frame/runtime/ReportLogTask.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/crt.h"
#include "platform/fileapi.h"
#include "platform/win32.h"

namespace {

// The record header as it sits in a record buffer (32 bytes, copied in and
// out with memcpy: records are packed without alignment).
struct RecordHeader {
    // Further occurrences of the same text: three equal reports in a row are one record with 2
    // here.
    uint16_t repeats;
    SYSTEMTIME time;
    uint32_t fieldCount;
    uint16_t length;  // text bytes with the line break
    uint32_t level;
};
// With padding: 2 + 16 + 2 (pad) + 4 + 2 + 2 (pad) + 4 = 32. A changed field must keep kHeaderSize
// in step, because the text starts at that offset.
static_assert(sizeof(RecordHeader) == CReportLogTask::kHeaderSize, "a record header is 32 bytes");

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by report level; writeRecords() prints '?' for a level without a letter here.
const char kLevelLetters[] = {'-', 'D', 'I', 'W', 'E', 'F'};

constexpr int kReportLogPriorityIndex = 43;

std::mutex& instanceLock() {
    static std::mutex m;
    return m;
}
std::atomic<CReportLogTask*> gInstance{nullptr};

// Cuts a longer text to the size and always terminates it; a null text becomes an empty string.
void copyText(char* out, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

const char kDiscardedLine[] = "\n--> One or more messages were discarded <--\n";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Unbuffered: every write reaches the file at once, and no stream buffer is
// ever allocated (one would be at the first write, which may be the fault
// handler's, inside a signal handler).
std::FILE* openLog(const char* name, const char* mode) {
    std::FILE* f = crt::fopen(name, mode);
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

// ---- the program's task --------------------------------------------------------

CReportLogTask* CReportLogTask::getInstance() {
    return getInstance(kTaskNames[kTaskReportLog], kTaskPriorities[kReportLogPriorityIndex]);
}

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the finished object. The constructor runs under instanceLock(), which
// is not recursive, so nothing it calls may come back here.
CReportLogTask* CReportLogTask::getInstance(const char* name, int priority) {
    CReportLogTask* t = gInstance.load(std::memory_order_acquire);
    if (t) return t;
    std::lock_guard<std::mutex> g(instanceLock());
    t = gInstance.load();
    if (t) return t;
    t = new (std::nothrow) CReportLogTask(name, priority, true);
    if (!t) {
        std::printf("Cannot create instance of CReportLogTask!\n");
        std::printf("Will not log messages to files!\n");
        std::fflush(stdout);
        return nullptr;
    }
    gInstance.store(t, std::memory_order_release);
    // Registered under the lock right after the one successful creation, so the exit handler runs
    // once.
    std::atexit([] {
        if (CReportLogTask* log = gInstance.load()) log->closeForExit(1000);
    });
    return t;
}

CReportLogTask* CReportLogTask::getExistingInstance() { return gInstance.load(std::memory_order_acquire); }

CReportLogTask::CReportLogTask(const char* name, int priority, bool namedObjects)
    : CTask(name, priority, 0, kThreadStackSize, 1000, 5000, 5000),
      mFlushSignal(namedObjects ? "ReportLogTask-FlushToDiskSignal" : nullptr),
      mBufferLock(1, 1, namedObjects ? "ReportLogTask-SyncObject" : nullptr),
      mDiskLock(false, namedObjects ? "ReportLogTask-FlushToDiskMutex" : nullptr) {
    mFlushSignal.create(false);

    mBufferSize = kBufferSize;
    // 20000 - 1600 = 18400: from this fill on, each newly added record wakes the task, which
    // leaves 1600 bytes for reports that arrive before it swaps the buffers.
    mFlushThreshold = mBufferSize >= 1600 ? static_cast<uint16_t>(mBufferSize - 1600) : 0;
    mBuffers[0].reset(new (std::nothrow) uint8_t[mBufferSize]());
    mBuffers[1].reset(new (std::nothrow) uint8_t[mBufferSize]());
    mFillBuffer = mBuffers[0].get();
    mFillLength = 0;
    // Points into the buffer not being filled, so the first report finds no predecessor to be
    // merged with.
    mLastRecord = mBuffers[1].get();
    if (!mBuffers[0] || !mBuffers[1]) return;

    openNextLogFile();
    // Set after the first file is opened, which therefore gets no continuation line, and before
    // the thread starts, so that the task sees it when it turns the ring.
    mStarted = true;
    startWithHandshake(&mStartHandshake);
    if (!mStartHandshake.mEvent.wait(mStartHandshake.mTimeout)) {
        std::printf("CReportLogTask task could not be started\n");
        std::fflush(stdout);
    }
}

CReportLogTask::~CReportLogTask() {
    // The thread uses this object's members, so it has to end before they are destroyed.
    if (isRunning()) stopLogging(false);
    CSyncGuard g(mDiskLock, INFINITE);
    if (mpLogFile) std::fclose(mpLogFile);
    mpLogFile = nullptr;
}

// ---- queueing --------------------------------------------------------------------

namespace {
std::atomic<CReportLogTask::FieldCountSource> gFieldCountSource{nullptr};
}  // namespace

void CReportLogTask::setFieldCountSource(FieldCountSource source) { gFieldCountSource.store(source); }

bool CReportLogTask::queueReport(int level, const char* text) {
    if (!text) return false;
    size_t length = std::strlen(text);
    // Time and field count are taken before the lock to keep it short.
    RecordHeader h{};
    GetLocalTime(&h.time);
    const FieldCountSource fieldCount = gFieldCountSource.load(std::memory_order_relaxed);
    h.fieldCount = fieldCount ? fieldCount() : 0;
    h.level = static_cast<uint32_t>(level);

    uint16_t filled;
    {
        CSyncGuard g(mBufferLock, INFINITE);
        if (!mFillBuffer) return false;
        size_t room = static_cast<size_t>(mBufferSize) - mFillLength;
        // A record takes the header, the text and one line break, so the room must exceed length +
        // 32. In an empty buffer a text of 19967 characters just fits and one of 19968 is
        // discarded. This also keeps the 16-bit length and fill counters from overflowing.
        if (room <= length + kHeaderSize) {
            mDiscarded = true;
            return false;
        }
        // Merging is possible only with a record in the current fill buffer. After a swap
        // mLastRecord still points into the buffer being written, which must not be changed; after
        // a second swap the fill length of 0 rules out the stale pointer.
        if (mLastRecord >= mFillBuffer && mLastRecord < mFillBuffer + mFillLength) {
            RecordHeader last;
            std::memcpy(&last, mLastRecord, sizeof last);
            // A full repeat count starts a new record instead of wrapping.
            if (last.length == length + 1 && last.repeats < 0xFFFF &&
                std::memcmp(mLastRecord + kHeaderSize, text, length) == 0) {
                // The first record keeps its time and field count. A repeat uses no buffer space
                // and does not count towards the entries of the file.
                ++last.repeats;
                std::memcpy(mLastRecord, &last, sizeof last);
                return true;
            }
        }
        uint8_t* at = mFillBuffer + mFillLength;
        h.repeats = 0;
        h.length = static_cast<uint16_t>(length + 1);
        std::memcpy(at, &h, sizeof h);
        std::memcpy(at + kHeaderSize, text, length);
        at[kHeaderSize + length] = '\n';
        mFillLength = static_cast<uint16_t>(mFillLength + kHeaderSize + length + 1);
        mEntries.fetch_add(1, std::memory_order_relaxed);
        mLastRecord = at;
        filled = mFillLength;
    }
    // Signalled after the buffer lock is released, so the woken task does not run straight into
    // it.
    if (filled >= mFlushThreshold) mFlushSignal.set();
    return true;
}

uint16_t CReportLogTask::getFillLength() {
    CSyncGuard g(mBufferLock, INFINITE);
    return mFillLength;
}

// With now set, the caller itself waits for the disk lock and the file output.
void CReportLogTask::requestFlush(bool now) {
    if (now) {
        writeToDisk(INFINITE);
        return;
    }
    mFlushRequested = true;
    mFlushSignal.set();
}

bool CReportLogTask::flushForExit(DWORD lockTimeoutMs) {
    CSyncGuard disk(mDiskLock, lockTimeoutMs);
    if (!disk.locked()) return false;
    const uint8_t* data;
    size_t length;
    bool discarded;
    if (!takeFillBuffer(lockTimeoutMs, &data, &length, &discarded)) return false;
    // The buffer is already swapped here, so its records are given up; true says only that the
    // locks were had.
    if (!mpLogFile || !data) {
        noteUnwritable(lockTimeoutMs, data, length, discarded);
        return true;
    }
    // No new file and no reopening: the process ends next.
    writeRecords(data, length);
    if (discarded) std::fputs(kDiscardedLine, mpLogFile);
    std::fflush(mpLogFile);
    mFlushRequested = false;
    return true;
}

// ---- the task ----------------------------------------------------------------------

void CReportLogTask::wake() {
    CTask::wake();
    mFlushSignal.set();
}

void CReportLogTask::run() {
    confirmStart();
    for (;;) {
        // Signal and timeout are treated alike, so a quiet log still reaches the disk about every
        // two minutes. The write comes before the stop test, so a stopping task writes what was
        // queued up to then.
        mFlushSignal.wait(kFlushIntervalMs);
        writeToDisk(INFINITE);
        if (mWakeEvent.wait(0)) break;
    }
    confirmStop();
}

void CReportLogTask::closeForExit(DWORD lockTimeoutMs) {
    writeToDisk(lockTimeoutMs);
    // writeToDisk() has released the disk lock by now, so the close takes it anew, and the total
    // wait can be longer than one timeout.
    CSyncGuard g(mDiskLock, lockTimeoutMs);
    if (!g.locked()) return;
    if (mpLogFile) std::fclose(mpLogFile);
    mpLogFile = nullptr;
}

bool CReportLogTask::stopLogging(bool flushNow) {
    requestFlush(flushNow);
    bool stopped = true;
    if (isRunning()) {
        stopped = stopAndWait();
        if (!stopped) {
            std::printf("CReportLogTask::stopLogging: Could not stop the task\n");
            std::fflush(stdout);
        }
    }
    // The file is closed even when the task did not stop; a later write finds the null pointer and
    // opens the next file.
    CSyncGuard g(mDiskLock, INFINITE);
    if (mpLogFile) std::fclose(mpLogFile);
    mpLogFile = nullptr;
    return stopped;
}

// ---- writing -----------------------------------------------------------------------

bool CReportLogTask::takeFillBuffer(DWORD lockTimeoutMs, const uint8_t** data, size_t* length, bool* discarded) {
    CSyncGuard buffer(mBufferLock, lockTimeoutMs);
    if (!buffer.locked()) return false;
    *data = mFillBuffer;
    *length = mFillLength;
    *discarded = mDiscarded;
    mDiscarded = false;
    mFillBuffer = mFillBuffer == mBuffers[0].get() ? mBuffers[1].get() : mBuffers[0].get();
    mFillLength = 0;
    return true;
}

void CReportLogTask::noteUnwritable(DWORD lockTimeoutMs, const uint8_t* data, size_t length, bool discarded) {
    std::printf("Report::run: We should not encounter this condition: mpLogFile:0x%X  pReportData:0x%X\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(mpLogFile)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
    std::fflush(stdout);
    // The records taken are lost, so the flag makes a later write show the notice. An empty batch
    // without an earlier loss leaves it alone.
    if (length > 0 || discarded) {
        CSyncGuard buffer(mBufferLock, lockTimeoutMs);
        mDiscarded = true;
    }
    mFlushRequested = false;
}

bool CReportLogTask::writeToDisk(DWORD lockTimeoutMs) {
    // Disk lock first, buffer lock second, everywhere.
    CSyncGuard disk(mDiskLock, lockTimeoutMs);
    if (!disk.locked()) return false;
    const uint8_t* data;
    size_t length;
    bool discarded;
    if (!takeFillBuffer(lockTimeoutMs, &data, &length, &discarded)) return false;

    // Keeps one write from trying twice to open a file when the ring has just failed to move on.
    bool tried = false;
    // Tested after the swap and before the output, so the batch that reaches the limit goes whole
    // into the next file: with 990 entries counted and 15 more queued, 1005 >= 1000 opens the next
    // file and the 15 land there.
    if (mEntries.load() >= mEntriesPerFile) {
        openNextLogFile();
        mEntries = 0;
        tried = true;
    }
    // A file that could not be made is tried again before anything is
    // dropped.
    if (!mpLogFile && !tried && openNextLogFile()) mEntries = 0;
    if (!mpLogFile || !data) {
        noteUnwritable(lockTimeoutMs, data, length, discarded);
        return true;
    }

    writeRecords(data, length);
    if (discarded) std::fputs(kDiscardedLine, mpLogFile);

    // Closed so that the size is read from a finished file, then reopened for appending so that
    // the next batch follows this one.
    std::fclose(mpLogFile);
    mpLogFile = nullptr;
    crt::FileStat st{};
    bool sized = crt::stat(mCurrentFileName, &st) == 0;
    mpLogFile = openLog(mCurrentFileName, "a+t");
    // A size that cannot be read is taken as a full file: the ring goes on.
    if (!mpLogFile || !sized || st.size >= kMaxFileSize) {
        openNextLogFile();
        mEntries = 0;
    }
    mFlushRequested = false;
    return true;
}

// Walks the packed records: the text "abc" has length 4 with its line break, so the next header
// starts 36 bytes further on. A zero length or a text reaching past the data ends the walk. Needs
// an open mpLogFile and the disk lock.
void CReportLogTask::writeRecords(const uint8_t* data, size_t length) {
    size_t at = 0;
    while (at + kHeaderSize <= length) {
        RecordHeader h;
        std::memcpy(&h, data + at, sizeof h);
        if (h.length == 0 || at + kHeaderSize + h.length > length) break;
        char letter = h.level < sizeof kLevelLetters ? kLevelLetters[h.level] : '?';
        const char* month = h.time.wMonth >= 1 && h.time.wMonth <= 12 ? kMonths[h.time.wMonth - 1] : "???";
        std::fprintf(mpLogFile, "%c %02d %s %4d %02d:%02d:%02d (%d) ", letter, h.time.wDay, month, h.time.wYear,
                     h.time.wHour, h.time.wMinute, h.time.wSecond, static_cast<int>(h.fieldCount));
        if (h.repeats > 0) std::fprintf(mpLogFile, "Repeats:%d ", h.repeats);
        // Written by count, because the text has no terminating null; its stored line break ends
        // the log line.
        std::fwrite(data + at + kHeaderSize, 1, h.length, mpLogFile);
        at += kHeaderSize + h.length;
    }
}

// ---- files ---------------------------------------------------------------------------

void CReportLogTask::buildFileName(char* out, size_t size, int number) const {
    std::snprintf(out, size, "%s%s%d.txt", mDirectory, mBaseName, number);
}

bool CReportLogTask::fileExists(const char* name) const {
    crt::FileStat st{};
    return crt::stat(name, &st) == 0 && !st.isDirectory;
}

bool CReportLogTask::openNextLogFile() {
    CSyncGuard disk(mDiskLock, INFINITE);
    // Has to come before the index is read, since setFileName() also builds the index file's name.
    if (!mDirectory[0] || !mBaseName[0]) setFileName("c:\\logs", "log");
    std::string indexed = getCurrentLogName();

    if (mpLogFile) {
        if (mStarted) std::fputs("Closing this log and opening next.\n", mpLogFile);
        std::fclose(mpLogFile);
        mpLogFile = nullptr;
    }

    int n = 1;
    if (!indexed.empty()) {
        n = getLogFileNumber(indexed.c_str());
        // A number outside the ring starts it again.
        if (n < 1 || n > mNumberOfFiles) {
            n = 1;
        } else {
            char named[kMaxName + 1];
            buildFileName(named, sizeof named, n);
            // A file that is empty or missing is used itself instead of being skipped. Otherwise
            // the next number follows: after log7.txt comes log8.txt, and after log20.txt the ring
            // returns to log1.txt.
            if (!isEmptyFile(named)) {
                ++n;
                if (n > mNumberOfFiles) n = 1;
            }
        }
    }

    buildFileName(mCurrentFileName, sizeof mCurrentFileName, n);
    // Truncates: once the ring has gone round, this drops the old contents of the file.
    mpLogFile = openLog(mCurrentFileName, "wt");
    if (!mpLogFile) {
        std::printf("CReportLogTask: Can't open log file %s\n", mCurrentFileName);
        std::fflush(stdout);
        return false;
    }
    if (mStarted) std::fputs("... continuation log ...\n", mpLogFile);

    // Written only once the file is open, so a failed attempt leaves the index as it was. A
    // failure to write the index does not stop the log.
    std::FILE* index = crt::fopen(mIndexFileName, "w+t");
    if (index) {
        std::fputs(mCurrentFileName, index);
        std::fclose(index);
    }
    return true;
}

void CReportLogTask::setFileName(const char* directory, const char* baseName) {
    if (!directory || !baseName) return;
    char dir[kMaxName + 1];
    copyText(dir, sizeof dir, directory);
    size_t n = std::strlen(dir);
    // Removes one trailing backslash, since one is added again below: "d:\logs\" and "d:\logs"
    // both give "d:\logs\".
    if (n > 0 && dir[n - 1] == '\\') dir[n - 1] = '\0';

    // A failure is only printed; the names are set all the same, and a directory that cannot be
    // used shows up when the log file is opened.
    if (!CreateDirectoryA(dir, nullptr)) {
        DWORD e = GetLastError();
        if (e == ERROR_PATH_NOT_FOUND) {
            std::printf("CReportLogTask::setFileName: log file directory \"%s\" has nested directory names\n", dir);
        } else if (e != ERROR_ALREADY_EXISTS) {
            std::printf("CReportLogTask::setFileName: log file directory \"%s\" not created (%d)\n", dir,
                        static_cast<int>(e));
        }
        std::fflush(stdout);
    }
    std::snprintf(mDirectory, sizeof mDirectory, "%s\\", dir);
    copyText(mBaseName, sizeof mBaseName, baseName);
    std::snprintf(mIndexFileName, sizeof mIndexFileName, "%scurrent.log", mDirectory);
}

std::string CReportLogTask::getCurrentLogName() {
    CSyncGuard disk(mDiskLock, INFINITE);
    std::FILE* f = crt::fopen(mIndexFileName, "rt");
    if (!f) return mCurrentFileName;
    // Two bytes more than the longest name, so that an overlong index is noticed instead of being
    // taken as a cut name.
    char text[kMaxName + 2];
    size_t n = std::fread(text, 1, sizeof text, f);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::printf("CReportLogTask::getCurrentLogName: Unable to read the index file\n");
        std::fflush(stdout);
        // The empty name makes openNextLogFile() start at number 1.
        return std::string();
    }
    // Empty, or longer than any name: not an index of ours.
    if (n == 0 || n > kMaxName) return mCurrentFileName;
    std::string name(text, n);
    // Keeps the part before a null byte; without one, find() returns npos and the whole name
    // stays.
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name.empty() ? std::string(mCurrentFileName) : name;
}

std::string CReportLogTask::getCurrentFileName() const {
    CSyncGuard disk(mDiskLock, INFINITE);
    return mCurrentFileName;
}

int CReportLogTask::getLogFileNumber(const char* name) const {
    if (!name) return 1;
    const char* part = std::strrchr(name, '\\');
    part = part ? part + 1 : name;
    size_t baseLength = std::strlen(mBaseName[0] ? mBaseName : "log");
    const char* base = mBaseName[0] ? mBaseName : "log";
    // Ignores case. A name shorter than the base differs at its terminating null, so the loop does
    // not read past its end.
    for (size_t i = 0; i < baseLength; ++i)
        if (lower(part[i]) != lower(base[i])) return 1;
    const char* digits = part + baseLength;
    if (*digits < '0' || *digits > '9') return 1;
    long value = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Stops before the value can overflow; openNextLogFile() treats such a number as outside
        // the ring and begins at 1.
        if (value > 100000) break;  // far outside any ring
    }
    return static_cast<int>(value);
}

// A file that cannot be opened or measured counts as empty, so openNextLogFile() uses its number.
bool CReportLogTask::isEmptyFile(const char* name) {
    if (!name || !*name) return true;
    std::FILE* f = crt::fopen(name, "r");
    if (!f) return true;
    std::fclose(f);
    crt::FileStat st{};
    return crt::stat(name, &st) != 0 || st.size == 0;
}

void CReportLogTask::getPreviousLogFile(char* name, size_t size) {
    if (!name || size == 0) return;
    int n = getLogFileNumber(name);
    for (int k = 1; k < mNumberOfFiles; ++k) {
        // Steps back through 1 to 20. From log1.txt with k = 1, (1 - 1 - 1) % 20 is -1, because %
        // keeps the sign; adding 20 gives 19 and the candidate is 20. As k ends at 19, a start
        // inside the ring is not tried itself.
        int candidate = ((n - 1 - k) % mNumberOfFiles + mNumberOfFiles) % mNumberOfFiles + 1;
        char built[kMaxName + 1];
        buildFileName(built, sizeof built, candidate);
        if (fileExists(built)) {
            copyText(name, size, built);
            return;
        }
    }
}

void CReportLogTask::getNextLogFile(char* name, size_t size) {
    if (!name || size == 0) return;
    int n = getLogFileNumber(name);
    for (int k = 1; k < mNumberOfFiles; ++k) {
        // The same ring walked forwards: from 20 with k = 1, 20 % 20 is 0 and the candidate is 1.
        int candidate = ((n - 1 + k) % mNumberOfFiles + mNumberOfFiles) % mNumberOfFiles + 1;
        char built[kMaxName + 1];
        buildFileName(built, sizeof built, candidate);
        if (fileExists(built)) {
            copyText(name, size, built);
            return;
        }
    }
}
