// The panel-link (CPL) connections as the frame's diagnostics and status
// pages see them: a pool of connection records with their statistics.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Walks the active connections; start with a cleared cursor.
struct CCPLConnectionCursor {
    int mNext = 0;
    uint32_t mAddress = 0;  // panel IPv4 address, network order
    std::string mName;
};

class CCPLConnection {
public:
    static constexpr int kPoolSize = 32;

    // The next active connection after the cursor: 1 and the cursor filled,
    // or 0 when there are no more.
    static int getNextConnection(CCPLConnectionCursor& cursor);
    // Name, address, port, successes and retries of every connection in use.
    static void showAllStatistics();
    static void clearAllStatistics();

    // A free record of the pool for a panel connection; null when the pool
    // is full. release() gives it back.
    static CCPLConnection* acquire(const char* name, uint32_t address, uint16_t port);
    void release();
    void countSuccess() { ++mSuccesses; }
    void countRetry() { ++mRetries; }

private:
    static std::mutex& poolLock();
    static CCPLConnection sPool[kPoolSize];
    bool mInUse = false;
    std::string mName;
    uint32_t mAddress = 0;
    uint16_t mPort = 0;
    uint32_t mSuccesses = 0;
    uint32_t mRetries = 0;
};
