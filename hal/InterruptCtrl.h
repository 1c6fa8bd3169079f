// The interrupt controller of the field interrupt: its line, priority and
// the activity counters of its service routine, thread and handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class CInterruptCtrl {
public:
    static constexpr int kMaxHandlers = 6;

    // The field interrupt's controller.
    static CInterruptCtrl& instance();

    CInterruptCtrl(int irq, int istPriority) : mIrq(irq), mIstPriority(istPriority) {}

    // Writes the activity line of the index into the buffer and advances the
    // index: 0 the line and priority, 1 the run counts of the service routine
    // and thread, 2 and on one line per handler. Past the last line the index
    // becomes -1 and the text is empty.
    void getActivityLine(int& index, char* buffer, size_t size) const;

    // A handler by name (at most kMaxHandlers; the name must outlive it);
    // its slot, or -1 when the table is full.
    int addHandler(const char* name);
    void countIsr() {
        std::lock_guard<std::mutex> g(mLock);
        ++mIsrRunCount;
    }
    void countIst() {
        std::lock_guard<std::mutex> g(mLock);
        ++mIstRunCount;
    }
    void countHandler(int slot, bool skipped);

private:
    struct Handler {
        const char* name;
        long runCount;
        long skipCount;
    };
    mutable std::mutex mLock;
    int mIrq;
    int mIstPriority;
    long mIsrRunCount = 0;
    long mIstRunCount = 0;
    Handler mHandlers[kMaxHandlers] = {};
    int mNumHandlers = 0;
};
