#include "emem/MemoryCheck.h"

#include "frame/SyncObjects.h"

namespace {

const char* const kCounterNames[CMemoryCheck::kCounterCount] = {
    "Short104B", "Float124A", "Float120A", "Float120B", "Float120D",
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
