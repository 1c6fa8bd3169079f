#include "emem/MemoryCheck.h"

#include <cstdio>

#include "frame/SyncObjects.h"
#include "platform/rtos.h"

namespace {

const char* const kCounterNames[CMemoryCheck::kCounterCount] = {
    "Short104B",   "Float124A",  "Float120A",  "Float120B",   "Float120D",   "BoolLevel",
    "UShortLevel", "ULongLevel", "FloatLevel", "StringLevel", "ULongLinked", "StringLinked",
    "UShort104B",  "Bool96",     "Float124B",  "Float124C",  "UShortStep",
};

CMemoryCheck::CStat gStats[CMemoryCheck::kCounterCount];

// Made on first use: parameters may be built during static initialisation.
CMutex& memoryCheckMutex()
{
    static CMutex mutex(false, "MemoryCheckMutex");
    return mutex;
}

}  // namespace

void CMemoryCheck::count(eCounter counter, size_t size)
{
    if (counter >= kCounterCount) {
        return;
    }
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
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
    return counter < kCounterCount ? kCounterNames[counter] : "";
}

namespace {

// Free heap and heap size; no keyframe storage is pooled yet. The sums are
// 64-bit: two 32-bit platform counters together pass 4 GiB on a large
// machine.
void heapFigures(uint64_t& free, uint64_t& total, uint32_t& heap, uint32_t& unreserved) {
    ETS_MEMORY_STATS stats = {};
    EtsGetMemoryStats(&stats);
    heap = stats.freeHeapBytes;
    unreserved = stats.freeSystemBytes;
    free = uint64_t(stats.freeHeapBytes) + stats.freeSystemBytes;
    total = stats.totalBytes;
}

uint64_t lessReserve(uint64_t free) { return free > CMemoryCheck::kReservedBytes ? free - CMemoryCheck::kReservedBytes : 0; }

// The bytes and (through objects) the objects of all counters.
uint64_t countedBytes(uint32_t& objects) {
    uint64_t bytes = 0;
    objects = 0;
    for (const CMemoryCheck::CStat& s : gStats) {
        bytes += s.mBytes;
        objects += s.mObjects;
    }
    return bytes;
}

}  // namespace

uint64_t CMemoryCheck::getAvailable(uint64_t& total)
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    uint64_t free = 0;
    uint32_t heap = 0, unreserved = 0;
    heapFigures(free, total, heap, unreserved);
    return lessReserve(free);
}

double CMemoryCheck::availableFraction()
{
    uint64_t total = 0;
    const uint64_t available = getAvailable(total);
    if (total == 0 || available >= total) return 1.0;
    return double(available) / double(total);
}

void CMemoryCheck::printReport()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    uint64_t free = 0, total = 0;
    uint32_t heap = 0, unreserved = 0, objects = 0;
    heapFigures(free, total, heap, unreserved);
    const uint64_t available = lessReserve(free);
    const uint64_t used = countedBytes(objects);
    std::printf("E-MEM space: Avail = '%llu' Used = '%llu'\n", static_cast<unsigned long long>(available),
                static_cast<unsigned long long>(used));
    std::printf("[Heap(%u) unRHeap(%u)  unusedCache(%u) mReserved(%u)]\n", heap, unreserved, 0u, kReservedBytes);
    std::printf("E-Mem:Total Used(%d) | Aloc(%d) \n", static_cast<int>(used), static_cast<int>(objects));
    std::printf("E-Mem:Rkf   Used(%d) | Aloc(%d) \n", 0, 0);
    std::printf("E-Mem:kfN   Used(%d) | Aloc(%d) \n", 0, 0);
    std::printf("E-Mem:Pkf   Used(%d) | Aloc(%d) \n\n", 0, 0);
    std::fflush(stdout);
}

void CMemoryCheck::totalConstruction()
{
    CSyncGuard guard(memoryCheckMutex(), INFINITE);
    mConstructedBytes = countedBytes(mConstructedObjects);
}
