// Who is told when a panel connection obtains or releases its control point
// identifier (CPID), and the registry that tells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/runtime/SyncObjects.h"

class CConnectionListener {
public:
    // Slot 0: a connection obtained the CPID.
    virtual void connectionOpened(uint16_t cpid) = 0;
    // Slot 1: the connection of the CPID closed.
    virtual void connectionClosed(uint16_t cpid) = 0;
    // Slot 2: called with a code at the points a listener names; nothing by
    // default.
    virtual void notificationHook(int code) { (void)code; }

protected:
    CConnectionListener() = default;
    ~CConnectionListener() = default;
};

// Told the CPID when a panel's connection goes back to the pool: the
// resource manager releases the CPID and tells its listeners.
class CCPLClosedListener {
public:
    virtual bool connectionClosed(uint16_t cpid) = 0;

protected:
    CCPLClosedListener() = default;
    ~CCPLClosedListener() = default;
};

// What the comms manager asks of the resource manager for a panel's connect
// request: a CPID and the panel's suite (0xFFFF when none is given), and the
// release of a CPID through connectionClosed.
class CPanelCPIDSource : public CCPLClosedListener {
public:
    virtual uint16_t getCPID(uint32_t ipAddress, uint32_t& suiteIndex, const char* designation) = 0;

protected:
    CPanelCPIDSource() = default;
    ~CPanelCPIDSource() = default;
};

// The resource manager's list of listeners, guarded by "CPIDMutex". The
// walks hold the mutex while they call the listeners, so a listener that has
// been removed is never called afterwards: its owner may destroy it as soon
// as removeConnectionListener returns. Lock order: "CPIDMutex" before
// whatever the listeners take.
class CConnectionListenerRegistry {
public:
    // The mutex is the resource manager's "CPIDMutex"; not owned.
    explicit CConnectionListenerRegistry(CMutex& cpidMutex) : mMutex(cpidMutex) {}
    CConnectionListenerRegistry(const CConnectionListenerRegistry&) = delete;
    CConnectionListenerRegistry& operator=(const CConnectionListenerRegistry&) = delete;

    // A listener is in the list at most once: false when it is already in
    // (or null).
    bool addConnectionListener(CConnectionListener* listener);
    // False when it was not in the list.
    bool removeConnectionListener(CConnectionListener* listener);

    // Calls every listener's connectionOpened / connectionClosed in list
    // order. A listener added during the walk (by a listener, on the same
    // thread) is called in the same walk.
    void notifyConnectionOpened(uint16_t cpid);
    void notifyConnectionClosed(uint16_t cpid);

    size_t getCount();

private:
    CMutex& mMutex;
    std::vector<CConnectionListener*> mListeners;
};
