/*
 * Counts parameter objects and their bytes per family, and watches how much memory is left for
 * E-MEM data. computeTotals takes the baseline: the number of keyframed objects and the total
 * space. checkLimits then compares the free heap and spare pool records with that total, writes
 * the ratio to a percent parameter and warns when it gets low. canAllocate judges a request from
 * the same figures, so its pool test means something only after computeTotals. The figures are
 * shared by the whole process behind one mutex, which is released before a limit notice goes out.
 */
#include "emem/MemoryCheck.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"

namespace {

struct CFamily {
    const char* mName;
    bool mKeyframed;
};

// Indexed by eCounter, so the order must follow the enum. An entry left out at the end would have
// a null name and count as not keyframed.
const CFamily kFamilies[CMemoryCheck::kCounterCount] = {
    {"Short104B", true},    {"Float124A", true},    {"Float120A", true},    {"Float120B", true},
    {"Float120D", true},    {"BoolLevel", false},   {"UShortLevel", false}, {"ULongLevel", false},
    {"FloatLevel", false},  {"StringLevel", false}, {"ULongLinked", true},  {"StringLinked", true},
    {"UShort104B", true},   {"Bool96", true},       {"Float124B", true},    {"Float124C", true},
    {"UShortStep", true},   {"FloatRanged", true},  {"FloatPercent", true}, {"FloatIRE", true},
    {"ShortLinked", true},  {"ShortLevel", false},  {"IntrpIRE", true},     {"IntrpClock", true},
    {"Rotation", true},
};

// In pool order: Rkf, kfN, Pkf. The 64-bit type also keeps the products with the record counts
// from overflowing 32 bits.
constexpr uint64_t kRecordBytes[CEMemPoolFigures::kPoolCount] = {60, 60, 40};
// 0.1 x 2^30 as single precision has it: 107,374,184.
const uint64_t kHeadroom = static_cast<uint64_t>(0.1f * 1073741824.0f);

// The statistics; guarded by memoryCheckMutex.
CMemoryCheck::CStat gStats[CMemoryCheck::kCounterCount];
// Stays 0 until computeTotals runs; up to then canAllocate works out a pool need of 0, which fits.
uint64_t gKeyframeTotal = 0;
uint64_t gTotalSpace = CMemoryCheck::kInitialTotalSpace;
uint64_t gLastWarnedHeap = 0;
// Not owned: it belongs to the CMemoryCheck built last and is cleared when that one goes.
CParamPercent* gMemAvail = nullptr;
std::atomic<CMemoryCheck::PoolFiguresSource> gPoolSource{nullptr};

// Made on first use: parameters may be built during static initialisation.
// Recursive: the report reads getAvailable while it holds it.
CMutex& memoryCheckMutex()
{
    static CMutex mutex(false, "MemoryCheckMutex");
    return mutex;
}

// The platform's two free counters together.
uint64_t freeHeap()
{
    return CMainHal::getFreeHeapBytes();
}

CEMemPoolFigures poolFigures()
{
    // The callers hold the mutex while the source runs, so a source must not wait for a thread
    // that may be in count() or another call needing it.
    const CMemoryCheck::PoolFiguresSource source = gPoolSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : CEMemPoolFigures();
}

// Stops at 0, as the unsigned difference would otherwise wrap to a huge figure.
uint64_t lessReserve(uint64_t bytes) { return bytes > CMemoryCheck::kReservedBytes ? bytes - CMemoryCheck::kReservedBytes : 0; }

// Available bytes from the figures (caller holds the mutex).
uint64_t available(uint64_t heap, const CEMemPoolFigures& pools)
{
    uint64_t spare = 0;
    // With 100 free records in each pool this adds 6,000 + 6,000 + 4,000 = 16,000 bytes. The
    // reserve comes off once, from heap and pools together.
    for (int p = 0; p < CEMemPoolFigures::kPoolCount; ++p) spare += kRecordBytes[p] * pools.mFree[p];
    return lessReserve(heap + spare);
}

// What a check decided, acted on once the mutex is released: the panels'
// text and value, and whether (and at which level) the log has it.
struct CLimitNotice {
    // Null means there is nothing to tell, and post() returns at once. A log level of 0 with a
    // text reaches the panels but not the log.
    const char* mText = nullptr;
    int16_t mValue = 0;
    int mLogLevel = 0;
    uint64_t mHeap = 0;
    bool mWithHeap = false;
};

void post(const CLimitNotice& notice)
{
    if (notice.mText == nullptr) return;
    if (ResourceMgr* manager = ResourceMgr::instance()) manager->setStatusMessage(2, notice.mText, notice.mValue, 0);
    if (notice.mLogLevel == 0) return;
    std::string line = notice.mText;
    if (notice.mWithHeap) line += "; available: " + std::to_string(notice.mHeap);
    if (gVGAReportFacility != nullptr) {
        // The line is passed as an argument, not as the format, so a percent sign in it would
        // print as it is.
        gVGAReportFacility->report(notice.mLogLevel, "%s", line.c_str());
    } else {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

CMemoryCheck::CMemoryCheck(CFrFeatureSysState* sysState, CParamPercent* memAvail)
    : mSysState(sysState), mMemAvail(memAvail)
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    gMemAvail = memAvail;
}

CMemoryCheck::~CMemoryCheck()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    // A newer CMemoryCheck may have put its own parameter here; that one stays.
    if (gMemAvail == mMemAvail) gMemAvail = nullptr;
}

void CMemoryCheck::count(eCounter counter, size_t size)
{
    if (counter >= kCounterCount) {
        return;
    }
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    // Nothing here counts down, so the figures are objects counted so far, not objects still
    // alive.
    ++gStats[counter].mObjects;
    gStats[counter].mBytes += size;
}

CMemoryCheck::CStat CMemoryCheck::get(eCounter counter)
{
    if (counter >= kCounterCount) {
        return CStat();
    }
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    return gStats[counter];
}

const char* CMemoryCheck::name(eCounter counter)
{
    return counter < kCounterCount ? kFamilies[counter].mName : "";
}

bool CMemoryCheck::isKeyframed(eCounter counter)
{
    return counter < kCounterCount && kFamilies[counter].mKeyframed;
}

void CMemoryCheck::setPoolFiguresSource(PoolFiguresSource source)
{
    gPoolSource.store(source, std::memory_order_release);
}

uint64_t CMemoryCheck::getKeyframeTotal()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    return gKeyframeTotal;
}

uint64_t CMemoryCheck::getTotalSpace()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    return gTotalSpace;
}

void CMemoryCheck::computeTotals()
{
    {
        CSyncGuard guard(memoryCheckMutex(), INFINITE);
        uint64_t total = 0;
        for (int c = 0; c < kCounterCount; ++c) {
            // Adds up objects, not bytes: canAllocate multiplies this by the number asked for.
            if (kFamilies[c].mKeyframed) total += gStats[c].mObjects;
        }
        gKeyframeTotal = total;
        // Free pool records are not part of the total, though they are part of the available
        // bytes. The ratio can therefore pass 1, and checkLimits cuts it back.
        gTotalSpace = lessReserve(freeHeap());
    }
    checkLimits();
}

uint64_t CMemoryCheck::getAvailable(uint64_t& total)
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    // Both figures are taken under one lock, so the total cannot change between them.
    total = gTotalSpace;
    return available(freeHeap(), poolFigures());
}

bool CMemoryCheck::canAllocate(uint32_t n)
{
    bool yes = true;
    {
        CSyncGuard guard(memoryCheckMutex(), INFINITE);
        const uint64_t heap = freeHeap();
        // A heap above the need plus the headroom settles it without asking the pools. Otherwise
        // each pool must cover its own part; one that falls short makes the answer no, whatever
        // the others have spare. Nothing is set aside for the caller.
        if (heap <= uint64_t(kBlockNeed) * n + kHeadroom) {
            const CEMemPoolFigures pools = poolFigures();
            const uint64_t need = gKeyframeTotal * n;
            yes = need <= kRecordBytes[CEMemPoolFigures::kRkf] * pools.mFree[CEMemPoolFigures::kRkf] &&
                  2 * need <= kRecordBytes[CEMemPoolFigures::kKfN] * pools.mFree[CEMemPoolFigures::kKfN] &&
                  need <= kRecordBytes[CEMemPoolFigures::kPkf] * pools.mFree[CEMemPoolFigures::kPkf];
        }
    }
    // Asking also refreshes the percent parameter and may post a warning; the answer is already
    // fixed by then.
    checkLimits();
    return yes;
}

float CMemoryCheck::checkLimits()
{
    CLimitNotice notice;
    float ratio = 0.0f;
    {
        CSyncGuard guard(memoryCheckMutex(), INFINITE);
        const uint64_t heap = freeHeap();
        const uint64_t avail = available(heap, poolFigures());
        // A total of 0 leaves the ratio at 0, which ends in the out-of-memory branch below.
        if (gTotalSpace != 0) ratio = float(avail) / float(gTotalSpace);
        if (ratio > 1.0f) {
            ratio = 1.0f;
        } else if (ratio > kRunningOutLimit) {
            // Room enough: nothing to say.
        } else if (ratio > 0.0f) {
            // Both limits are inclusive: a ratio exactly at the critical limit is critical, and
            // one exactly at the running-out limit already warns.
            const bool critical = ratio <= kCriticalLimit;
            notice.mText = critical ? "WARNING: Critical memory limit" : "WARNING: Running out of memory";
            notice.mValue = critical ? 20 : 10;
            // The log hears of a warning once per heap figure; the panels every time.
            if (heap != gLastWarnedHeap) {
                gLastWarnedHeap = heap;
                notice.mLogLevel = 3;
                notice.mHeap = heap;
                notice.mWithHeap = true;
            }
        } else {
            ratio = 0.0f;
            notice.mText = "ERROR: Out of memory";
            notice.mValue = 60;
            // Unlike the warnings, this is logged at every check, and without the heap figure.
            notice.mLogLevel = 4;
        }
        // Written at every check, also when there is room enough. Under the mutex the destructor
        // cannot withdraw the parameter between the test and its use.
        if (gMemAvail != nullptr) {
            gMemAvail->set(ratio);
            gMemAvail->countChange();
        }
    }
    // Outside the mutex, so a thread in count() does not wait for the panels or the log.
    post(notice);
    return ratio;
}

void CMemoryCheck::report()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    uint64_t total = 0;
    const uint64_t avail = getAvailable(total);
    // Read again after getAvailable, so the heap printed can differ a little from the one inside
    // the available figure.
    const uint64_t heap = freeHeap();
    const CEMemPoolFigures pools = poolFigures();
    uint64_t used[CEMemPoolFigures::kPoolCount], allocated[CEMemPoolFigures::kPoolCount];
    uint64_t usedAll = 0, allocatedAll = 0;
    for (int p = 0; p < CEMemPoolFigures::kPoolCount; ++p) {
        // Never more than the allocated count, so allocatedAll - usedAll below cannot go under 0.
        const uint64_t inUse = pools.mAllocated[p] > pools.mFree[p] ? pools.mAllocated[p] - pools.mFree[p] : 0;
        used[p] = inUse * kRecordBytes[p];
        allocated[p] = uint64_t(pools.mAllocated[p]) * kRecordBytes[p];
        usedAll += used[p];
        allocatedAll += allocated[p];
    }
    // The printed figures keep their 32-bit forms; larger ones saturate.
    auto u32 = [](uint64_t v) { return unsigned(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    // 3,000,000,000 bytes print in full through u32 but as 2147483647 through i32.
    auto i32 = [](uint64_t v) { return int(std::min<uint64_t>(v, 0x7FFFFFFF)); };
    // Spare pool records can lift the available bytes above the total: 1,200 of 1,000 prints 0
    // used, not a wrapped difference.
    std::printf("E-MEM space: Avail = '%u' Used = '%u'\n", u32(avail), u32(total > avail ? total - avail : 0));
    std::printf("[Heap(%u) unRHeap(%u)  unusedCache(%u) mReserved(%u)]\n", u32(heap), u32(lessReserve(heap)),
                u32(allocatedAll - usedAll), unsigned(kReservedBytes));
    std::printf("E-Mem:Total Used(%d) | Aloc(%d) \n", i32(usedAll), i32(allocatedAll));
    std::printf("E-Mem:Rkf   Used(%d) | Aloc(%d) \n", i32(used[0]), i32(allocated[0]));
    std::printf("E-Mem:kfN   Used(%d) | Aloc(%d) \n", i32(used[1]), i32(allocated[1]));
    std::printf("E-Mem:Pkf   Used(%d) | Aloc(%d) \n\n", i32(used[2]), i32(allocated[2]));
    std::fflush(stdout);
}
