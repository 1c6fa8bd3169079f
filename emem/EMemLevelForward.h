// The levels whose operations are being handed on to their enabled levels
// on this thread: a level met again on the way is not entered twice, so
// that maps naming each other end.
#pragma once

#include <cstddef>

class CEMemLevelForwardGuard {
public:
    // Enters the level; entered() is false when it is on the way already
    // (or the way is too long).
    explicit CEMemLevelForwardGuard(const void* level);
    ~CEMemLevelForwardGuard();
    bool entered() const { return mEntered; }
    static bool isOnTheWay(const void* level);

    CEMemLevelForwardGuard(const CEMemLevelForwardGuard&) = delete;
    CEMemLevelForwardGuard& operator=(const CEMemLevelForwardGuard&) = delete;

private:
    bool mEntered = false;
};
