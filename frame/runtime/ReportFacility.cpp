#include "frame/runtime/ReportFacility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "frame/runtime/ConsoleToLog.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/SystemDump.h"
#include "platform/rtos.h"

namespace {

const char* const kGroupNames[] = {"CPLReportGroup",  "EMEMReportGroup",  "IssueMgrGroup",
                                   "FPGAReportGroup", "BoardLibaryGroup", "BVWProtocolGroup"};

// The facility registry: made on first use, so that it exists before any
// facility of any translation unit; never destroyed.
struct Registry {
    CSemaphore lock{1, 1, "MerovanReportFacility"};
    std::vector<CReportFacility*> list;
    std::atomic<int> count{0};
    std::atomic<bool> handlerInstalled{false};
};

std::mutex& consolePrintLock() {
    static std::mutex* m = new std::mutex();  // used to the program's end
    return *m;
}

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// The exceptions whose handler the first facility installs, in this order.
const int kHandledExceptions[] = {ETS_EXC_GENERAL_PROTECTION, ETS_EXC_INVALID_OPCODE, ETS_EXC_STACK_FAULT};

CReportFacility& makeGlobalFacility() {
    alignas(CReportFacility) static unsigned char storage[sizeof(CReportFacility)];
    return *new (storage) CReportFacility("GlobalMerovanReportFacility");
}

}  // namespace

CReportFacility& GlobalMerovanReportFacility = makeGlobalFacility();
CReportFacility* gGlobalReportFacility = &GlobalMerovanReportFacility;
CReportFacility* gVGAReportFacility = nullptr;

CReportFacility::CReportFacility(const char* name) {
    Registry& r = registry();
    if (r.count.load() == 0) suspendConsoleCapture(false);
    r.count.fetch_add(1);
    if (!r.handlerInstalled.exchange(true)) {
        for (int exception : kHandledExceptions) EtsSetExceptionHandler(exception, ExceptionHandler);
    }
    if (name) mName = name;
    for (auto& m : mMasks) m.store(kReportToLog | kReportToConsole);
    mMasks[kReportDebug].store(0);
    CSyncGuard g(r.lock, INFINITE);
    r.list.push_back(this);
}

CReportFacility::~CReportFacility() {
    Registry& r = registry();
    {
        CSyncGuard g(r.lock, INFINITE);
        auto it = std::find(r.list.begin(), r.list.end(), this);
        if (it != r.list.end()) r.list.erase(it);
    }
    if (r.count.load() < 2) {
        if (CReportLogTask* log = CReportLogTask::getExistingInstance()) log->stopLogging(false);
    }
    r.count.fetch_sub(1);
}

void CReportFacility::report(int level, const char* format, ...) {
    if (level < 0 || level >= kNumReportLevels || !format) return;
    uint32_t mask = mMasks[level].load(std::memory_order_relaxed);
    if (mask == 0) return;

    // A longer text is cut to the buffer rather than lost.
    char text[kMaxReportText + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return;

    if ((mask & kReportToConsole) && level != kReportConsole) {
        // The text goes to the log below; the capture must not copy it again.
        // One report at a time: another one's suspension taken for the state
        // before would leave the copying suspended for good.
        std::lock_guard<std::mutex> console(consolePrintLock());
        bool wasRunning = !isConsoleCaptureSuspended();
        std::fflush(stdout);
        suspendConsoleCapture(true);
        std::printf("%s\n", text);
        std::fflush(stdout);
        if (wasRunning) suspendConsoleCapture(false);
    }
    if (mask & kReportToLog) {
        if (CReportLogTask* log = CReportLogTask::getInstance()) log->queueReport(level, text);
    }
}

void CReportFacility::setName(const char* name) { mName = name ? name : ""; }

const char* CReportFacility::getGroupName(int index) {
    if (index < 0 || index >= static_cast<int>(sizeof kGroupNames / sizeof kGroupNames[0])) return "";
    return kGroupNames[index];
}

uint32_t CReportFacility::getMask(int level) const {
    if (level < 0 || level >= kNumReportLevels) return 0;
    return mMasks[level].load();
}

void CReportFacility::setMask(int level, uint32_t mask) {
    if (level < 0 || level >= kNumReportLevels) return;
    mMasks[level].store(mask);
}

int CReportFacility::getFacilityCount() { return registry().count.load(); }

bool CReportFacility::isExceptionHandlerInstalled() { return registry().handlerInstalled.load(); }
