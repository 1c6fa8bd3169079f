// The report log: reports queued into two memory buffers and written by the
// task "ReportLog" into a ring of text files c:\logs\log1.txt ... log20.txt,
// with the index file c:\logs\current.log naming the file in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CReportLogTask : public CTask {
public:
    // The program's log task: made, set up and started on the first call;
    // null when it cannot be made (the next call tries again).
    static CReportLogTask* getInstance();
    // The same, the task made with this name and priority when it does not
    // exist yet (the update program's log task is not main's).
    static CReportLogTask* getInstance(const char* name, int priority);
    // The task when it exists, without making it.
    static CReportLogTask* getExistingInstance();
    // Where each record's field count comes from: the field interrupt hands
    // it over when it is made; 0 until then.
    using FieldCountSource = uint32_t (*)();
    static void setFieldCountSource(FieldCountSource source);

    // Sets up the buffers, opens the first log file and starts the task.
    // The program's task names its kernel objects; a task made with
    // namedObjects false (tests) shares no lock or signal with it.
    CReportLogTask(const char* name, int priority, bool namedObjects = true);
    ~CReportLogTask() override;

    // Queues one record, copying the text and the time under the buffer
    // lock; never waits for the disk. false when the text is null or did
    // not fit (the next write then notes the loss).
    bool queueReport(int level, const char* text);
    // now: writes the fill buffer to disk in the calling thread; otherwise
    // asks the task to.
    void requestFlush(bool now);
    // Flushes with bounded lock waits (the fatal-exception handler: a lock
    // held by the faulting thread must not stop the program's end); false
    // when a lock could not be had. The process ends next: the lines go into
    // the open file (unbuffered), and nothing is opened or allocated (the
    // handler runs inside a signal handler); the ring moves on at the next
    // start.
    bool flushForExit(DWORD lockTimeoutMs);
    // A normal end of the process: writes what is queued and closes the
    // file, with bounded lock waits.
    void closeForExit(DWORD lockTimeoutMs);
    // Stops the task, flushing first (now: in this thread); false when the
    // task did not confirm the stop.
    bool stopLogging(bool flushNow);

    // The log file named by the index file (the current name when the index
    // is missing, empty or too long for a name); "" when it cannot be read.
    // The index only ever says which file comes next: the log writes only
    // to names it built itself.
    std::string getCurrentLogName();
    // Replace the log file name in the buffer by the nearest older or newer
    // existing log file; unchanged when there is none.
    void getPreviousLogFile(char* name, size_t size);
    void getNextLogFile(char* name, size_t size);
    // Closes the current file (with a closing line once started) and
    // starts the next one; false when it cannot be created.
    bool openNextLogFile();
    // The log directory (one level is created) and the files' base name.
    void setFileName(const char* directory, const char* baseName);

    // The number after the base name in the name's last part (log12.txt:
    // 12); 1 when there is none.
    int getLogFileNumber(const char* name) const;
    static bool isEmptyFile(const char* name);

    // CTask: the wake-up also ends the task's wait for the flush signal,
    // so that a stop is seen at once.
    void wake() override;

    static constexpr uint16_t kBufferSize = 20000;
    static constexpr uint16_t kEntriesPerFile = 1000;
    static constexpr uint16_t kNumberOfFiles = 20;
    static constexpr uint32_t kMaxFileSize = 40000;
    static constexpr DWORD kFlushIntervalMs = 120000;
    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kMaxName = 255;

    uint16_t getFillLength();
    uint16_t getFlushThreshold() const { return mFlushThreshold; }
    // A copy taken under the disk lock: the task renames the file as the
    // ring turns.
    std::string getCurrentFileName() const;

protected:
    void run() override;

private:
    // Writes the fill buffer as log lines; lockTimeoutMs bounds both lock
    // waits (INFINITE for normal writes). false when a lock was not had.
    bool writeToDisk(DWORD lockTimeoutMs);
    // The part of a write under the buffer lock: takes the fill buffer and
    // starts the other one. false when the lock was not had.
    bool takeFillBuffer(DWORD lockTimeoutMs, const uint8_t** data, size_t* length, bool* discarded);
    // No file or no buffer to write: says so and keeps the loss for the next
    // write.
    void noteUnwritable(DWORD lockTimeoutMs, const uint8_t* data, size_t length, bool discarded);
    void writeRecords(const uint8_t* data, size_t length);
    void buildFileName(char* out, size_t size, int number) const;
    bool fileExists(const char* name) const;

    uint8_t* mLastRecord = nullptr;
    uint8_t* mFillBuffer = nullptr;
    uint16_t mFillLength = 0;
    std::unique_ptr<uint8_t[]> mBuffers[2];
    uint16_t mBufferSize = 0;
    uint16_t mFlushThreshold = 0;
    std::FILE* mpLogFile = nullptr;
    char mDirectory[kMaxName + 2] = "";
    char mBaseName[kMaxName + 1] = "";
    char mCurrentFileName[kMaxName + 1] = "";
    char mIndexFileName[kMaxName + 16] = "";
    uint16_t mEntriesPerFile = kEntriesPerFile;
    std::atomic<uint16_t> mEntries{0};
    bool mDiscarded = false;  // under the buffer lock
    std::atomic<bool> mFlushRequested{false};
    uint16_t mNumberOfFiles = kNumberOfFiles;
    CEvent mFlushSignal;
    CSemaphore mBufferLock;
    mutable CMutex mDiskLock;
    CTaskHandshake mStartHandshake;
    bool mStarted = false;
};
