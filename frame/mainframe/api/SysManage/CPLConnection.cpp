#include "frame/mainframe/api/SysManage/CPLConnection.h"

#include <cstdio>

CCPLConnection CCPLConnection::sPool[CCPLConnection::kPoolSize];

std::mutex& CCPLConnection::poolLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

int CCPLConnection::getNextConnection(CCPLConnectionCursor& cursor) {
    std::lock_guard<std::mutex> g(poolLock());
    for (int i = cursor.mNext < 0 ? 0 : cursor.mNext; i < kPoolSize; ++i) {
        if (!sPool[i].mInUse) continue;
        cursor.mNext = i + 1;
        cursor.mAddress = sPool[i].mAddress;
        cursor.mName = sPool[i].mName;
        return 1;
    }
    cursor.mNext = kPoolSize;
    return 0;
}

void CCPLConnection::showAllStatistics() {
    std::lock_guard<std::mutex> g(poolLock());
    for (const CCPLConnection& c : sPool) {
        if (!c.mInUse) continue;
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&c.mAddress);
        std::printf("%s %u.%u.%u.%u port %u: successes %u, retries %u\n", c.mName.c_str(), a[0], a[1], a[2], a[3],
                    c.mPort, c.mSuccesses, c.mRetries);
    }
    std::fflush(stdout);
}

void CCPLConnection::clearAllStatistics() {
    std::lock_guard<std::mutex> g(poolLock());
    for (CCPLConnection& c : sPool) {
        if (!c.mInUse) continue;
        c.mSuccesses = 0;
        c.mRetries = 0;
    }
}

CCPLConnection* CCPLConnection::acquire(const char* name, uint32_t address, uint16_t port) {
    std::lock_guard<std::mutex> g(poolLock());
    for (CCPLConnection& c : sPool) {
        if (c.mInUse) continue;
        c = CCPLConnection();
        c.mInUse = true;
        c.mName = name ? name : "";
        c.mAddress = address;
        c.mPort = port;
        return &c;
    }
    return nullptr;
}

void CCPLConnection::release() {
    std::lock_guard<std::mutex> g(poolLock());
    *this = CCPLConnection();
}
